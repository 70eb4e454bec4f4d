#pragma once

// The notice strip's text without a window: its lines at a width.

#include "core/kit/KitGeometry.h"

#include <vector>

// Words wrapped to `width` at blanks; line feeds end lines. A word wider
// than a whole line (a long file path) is broken so that every character
// shows: after its last '/' that fits, else after the last character that
// fits (at least one a line).
std::vector<wxString> WrapNoticeText(const wxString& text, int width, const TextWidthFn& measure);
