/*
 * Turns drag formats into drop targets by letting the clipboard's conversion make the offers, then
 * filtering them.
 */
#include "platform/DragTargets.h"

#include "platform/ClipboardConvert.h"

namespace platform::dnd {

std::vector<DragTarget> DragTargetsForFormats(const std::vector<DragFormat>& formats)
{
    std::vector<clipboard::convert::PendingFormat> pending;
    pending.reserve(formats.size());
    for (const DragFormat& f : formats)
        pending.push_back({f.id, f.data});
    std::vector<DragTarget> out;
    for (auto& offer : clipboard::convert::OffersForFormats(pending)) {
        // An empty type passes; an offer of TEXT typed as STRING is dropped.
        if (!offer.type.empty() && offer.type != offer.target)
            continue;
        out.push_back({std::move(offer.target), std::move(offer.data)});
    }
    return out;
}

} // namespace platform::dnd
