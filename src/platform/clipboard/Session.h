#pragma once

// The open sequence: the owner it reads (whoever owned the clipboard when
// its formats were first asked for), the formats that owner offers, and
// what its reads found. Reads of another program's formats go to the
// transfers' thread; reads of this program's own write are answered from
// the write (see Publish.h). GUI thread.

#include "platform/ClipboardConvert.h"
#include "platform/WindowInfo.h"
#include "platform/clipboard/Transfer.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::clipboard::detail {

struct FetchJob;

struct Session
{
    std::uint64_t serial = 0;  // tells sequences apart across a nested wait
    bool open = false;
    bool formatsKnown = false;
    bool ownerFailed = false;  // timed out once: fail the rest fast
    bool ownerAnswered = false;  // gave its targets
    bool noAnswer = false;  // a read was given up: the owner stopped answering
    bool overtaken = false;  // a read could not go to the owner: another copy took its place
    Window owner = None;
    pid_t ownerProcess = 0;
    std::optional<WindowSource> source;
    std::vector<convert::Source> sources;
    std::map<FormatId, Bytes> formatCache;
    std::set<FormatId> failedFormats;
    std::map<FormatId, std::size_t> tooLarge;  // larger than this many bytes
    std::map<FormatId, std::size_t> offeredTooLarge;  // their size as offered, where known
    bool writing = false;
    std::vector<convert::PendingFormat> pending;
};

// The sequence open now, or the last one.
Session& TheSession();

// Who owns the clipboard now, asked on the GUI thread's connection.
Window CurrentOwner();

} // namespace platform::clipboard::detail
