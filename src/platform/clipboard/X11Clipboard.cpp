/*
 * Routes the free clipboard functions to one ClipboardService: the desktop's, or a test's fake
 * while one is installed. The choice is made anew on each call, so installing or removing a fake
 * takes effect with the next call. Also here are the base class's own GetDataPlaced and
 * ContentsSource, built on other virtual methods, for implementations that don't override them.
 */
#include "platform/clipboard/X11Clipboard.h"

#include <cstring>

namespace platform::clipboard {
namespace {

// Never destroyed: X and GTK may call back into it during static destruction.
detail::X11Clipboard& Desktop()
{
    static detail::X11Clipboard* const clipboard = new detail::X11Clipboard;
    return *clipboard;
}

// Not owned; null means the desktop's clipboard answers.
ClipboardService* g_testClipboard = nullptr;

ClipboardService& Current()
{
    // Desktop() runs only without a fake, so calls routed to a fake don't create the X11 object.
    return g_testClipboard ? *g_testClipboard : static_cast<ClipboardService&>(Desktop());
}

} // namespace

// Bypasses an installed fake, unlike the functions below.
ClipboardService& DesktopClipboard()
{
    return Desktop();
}

// Scopes nest and must end in reverse order: with A, then B installed, B's end restores A, and A's
// end restores null. The fake must outlive its scope.
ClipboardForTesting::ClipboardForTesting(ClipboardService& fake) : m_previous(g_testClipboard)
{
    g_testClipboard = &fake;
}

ClipboardForTesting::~ClipboardForTesting()
{
    g_testClipboard = m_previous;
}

ReadResult ClipboardService::GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place,
                                           std::size_t& size)
{
    // Stays 0 on every failure below.
    size = 0;
    std::vector<std::uint8_t> bytes;
    const ReadResult result = GetDataUpTo(id, bytes, maxBytes);
    if (result != ReadResult::Ok)
        return result;
    // Asked for only after a successful read, with the exact size: 5 bytes read means place(5).
    // Null fails the read, even for 0 bytes.
    std::shared_ptr<std::uint8_t> memory = place(bytes.size());
    if (!memory)
        return ReadResult::Failed;
    // An empty vector's data() may be null, which memcpy must not get even for a count of 0.
    if (!bytes.empty())
        std::memcpy(memory.get(), bytes.data(), bytes.size());
    size = bytes.size();
    return ReadResult::Ok;
}

WindowSource ClipboardService::ContentsSource()
{
    return SourceOfWindow(OwnerWindow());
}

// The functions route to the desktop's clipboard, or to a test's.
bool Open() { return Current().Open(); }
bool IsOpen() { return Current().IsOpen(); }
bool Close() { return Current().Close(); }
std::vector<FormatId> EnumFormats() { return Current().EnumFormats(); }
bool IsFormatAvailable(FormatId id) { return Current().IsFormatAvailable(id); }
bool GetData(FormatId id, std::vector<std::uint8_t>& out) { return Current().GetData(id, out); }
ReadResult GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    return Current().GetDataUpTo(id, out, maxBytes);
}
ReadResult GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place, std::size_t& size)
{
    return Current().GetDataPlaced(id, maxBytes, place, size);
}
bool GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes, std::size_t& count)
{
    return Current().GetOwnSharedText(owner, bytes, count);
}
bool OwnerStoppedAnswering() { return Current().OwnerStoppedAnswering(); }
bool ReadOvertaken() { return Current().ReadOvertaken(); }
WindowSource ContentsSource() { return Current().ContentsSource(); }
bool Empty() { return Current().Empty(); }
bool SetData(FormatId id, const void* bytes, std::size_t count) { return Current().SetData(id, bytes, count); }
bool SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes, std::size_t count)
{
    // `owner` is already this function's own copy, so it is moved on rather than counted again.
    return Current().SetSharedData(id, std::move(owner), bytes, count);
}
WindowId OwnerWindow() { return Current().OwnerWindow(); }
bool OwnedByThisProgram() { return Current().OwnedByThisProgram(); }
bool WrittenTextReady() { return Current().WrittenTextReady(); }
std::uint64_t CurrentOwnWrite() { return Current().CurrentOwnWrite(); }
std::string OwnershipStamp() { return Current().OwnershipStamp(); }
bool SetChangeHandler(ChangeHandler handler) { return Current().SetChangeHandler(std::move(handler)); }
void ReleaseOwnership() { Current().ReleaseOwnership(); }

} // namespace platform::clipboard
