#pragma once

// The version shown in texts and links, and the number stored in
// "/updates/version" for upgrade detection and feed comparison.
inline constexpr const char* kVersionText = "5.7.5";
inline constexpr double kVersionNumber = 5.75;

const char* AppDisplayName();
