#pragma once

// The private drag format of the snippet tree and where a drop may go,
// decided without a window. The payload names a tree item by its handle,
// which means something only inside the tree that started the drag: a
// payload is taken only when it is exactly the item this tree is dragging
// right now, so bytes from another process, another tab, or a short or
// random payload never turn into a pointer.

#include "core/history/ListTree.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sndrag {

inline constexpr const char* kFormatName = "KestrivonSNTreeItemFormat";
inline constexpr size_t kPayloadSize = 8;

// The handle as 8 bytes, little-endian.
std::array<std::uint8_t, kPayloadSize> EncodeHandle(std::uint64_t handle);

// The handle of a payload when it is exactly `dragging` (the item this tree
// is dragging, 0 when none); empty otherwise.
std::optional<std::uint64_t> AcceptPayload(const void* bytes, size_t size, std::uint64_t dragging);

// Where a drop goes: into `parent`, right after `anchor`, or at the
// parent's end without an anchor.
struct DropPlace
{
    const ListNode* anchor = nullptr;
    const ListNode* parent = nullptr;
};

// Whether moving `dragged` to `place` changes something and keeps the tree
// a tree. `parentIsFolder`: the parent is a folder or the root.
bool IsValidDrop(const DropPlace& place, const ListNode* dragged, bool parentIsFolder);

} // namespace sndrag
