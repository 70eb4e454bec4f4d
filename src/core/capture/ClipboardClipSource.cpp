/*
 * Reads the desktop clipboard into a clip and wires that reader into a capture service. Each read
 * also refreshes the flags and the list of left-out formats that the header's getters return, so
 * these describe the latest read only and must be asked before the next one.
 */
#include "core/capture/ClipboardClipSource.h"

#include "core/clips/ClipboardAccess.h"
#include "core/options/LiveOptions.h"
#include "core/capture/CaptureService.h"
#include "core/tools/ClipEditRules.h"
#include "platform/Clipboard.h"

namespace capture {

bool ClipboardClipSource::Read(MyClipboardBaseFormatFilter* filter, MCContentData& clip)
{
    MyClipboardBase clipboard;
    clipboard.UseFormatFilter(filter);
    // MCContentData::ReadFromClipboard, but a large text is described by
    // the store.
    wxString app, title, source;
    // Compared for change only: if the count goes from 3 to 4 during the read, the clip is
    // discarded even when the read reported success.
    const std::uint64_t cutBefore = platform::clipboard::ReadsCut();
    const bool read = clipboard.GetClipboardContent(clip, &app, &title, &source);
    // The program is closing down: what came in is not the whole clip.
    m_cut = platform::clipboard::ReadsCut() != cutBefore;
    if (m_cut) {
        clip.formats.clear();
        m_leftOut.clear();
        m_textOverLimit = false;
        m_noAnswer = false;
        m_overtaken = false;
        return false;
    }
    // Filled before the empty test below, so that a read returning false because its formats were
    // too large can still say what was left out.
    m_leftOut.clear();
    for (const uint32_t id : clipboard.FormatsOverLimit())
        m_leftOut.push_back(CopiedFormatName(clipedit::ShownFormatName(id, GetFormatNameFromId(id)),
                                             clipboard.OfferedSizeOverLimit(id), id == CF_UNICODETEXT));
    m_textOverLimit = clipboard.TextOverLimit();
    m_textOverLimitSize = clipboard.TextOverLimitSize();
    m_noAnswer = clipboard.OwnerStoppedAnswering();
    m_overtaken = clipboard.ReadOvertaken();
    if (!read || clip.IsEmpty())
        return false;
    clip.appname = app;
    clip.apptitle = title;
    clip.url = source;
    clip.DetermineType();
    // Emptied first, so a clip whose description is deferred carries no stale one to the store.
    clip.description.clear();
    if (!LeftToDescribe(clip))
        clip.MakeDescription();
    return true;
}

std::string ClipboardClipSource::Ownership()
{
    return platform::clipboard::OwnershipStamp();
}

std::shared_ptr<CaptureService> MakeClipboardCaptureService(std::function<const LiveOptions&()> live)
{
    return std::make_shared<CaptureService>(
        std::make_unique<ClipboardClipSource>(),
        [live = std::move(live)] {
            const LiveOptions& options = live();
            return CaptureOptions{options.MonitorClipBoard, options.CatchSleep};
        },
        SystemClock());
}

} // namespace capture
