// Who owns the clipboard: the owner's window, a stamp that tells one taking
// of the clipboard from another without reading it, and the notice of each
// change. GUI thread.

#include "platform/clipboard/Gdk.h"
#include "platform/clipboard/Publish.h"
#include "platform/clipboard/Session.h"
#include "platform/clipboard/TransferThread.h"
#include "platform/clipboard/Waits.h"
#include "platform/clipboard/X11Clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace platform::clipboard {
namespace {

// The parts of an ownership stamp after the owner's window.
constexpr std::string_view kOwnerTimeMark = ":time:";
constexpr std::string_view kOwnWriteMark = ":own:";
constexpr std::string_view kOwnerProcessMark = ":pid:";

struct Changes
{
    ChangeHandler handler;
    gulong signal = 0;
    GtkClipboard* clipboard = nullptr;
};

// Never destroyed: GTK may call back into it during static destruction.
Changes& ChangeState()
{
    static Changes* const state = new Changes;
    return *state;
}

gboolean DispatchChange(gpointer data)
{
    std::unique_ptr<ChangeInfo> info(static_cast<ChangeInfo*>(data));
    if (ChangeState().handler) {
        ChangeHandler handler = ChangeState().handler;  // may replace itself
        handler(*info);
    }
    return G_SOURCE_REMOVE;
}

void OnOwnerChange(GtkClipboard*, GdkEventOwnerChange* event, gpointer)
{
    // An owner that went away (closed or died) leaves no clipboard, so no
    // copy: counted as a change, it was told lost when the program ended
    // before its empty read. A read of it under way is ended by the
    // transfers' own watch.
    if (event && event->reason != GDK_OWNER_CHANGE_NEW_OWNER)
        return;
    auto* info = new ChangeInfo;
    info->own = event && event->owner && gdk_window_get_window_type(event->owner) != GDK_WINDOW_FOREIGN;
    // The XFixes selection-notify timestamp.
    info->serverTime = event ? std::uint32_t(event->time) : 0;
    // Out of the signal handler: the handler may read the clipboard.
    g_idle_add_full(G_PRIORITY_DEFAULT, DispatchChange, info, nullptr);
}

} // namespace

namespace detail {

WindowId X11Clipboard::OwnerWindow()
{
    return CurrentOwner();
}

bool X11Clipboard::OwnedByThisProgram()
{
    return IsOwnWindow(CurrentOwner());
}

std::string X11Clipboard::OwnershipStamp()
{
    if (HoldsOwnWrite()) {
        if (const Window owner = CurrentOwner(); IsOwnWindow(owner))
            return std::to_string(owner) + std::string(kOwnWriteMark) + std::to_string(WriteState().last);
    }
    auto job = std::make_shared<FetchJob>();
    job->target = "TIMESTAMP";
    job->cap = sizeof(long);
    job->notOwnProcess = true;
    const Fetch fetched = RunFetch(job);
    const Window owner = job->ownerKnown.load() ? job->owner : None;
    if (owner == None)
        return {};
    std::string stamp = std::to_string(owner);
    if (job->ownProcess && IsOwnWindow(owner)) {
        stamp += std::string(kOwnWriteMark) + std::to_string(WriteState().last);
        return stamp;
    }
    // Only a 32-bit INTEGER is a time. xclip answers every target with the
    // copied data, which must never end up in a stamp that is saved: such
    // an owner is told by its window and process.
    if (fetched == Fetch::Ok && job->type == XA_INTEGER && job->format == 32 && !job->incremental &&
        job->data.size() == sizeof(long)) {
        unsigned long value = 0;
        std::memcpy(&value, job->data.data(), sizeof value);
        stamp += std::string(kOwnerTimeMark) + std::to_string(std::uint32_t(value));
    } else if (job->ownerProcess > 0) {
        // The server hands a window's id to the next client once its own
        // has gone: two runs of xclip are told apart by their processes.
        stamp += std::string(kOwnerProcessMark) + std::to_string(job->ownerProcess);
    }
    return stamp;
}

bool X11Clipboard::SetChangeHandler(ChangeHandler handler)
{
    GtkClipboard* cb = ClipboardSelection(GDK_SELECTION_CLIPBOARD);
    if (!cb)
        return false;
    ChangeState().handler = std::move(handler);
    if (ChangeState().handler && !ChangeState().signal) {
        ChangeState().clipboard = cb;
        ChangeState().signal = g_signal_connect(cb, "owner-change", G_CALLBACK(OnOwnerChange), nullptr);
        // GTK asks the server for change notices when it makes the
        // clipboard object but leaves the request in its output buffer: a
        // change before anything else flushes the connection went unseen.
        gdk_display_sync(gtk_clipboard_get_display(cb));
    } else if (!ChangeState().handler && ChangeState().signal) {
        g_signal_handler_disconnect(ChangeState().clipboard, ChangeState().signal);
        ChangeState().signal = 0;
        ChangeState().clipboard = nullptr;
    }
    return true;
}

} // namespace detail

bool IsOwnershipStamp(std::string_view stamp)
{
    const auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t colon = stamp.find(':');
    if (colon == std::string_view::npos)
        return digits(stamp);
    const std::string_view rest = stamp.substr(colon);
    for (const std::string_view mark : {kOwnerTimeMark, kOwnWriteMark, kOwnerProcessMark})
        if (rest.starts_with(mark))
            return digits(stamp.substr(0, colon)) && digits(rest.substr(mark.size()));
    return false;
}

} // namespace platform::clipboard
