#pragma once

// The desktop clipboard (X11 CLIPBOARD selection) presented the way the clip
// model expects a clipboard: numbered formats holding byte blocks, opened
// and closed around a sequence of reads or a write.
//
// Format ids: the predefined ids below keep their Windows numbers and byte
// layouts (CF_UNICODETEXT is UTF-16LE with a terminating zero unit, CF_HDROP
// a DROPFILES block with wide paths, "HTML Format" carries the offsets
// header), so stored clips stay portable. Every other format is a registered
// name with an id from 0xC000 up that follows from the name (ASCII case
// ignored), the same in every run.
//
// Everything except the format registry runs on the GUI thread only.

#include "platform/WindowInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::clipboard {

using FormatId = std::uint32_t;

// Predefined formats that have an X11 meaning.
constexpr FormatId kText = 1;          // CF_TEXT: 8-bit text + NUL
constexpr FormatId kDib = 8;           // CF_DIB: BMP without file header
constexpr FormatId kUnicodeText = 13;  // CF_UNICODETEXT: UTF-16LE + NUL unit
constexpr FormatId kHDrop = 15;        // CF_HDROP: DROPFILES, wide paths
constexpr FormatId kDibV5 = 17;        // CF_DIBV5
// Lowest id of a registered format.
constexpr FormatId kFirstRegistered = 0xC000;

// Names with a fixed X11 meaning, registered like any other name.
inline constexpr std::string_view kHtmlFormat = "HTML Format";
inline constexpr std::string_view kRtfFormat = "Rich Text Format";
inline constexpr std::string_view kPngFormat = "PNG";
inline constexpr std::string_view kMimePngFormat = "image/png";
inline constexpr std::string_view kViewerIgnore = "Clipboard Viewer Ignore";
inline constexpr std::string_view kExcludeFromMonitor =
    "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::string_view kCanIncludeInHistory = "CanIncludeInClipboardHistory";
inline constexpr std::string_view kCanUploadToCloud = "CanUploadToCloudClipboard";

// --- Format registry (any thread) -----------------------------------------

// The id of a registered name, registering it when new. Names compare
// without regard to ASCII case, the first spelling is kept. A name gets the
// same id in every run, whatever was registered before it (but for the
// second of two names that share one). An empty name gives 0.
FormatId RegisterFormat(std::string_view name);

// The name a registered id was registered with; empty for ids below
// kFirstRegistered and for ids never handed out.
std::string RegisteredFormatName(FormatId id);

// How many names this process has registered.
std::size_t RegisteredFormatCount();

// --- Reading and writing (GUI thread) -------------------------------------

// Starts a sequence of reads or a write. Fails while another sequence is
// open, e.g. when called from an event handled while a read waits for the
// owner. Also fails when no X display is open.
bool Open();
bool IsOpen();

// Ends the sequence. When Empty() was called in it, the formats given to
// SetData() since then become the clipboard's contents (also offered on the
// PRIMARY selection); the program then owns the clipboard until another
// client takes it. Returns false when not open or when taking ownership
// failed.
bool Close();

// The formats on the clipboard, in the owner's order, each id once; of an
// owner offering hundreds of targets only the first 128 count. Asks the
// owner once per sequence; an owner that does not answer within about one
// second while its process sits idle, or within ten seconds while it works
// (a busy machine), gives an empty list (and makes the rest of the sequence
// fail fast). One that worked and then sits idle without answering is asked
// again: it was serving another program, and some drop what is asked
// meanwhile. Requires an open sequence.
std::vector<FormatId> EnumFormats();

// True when EnumFormats() lists the id.
bool IsFormatAvailable(FormatId id);

// Reads one format's bytes into `out`. False (and `out` empty) when the
// format is not offered, the owner fails or does not answer in time (see
// GetDataUpTo), or no sequence is open. The same clipboard gives the same
// bytes every time.
bool GetData(FormatId id, std::vector<std::uint8_t>& out);

enum class ReadResult { Ok, Failed, TooLarge };

// GetData for at most `maxBytes` bytes of the format. A larger format is not
// kept: once its size is known to be too large (before any data moves when
// the owner announces the size) the result is TooLarge and `out` empty; the
// rest of its transfer is taken to its end away from the GUI thread and
// thrown away unread, so memory stays bounded by `maxBytes` and the owner
// sees its transfer end as the protocol wants. An owner that does not
// answer for its targets fails the sequence (see EnumFormats); once it has
// answered, each step may take ten seconds.
ReadResult GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes);

// Memory for a format's bytes, asked for once their size is known: `size`
// bytes that stay alive while the pointer is held. Called on a thread of
// the clipboard's (not the GUI thread); null refuses the read.
using Placer = std::function<std::shared_ptr<std::uint8_t>(std::size_t size)>;

// GetDataUpTo, but the bytes go straight into memory that `place` gives, and
// the transfer and the conversion of another program's format (a text of
// many megabytes to UTF-16) run away from the GUI thread, which only waits
// in its event loop. On Ok, `size` is the number of bytes placed; else
// nothing placed counts. On TooLarge, `size` is the format's size as its
// owner offered it (a text's UTF-8 bytes), when the read came to know it;
// else 0.
ReadResult GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place, std::size_t& size);

// True when a read of this sequence was given up because the owner stopped
// answering (for its targets or in the middle of a format) while it still
// owned the clipboard, or went away before the read was done. A transfer
// given up is still taken to its end, unread, so the owner keeps its
// selection.
bool OwnerStoppedAnswering();

// True when the clipboard changed hands before a read of this sequence could
// go to its owner (the next copy came as the read began): what that owner
// held was not read, or not all of it, and can no longer be asked for.
bool ReadOvertaken();

// While the program closes down: a read waiting now returns at once without
// its data (its caller gets on before the windows go), later reads give up
// before they run the event loop, and transfers given up are no longer taken
// to their end. Called off with false (the user stayed after all).
void RefuseReads(bool refuse);
// How many reads RefuseReads has cut short so far: a caller that sees the
// number move across its reads did not get the whole clip.
std::uint64_t ReadsCut();
// A read runs the event loop further down this thread's stack: what it
// returns to must still be there when it does.
bool ReadRunning();
// Where the contents of the open sequence came from: the source
// (SourceOfWindow) of the owner the sequence reads. Looked up on the
// clipboard's own connection while the owner is asked for its targets, so
// that the GUI thread asks the server nothing for it. Requires an open
// sequence; unknown when nobody owns the clipboard.
WindowSource ContentsSource();

// Tests only: how many transfers given up are still being taken to their
// end (see GetDataUpTo).
std::size_t TransfersDrainingForTesting();

// Tests only: `observer` hears each chunk of another program's format taken
// in ("chunk") and each conversion of such a format ("convert"), with its
// size in bytes, on the thread that does the work. Empty: none.
using WorkObserver = std::function<void(std::string_view step, std::size_t bytes)>;
void SetWorkObserverForTesting(WorkObserver observer);

// Starts a write: forgets pending formats; the clipboard is replaced at
// Close() (an empty set leaves an empty clipboard owned by this program).
// Requires an open sequence.
bool Empty();

// Adds a format to the pending write; a second call for the same id replaces
// the first. Requires Empty() earlier in this sequence. Formats without an
// X11 meaning (predefined ids other than those above) are kept but not
// offered.
bool SetData(FormatId id, const void* bytes, std::size_t count);

// SetData without a copy for a text (kUnicodeText) of any size: its bytes
// stay where they are, kept alive, and never changed, by `owner` for as long
// as the clipboard offers them. Other formats are copied as SetData does.
bool SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes, std::size_t count);

// The CF_UNICODETEXT of this program's own write, when the clipboard holds
// that write, the text was given through SetSharedData and a read through X
// would give back exactly its bytes: `owner` (the one given to SetSharedData)
// and the bytes, shared rather than copied. False otherwise (GetDataUpTo
// then reads the text). Requires an open sequence.
bool GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes, std::size_t& count);

// Tests only: with false, reads of this program's own write take the round
// trip through X like any other read (default true: they are answered from
// the write itself, with the same bytes).
void SetOwnReadsFromWriteForTesting(bool enabled);

// --- Owner and change notification (GUI thread) ----------------------------

// The window that owns the clipboard now (0: nobody). For a program that
// never maps a window (like xclip) this is its hidden helper window: use
// ProcessOfWindow() for the program.
WindowId OwnerWindow();

// True while the contents are this program's own write.
bool OwnedByThisProgram();

// A number for each of this program's writes, nonzero, while the clipboard
// still holds that write; 0 once another client took it over (or nothing
// was written). Lets a writer that kept what it wrote know it need not read
// it back.
std::uint64_t CurrentOwnWrite();

// False while a text this program wrote is still being made ready for the
// clients that will ask for it: a request now would hold the event loop
// until it is.
bool WrittenTextReady();

// Tells one taking of the clipboard from another without reading its
// contents: the owner's window and the TIMESTAMP it answers (the time it
// took the clipboard; else the owner's process), as a text. Equal for the same taking, empty when
// nobody owns the clipboard. Runs the event loop while the owner answers
// (about one second at most). Holds nothing of the contents: only a time
// the owner answers as a 32-bit INTEGER counts.
std::string OwnershipStamp();

// Whether `stamp` has the form OwnershipStamp() gives. A stamp of an older
// form could hold bytes of what was copied and is not to be kept.
bool IsOwnershipStamp(std::string_view stamp);

struct ChangeInfo
{
    bool own = false;  // the change is this program's own write
    // The X server's time of the change (milliseconds, wrapping at 2^32);
    // 0 when unknown. Unlike the moment the program gets to the change, it
    // does not move when the program is slow.
    std::uint32_t serverTime = 0;
};

using ChangeHandler = std::function<void(const ChangeInfo&)>;

// Calls `handler` once per clipboard change, on the GUI thread, after the
// toolkit's notification has returned (so the handler may read the
// clipboard). Replaces an earlier handler; an empty handler stops listening.
// False when GTK has not started.
bool SetChangeHandler(ChangeHandler handler);

// How many times another client (or this program) has been handed the data
// of one of this program's offers so far, on either selection. A paste
// compares it before and after its keystroke to know the target has read.
std::uint64_t DataRequestsServed();
// How many of those were large targets sent in chunks as the requestor took
// them, without a copy of the whole.
std::uint64_t TransfersServedInChunks();
// Tests only: how many of those are still under way.
std::size_t ChunkedTransfersOpenForTesting();

// Gives up ownership of the clipboard (and PRIMARY) when this program owns
// it, so no callback into the program runs after shutdown began.
void ReleaseOwnership();

// --- The clipboard as an object ----------------------------------------------
// What the functions above do, behind an interface, so that a flow that
// reads, writes or watches the clipboard can run against a recording fake
// without a display. DesktopClipboard() is the X11 implementation; the
// functions above go to it unless a test has put a fake in its place.
class ClipboardService
{
public:
    virtual ~ClipboardService() = default;
    virtual bool Open() = 0;
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual std::vector<FormatId> EnumFormats() = 0;
    virtual bool IsFormatAvailable(FormatId id) = 0;
    virtual bool GetData(FormatId id, std::vector<std::uint8_t>& out) = 0;
    virtual ReadResult GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes) = 0;
    // By default GetDataUpTo, then one copy into the placed memory.
    virtual ReadResult GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place, std::size_t& size);
    virtual bool GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes,
                                  std::size_t& count) = 0;
    virtual bool OwnerStoppedAnswering() { return false; }
    virtual bool ReadOvertaken() { return false; }
    // By default SourceOfWindow(OwnerWindow()).
    virtual WindowSource ContentsSource();
    virtual bool Empty() = 0;
    virtual bool SetData(FormatId id, const void* bytes, std::size_t count) = 0;
    virtual bool SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes,
                               std::size_t count) = 0;
    virtual WindowId OwnerWindow() = 0;
    virtual bool OwnedByThisProgram() = 0;
    virtual bool WrittenTextReady() = 0;
    virtual std::uint64_t CurrentOwnWrite() = 0;
    virtual std::string OwnershipStamp() = 0;
    virtual bool SetChangeHandler(ChangeHandler handler) = 0;
    virtual void ReleaseOwnership() = 0;
};

ClipboardService& DesktopClipboard();

// Tests only: while it lives, the functions above go to `fake`.
class ClipboardForTesting
{
public:
    explicit ClipboardForTesting(ClipboardService& fake);
    ~ClipboardForTesting();
    ClipboardForTesting(const ClipboardForTesting&) = delete;
    ClipboardForTesting& operator=(const ClipboardForTesting&) = delete;

private:
    ClipboardService* m_previous;
};

} // namespace platform::clipboard
