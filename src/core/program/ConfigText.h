#pragma once

// The text of a settings file in the one layout that keeps every later write
// whole (see ConfigLines).

#include <string>

// `text` read as a settings file and written back in that layout, with the
// top-level group `lastGroup` last. A text already laid out this way comes
// back unchanged.
std::string TidyConfigText(const std::string& text, const std::string& lastGroup);
