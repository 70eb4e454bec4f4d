#pragma once

// What a drag of clipboard formats offers to X drop targets: the same
// targets a clipboard write of those formats offers (texts under every text
// target, an "HTML Format" block as text/html, a file list as
// text/uri-list, pictures as image/png or image/bmp, other formats under
// their names). Toolkit-free; the window that starts the drag turns these
// into its data objects.

#include "platform/Clipboard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::dnd {

struct DragFormat
{
    clipboard::FormatId id = 0;
    std::vector<std::uint8_t> data;
};

struct DragTarget
{
    std::string target;
    std::vector<std::uint8_t> data;
};

// Each target once, in the order of the formats. Targets whose data would
// travel under another type name (TEXT sent as STRING or COMPOUND_TEXT) are
// left out: a drag answers every target in its own type.
std::vector<DragTarget> DragTargetsForFormats(const std::vector<DragFormat>& formats);

} // namespace platform::dnd
