/*
 * Turns a dragged item's handle into bytes and back, and judges whether a drop would really move
 * the item.
 */
#include "core/snippets/SnippetDrag.h"

namespace sndrag {

std::array<std::uint8_t, kPayloadSize> EncodeHandle(std::uint64_t handle)
{
    std::array<std::uint8_t, kPayloadSize> bytes{};
    // Shifting makes the byte order independent of the machine: 0x0102 gives 02, 01, then six
    // zeros.
    for (size_t i = 0; i < kPayloadSize; ++i)
        bytes[i] = static_cast<std::uint8_t>(handle >> (8 * i));
    return bytes;
}

std::optional<std::uint64_t> AcceptPayload(const void* bytes, size_t size, std::uint64_t dragging)
{
    // A dragging value of 0 means no drag and is refused here, since eight zero bytes would
    // otherwise match it.
    if (!bytes || size != kPayloadSize || dragging == 0)
        return std::nullopt;
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    std::uint64_t handle = 0;
    for (size_t i = 0; i < kPayloadSize; ++i)
        handle |= std::uint64_t(b[i]) << (8 * i);
    if (handle != dragging)
        return std::nullopt;
    return handle;
}

bool IsValidDrop(const DropPlace& place, const ListNode* dragged, bool parentIsFolder)
{
    if (!dragged || (!place.anchor && !place.parent))
        return false;
    if (place.anchor) {
        // Right after itself, or after the sibling already before it, the item would not move.
        if (place.anchor == dragged || ListTree::NextSibling(place.anchor) == dragged)
            return false;
        // An anchor below the dragged item would put the item inside its own subtree.
        if (ListTree::IsAncestor(dragged, place.anchor))
            return false;
    } else {
        if (place.parent == dragged || ListTree::IsAncestor(dragged, place.parent))
            return false;
    }
    return place.parent && parentIsFolder;
}

} // namespace sndrag
