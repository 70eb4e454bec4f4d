#pragma once

// Toolbar and menu pictures by name, and the toolbar styles the user
// chooses between. GUI thread only.

#include <wx/bmpbndl.h>
#include <wx/string.h>

#include <vector>

namespace ToolbarIcons {

struct Row
{
    const char* name;
    int icon16, icon24, icon32;
    bool legacyPng; // resource.bin also holds "icons/<name>.png"
};

// The table in its fixed order.
const std::vector<Row>& Table();

// The row's 16-pixel icon for sizes up to 16, its 24-pixel icon up to 24
// and its 32-pixel icon above, square at `size`, in the theme's Text (or
// DisabledText). An unknown name asserts and gives an empty bundle.
wxBitmapBundle Get(const wxString& name, int size, bool disabled);

} // namespace ToolbarIcons

// Toolbar styles ("/Options/ToolbarSettings2"): 0 none, 1 and 2 the legacy
// PNG pictures small and large, 5, 6 and 7 the SVG icons at 16, 24 and 32.
int ToolbarIconSize(int style);
bool IsFluentToolbarStyle(int style);
bool IsValidToolbarStyle(int style);
