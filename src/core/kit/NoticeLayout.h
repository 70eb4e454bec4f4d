#pragma once

// The notice strip's text without a window: its lines at a width.

#include "core/kit/KitGeometry.h"

#include <vector>

// Words wrapped to `width` at blanks; line feeds end lines. A word wider
// than a whole line (a long file path) is broken so that every character
// shows: after its last '/' that fits, else after the last character that
// fits (at least one a line).
std::vector<wxString> WrapNoticeText(const wxString& text, int width, const TextWidthFn& measure);

// The strip's height for text `needed` high (margins included) above a list
// in `room`: all of it while it takes at most half the room, else half the
// room and the text scrolls; never less than `least` (a few lines), so that
// a short window still shows part of the message.
struct NoticeHeight
{
    int height = 0;
    bool scrolls = false;
};
NoticeHeight DecideNoticeHeight(int needed, int room, int least);
