#pragma once

// Accessible names of toolkit widgets through ATK, for owner-drawn controls
// whose content a screen reader cannot read. Widgets are passed as opaque
// pointers (GtkWidget*). GUI thread only.

#include <string>

namespace platform {

// Sets (UTF-8) or, with an empty text, clears the accessible name.
bool SetAccessibleName(void* gtkWidget, const std::string& name);
std::string AccessibleName(void* gtkWidget);

} // namespace platform
