/*
 * Turns a finished list of formats into lazy offers on both X selections and answers requests for
 * them, from other clients through GTK's callbacks and from this program directly. Empty opens the
 * pending list, SetData and SetSharedData fill it, and Publish wraps the formats it is given in
 * one offer list that both selections' holders point to. Conversion waits until a target is asked
 * for. A holder lives as long as it is in WriteState().live: GTK's clear callback takes it out and
 * frees it.
 */
#include "platform/clipboard/Publish.h"

#include "platform/clipboard/Gdk.h"
#include "platform/clipboard/ServeLarge.h"
#include "platform/clipboard/Session.h"
#include "platform/clipboard/X11Clipboard.h"

#include <span>

namespace platform::clipboard {

namespace detail {
namespace {

// The last write this program made, kept to answer reads of it while the
// clipboard still holds it.
struct Published
{
    // Compared by address with the clipboard holder's offers in OwnWriteRead; null after a write
    // that could not take the clipboard.
    std::shared_ptr<std::vector<convert::Offer>> offers;
    std::shared_ptr<const std::vector<convert::PendingFormat>> formats;
    bool ownReadsFromWrite = true;
};

// Never destroyed: GTK may call back into the writes during static destruction.
Published& PublishState()
{
    static Published* const state = new Published;
    return *state;
}

void OnGetContents(GtkClipboard*, GtkSelectionData* sd, guint info, gpointer user)
{
    // GTK hands back the raw pointer from OfferOn, so it is looked up in `live` before it is
    // followed; `info` is the offer's index.
    auto* c = static_cast<Contents*>(user);
    if (!WriteState().live.count(c) || info >= c->offers->size())
        return;
    ++WriteState().requestsServed;
    convert::Offer& o = (*c->offers)[info];
    convert::ResolveOffer(o);
    static const guchar kNothing = 0;
    // An empty span may carry no address, so GTK gets a real byte with length 0.
    const std::span<const std::uint8_t> bytes = o.Content();
    gtk_selection_data_set(sd, gdk_atom_intern(o.type.empty() ? o.target.c_str() : o.type.c_str(), FALSE), 8,
                           bytes.empty() ? &kNothing : bytes.data(), gint(bytes.size()));
}

void OnClearContents(GtkClipboard*, gpointer user)
{
    auto* c = static_cast<Contents*>(user);
    // The current pointers are dropped before the holder is freed, so neither selection is left
    // pointing at deleted memory.
    if (WriteState().clipboard == c)
        WriteState().clipboard = nullptr;
    if (WriteState().primary == c)
        WriteState().primary = nullptr;
    if (WriteState().live.erase(c))
        delete c;
}

bool OfferOn(GdkAtom selection, const std::shared_ptr<std::vector<convert::Offer>>& offers,
           Contents*& current, std::uint64_t write)
{
    GtkClipboard* cb = ClipboardSelection(selection);
    if (!cb)
        return false;
    // The static initializer adds the filter once, at the first offer; a null window makes it see
    // the events of every window.
    static const bool filtering = (gdk_window_add_filter(nullptr, ServeLargeTargets, nullptr), true);
    (void)filtering;
    std::vector<GtkTargetEntry> entries;
    // The index travels as the entry's `info` and comes back to OnGetContents, so the offers must
    // keep their order once published.
    for (std::size_t i = 0; i < offers->size(); ++i)
        entries.push_back(GtkTargetEntry{const_cast<gchar*>((*offers)[i].target.c_str()), 0, guint(i)});
    auto* c = new Contents{offers, write};
    WriteState().live.insert(c);
    // GTK wants a non-null array even for an empty offer.
    static GtkTargetEntry kNoEntry{const_cast<gchar*>(""), 0, 0};
    bool ok = gtk_clipboard_set_with_data(cb, entries.empty() ? &kNoEntry : entries.data(),
                                          guint(entries.size()), OnGetContents, OnClearContents, c);
    if (!ok) {
        // GTK may have run the clear callback already within the failed call. Whoever erases the
        // holder from `live` deletes it, so it is freed once.
        if (WriteState().live.erase(c))
            delete c;
        return false;
    }
    // When a write replaces an earlier one of ours, the old holder's clear callback has set this
    // pointer to null during the call above.
    current = c;
    return true;
}

// Whether UTF-16LE text comes back unchanged from UTF-8 (as a text read
// through X does): one terminating zero unit and no other, no unpaired
// surrogate.
bool Utf16SurvivesUtf8(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size % 2 || data[size - 1] || data[size - 2])
        return false;
    // The terminator is left out: 41 00 00 00 is size 4 and gives one unit to check, while a lone
    // 00 00 gives none and passes.
    const std::size_t units = size / 2 - 1;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned u = data[2 * i] | unsigned(data[2 * i + 1]) << 8;
        if (u == 0)
            return false;
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        // A low surrogate that comes first, or a high one with nothing after it, has no valid
        // UTF-8 form.
        if (u > 0xDBFF || i + 1 >= units)
            return false;
        const unsigned low = data[2 * i + 2] | unsigned(data[2 * i + 3]) << 8;
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        // Steps over the low half of a good pair: for D83D DE00 the loop goes on after DE00, which
        // would fail if it were looked at by itself.
        ++i;
    }
    return true;
}

} // namespace

// Never destroyed: GTK may call back into it during static destruction.
Writes& WriteState()
{
    static Writes* const state = new Writes;
    return *state;
}

bool HoldsOwnWrite()
{
    // Dropped by the clear callback once another client takes the clipboard.
    return WriteState().clipboard != nullptr;
}

bool Publish(std::vector<convert::PendingFormat> formats)
{
    // Only the targets go out now: a receiver's request converts its target.
    auto kept = std::make_shared<const std::vector<convert::PendingFormat>>(std::move(formats));
    auto offers = std::make_shared<std::vector<convert::Offer>>(convert::LazyOffersForFormats(kept));
    // Counted up before the offer, even if that fails, so a number is not used twice. The first
    // write is 1, which leaves 0 for "no own write" in CurrentOwnWrite.
    const std::uint64_t write = ++WriteState().last;
    bool ok = OfferOn(GDK_SELECTION_CLIPBOARD, offers, WriteState().clipboard, write);
    // A failed write also drops the previous one here, so later reads cannot be answered from
    // stale formats.
    PublishState().offers = ok ? offers : nullptr;
    PublishState().formats = ok ? kept : nullptr;
    // xterm-like programs paste PRIMARY; failing there is not fatal.
    OfferOn(GDK_SELECTION_PRIMARY, offers, WriteState().primary, write);
    return ok;
}

Contents* OwnWriteRead()
{
    // The holder must belong to the latest Publish, and the window that owned the clipboard when
    // the sequence opened must be ours and own it still. The server is asked again because the
    // clear callback may lag behind a takeover.
    if (!PublishState().ownReadsFromWrite || !WriteState().clipboard || !PublishState().offers ||
        WriteState().clipboard->offers != PublishState().offers || TheSession().owner == None ||
        !IsOwnWindow(TheSession().owner) || CurrentOwner() != TheSession().owner)
        return nullptr;
    return WriteState().clipboard;
}

Fetch FetchOwnTarget(Contents& own, const std::string& target, std::size_t cap, Bytes& out)
{
    // Emptied first, so a refused or too large fetch leaves no old bytes behind.
    out.clear();
    for (convert::Offer& o : *own.offers) {
        if (o.target != target)
            continue;
        convert::ResolveOffer(o);
        const std::span<const std::uint8_t> bytes = o.Content();
        // The size is known only after conversion; exactly `cap` bytes still fit.
        if (bytes.size() > cap)
            return Fetch::TooLarge;
        out.assign(bytes.begin(), bytes.end());
        return Fetch::Ok;
    }
    return Fetch::Refused;
}

bool SharedTextOfWrite(const std::string& textTarget, std::shared_ptr<const void>& owner,
                       const std::uint8_t*& bytes, std::size_t& count)
{
    if (!PublishState().formats)
        return false;
    const convert::PendingFormat* written = nullptr;
    for (const convert::PendingFormat& f : *PublishState().formats) {
        // A registered format of the same name could answer that target with bytes other than the
        // text, so the shortcut is refused. The loop therefore looks through the whole list even
        // after it has found the text.
        if (f.id >= kFirstRegistered && RegisteredFormatName(f.id) == textTarget)
            return false;
        if (f.id == kUnicodeText)
            written = &f;
    }
    if (!written || !written->owner || !written->shared ||
        !Utf16SurvivesUtf8(written->shared, written->sharedSize))
        return false;
    // The caller's copy of `owner` keeps the bytes alive after a later write replaces this one; on
    // false the outputs are left untouched.
    owner = written->owner;
    bytes = written->shared;
    count = written->sharedSize;
    return true;
}

bool X11Clipboard::Empty()
{
    if (!TheSession().open)
        return false;
    // Only the pending list is reset; the selections keep what they hold until Publish.
    TheSession().writing = true;
    TheSession().pending.clear();
    return true;
}

bool X11Clipboard::SetData(FormatId id, const void* bytes, std::size_t count)
{
    // Null bytes are accepted with a count of 0, which stores an empty format; id 0 is refused.
    if (!TheSession().open || !TheSession().writing || !id || (!bytes && count))
        return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    Bytes data(p, p + count);
    for (convert::PendingFormat& f : TheSession().pending) {
        if (f.id == id) {
            // A second value for an id takes the place of the first and keeps its position in the
            // list.
            f = convert::PendingFormat{id, std::move(data)};
            return true;
        }
    }
    TheSession().pending.push_back(convert::PendingFormat{id, std::move(data)});
    return true;
}

bool X11Clipboard::SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes,
                                 std::size_t count)
{
    // Only Unicode text with an owner is held without a copy; the rest goes through SetData, which
    // copies it and checks the arguments.
    if (id != kUnicodeText || !owner || !bytes)
        return SetData(id, bytes, count);
    if (!TheSession().open || !TheSession().writing)
        return false;
    convert::PendingFormat shared(id, {});
    // The bytes are read later, when a target is converted, so they must stay unchanged for as
    // long as `owner` is held.
    shared.owner = std::move(owner);
    shared.shared = bytes;
    shared.sharedSize = count;
    for (convert::PendingFormat& f : TheSession().pending) {
        if (f.id == id) {
            f = std::move(shared);
            return true;
        }
    }
    TheSession().pending.push_back(std::move(shared));
    return true;
}

bool X11Clipboard::WrittenTextReady()
{
    return convert::EarlyUtf8Running() == 0;
}

std::uint64_t X11Clipboard::CurrentOwnWrite()
{
    // The clear callback comes from the loop: a client that took the
    // clipboard a moment ago may not have been noticed yet.
    if (!WriteState().clipboard || !OwnedByThisProgram())
        return 0;
    return WriteState().clipboard->write;
}

void X11Clipboard::ReleaseOwnership()
{
    // Each selection is tested by itself, since another client may have taken one and not the
    // other. The holders are freed by the clear callback, not here.
    if (WriteState().clipboard)
        if (GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD))
            gtk_clipboard_clear(cb);
    if (WriteState().primary)
        if (GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_PRIMARY))
            gtk_clipboard_clear(cb);
}

} // namespace detail

std::uint64_t DataRequestsServed()
{
    // Covers the requests GTK passes to OnGetContents and the large ones started in
    // ServeLargeTargets.
    return detail::WriteState().requestsServed;
}

void SetOwnReadsFromWriteForTesting(bool enabled)
{
    // When false, OwnWriteRead returns null even while the clipboard holds our write.
    detail::PublishState().ownReadsFromWrite = enabled;
}

} // namespace platform::clipboard
