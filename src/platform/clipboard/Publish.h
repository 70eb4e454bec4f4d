#pragma once

// This program's writes: the formats of a closed write sequence offered on
// CLIPBOARD and PRIMARY, each selection with its own holder of the shared
// offers (GTK hands it back to the clear callback when another client takes
// the selection over), and reads of that write answered from it while the
// clipboard still holds it. GUI thread.

#include "platform/ClipboardConvert.h"
#include "platform/clipboard/Transfer.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform::clipboard::detail {

struct Contents
{
    // Shared by both selections; a lazy offer is made at its first request.
    std::shared_ptr<std::vector<convert::Offer>> offers;
    std::uint64_t write = 0;
};

struct Writes
{
    std::set<Contents*> live;
    Contents* clipboard = nullptr;
    Contents* primary = nullptr;
    std::uint64_t requestsServed = 0;
    std::uint64_t last = 0;
};
Writes& WriteState();

// The clipboard still holds this program's last write, as far as GTK knows.
bool HoldsOwnWrite();

// Offers `formats` on both selections (the clipboard's write); false when
// the clipboard could not be taken.
bool Publish(std::vector<convert::PendingFormat> formats);

// The contents of this program's write when the clipboard (the owner the
// open sequence started with) still holds it; null otherwise.
Contents* OwnWriteRead();

// What a fetch of `target` would receive from this program's own offer,
// made here rather than sent through the X server: the bytes are the ones
// the offer would serve. Not counted as a request served: no other client read.
Fetch FetchOwnTarget(Contents& own, const std::string& target, std::size_t cap, Bytes& out);

// The text of the last write when it was given without a copy and a read
// through X (of `textTarget`) would give back exactly its bytes.
bool SharedTextOfWrite(const std::string& textTarget, std::shared_ptr<const void>& owner,
                       const std::uint8_t*& bytes, std::size_t& count);

} // namespace platform::clipboard::detail
