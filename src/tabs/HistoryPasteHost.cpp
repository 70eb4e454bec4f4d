#include "tabs/HistoryPasteHost.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/shell/ClipboardListener.h"
#include "core/shell/PasteTargetFocus.h"
#include "core/shell/SyntheticInput.h"
#include "core/util/SizeText.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "kit/ClipBitmap.h"
#include "kit/GuiHelpers.h"
#include "kit/PreviewTip.h"
#include "platform/KeyCodes.h"
#include "tabs/TabHost.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>

namespace {

// Half a second for the window manager to make the paste target the active
// window after it was asked to; the paste goes on without it after that.
constexpr int kActivationWaitMs = 500;
// How often a step held back by a clipboard read asks whether it is over.
constexpr int kReadOverPollMs = 5;

} // namespace

HistoryPasteHost::HistoryPasteHost(platform::InputService& input, platform::WindowService& windows,
                                   const capture::TimerFactory& timers)
    : m_input(input), m_windows(windows)
{
    m_bound = timers([this] { EndWait(); });
    m_poll = timers([this] { CheckWait(m_waitGeneration); });
    m_delayedPaste.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (OnDelayedPaste)
            OnDelayedPaste();
    });
}

HistoryPasteHost::~HistoryPasteHost()
{
    m_delayedPaste.Stop();
    CancelWaits();
}

PasteOptions HistoryPasteHost::CurrentOptions() const
{
    PasteOptions o;
    if (!m_host)
        return o;
    const LiveOptions& live = m_host->Live();
    o.restoreClipboard = live.RestoreClipboard;
    o.markerWhenPasting = live.AddClipboardViewerIgnoreFormatWhenPasting;
    o.markerWhenCopying = live.AddClipboardViewerIgnoreFormatWhenCopying;
    o.markerWhenRestoring = live.AddClipboardViewerIgnoreFormatWhenRestoring;
    o.pasteDelayMs = int(std::clamp<int64_t>(live.Sleep, 0, 60000));
    o.hideWindowAfter = live.HideWindowAfter;
    o.catchDataCopied = int(live.CatchDataCopiedFromKestrivon);
    o.autoPasteQuickCopy = live.AutomaticalyPasteClipAtQuickCopy;
    o.highlightStyle = std::min(int(live.PastedItemsHighlightStyle), 3);
    return o;
}

bool HistoryPasteHost::WriteClip(const MCContentDataBase& clip, bool marker)
{
    // The write closes the clipboard: the platform layer then also offers
    // the contents as PRIMARY, so Shift+Insert in a terminal pastes them.
    MyClipboardBase clipboard(nullptr, true);
    if (!clipboard.IsOpened())
        return false;
    MCContentDataBase copy(clip);
    const bool r = copy.WriteToClipboard(clipboard, marker);
    // The formats are shared, not copied: keeping the clip costs nothing.
    m_lastWritten = r ? std::make_shared<MCContentDataBase>(clip) : nullptr;
    m_lastWrite = r ? platform::clipboard::CurrentOwnWrite() : 0;
    return r;
}

MCContentDataBasePtr HistoryPasteHost::ReadClipboard(bool plainText)
{
    MyClipboardBaseFormatFilter* filter =
        plainText ? m_plainFilter
                  : (m_host ? const_cast<MyClipboardBaseFormatFilter*>(m_host->CaptureFormatFilter())
                            : m_captureFilter);
    if (!filter)
        return std::make_shared<MCContentDataBase>();
    // The clipboard still holding this host's last write gives that clip
    // back: reading it through the display would have the event loop serve
    // all of it to this same thread, for as long as a huge text takes.
    if (!plainText && m_lastWritten && m_lastWrite != 0 && platform::clipboard::CurrentOwnWrite() == m_lastWrite)
        return std::make_shared<MCContentDataBase>(*m_lastWritten);
    g_currentFormatFilter = filter;
    MyClipboardBase clipboard(nullptr, true);
    auto clip = std::make_shared<MCContentDataBase>(clipboard);
    return clip;
}

uint64_t HistoryPasteHost::ClipboardReadsServed()
{
    return platform::clipboard::DataRequestsServed();
}

void HistoryPasteHost::BeginUncapturedWrite()
{
    if (ClipboardListener* listener = m_host ? m_host->Listener() : nullptr)
        listener->BeginUncapturedWrite();
}

void HistoryPasteHost::EndUncapturedWrite(bool written)
{
    if (ClipboardListener* listener = m_host ? m_host->Listener() : nullptr)
        listener->EndUncapturedWrite(written);
}

void HistoryPasteHost::MarkOwnWrite()
{
    if (ClipboardListener* listener = m_host ? m_host->Listener() : nullptr)
        listener->MarkPasteWrite();
}

void HistoryPasteHost::SkipDuplicateTestOnce()
{
    if (OnSkipDuplicateTestOnce)
        OnSkipDuplicateTestOnce();
}

void HistoryPasteHost::SendPasteKeystroke()
{
    if (m_host)
        m_host->SendPasteKeystroke();
    else
        shell::SendPasteKeystroke(false, m_input);
}

void HistoryPasteHost::SendKeyPress(Key key)
{
    m_input.SendKeyPress(key == Key::Enter ? platform::keys::vk::Return : platform::keys::vk::Tab);
}

bool HistoryPasteHost::ModifiersDown(bool withWin)
{
    unsigned mask = platform::keys::ModCtrl | platform::keys::ModShift | platform::keys::ModAlt;
    if (withWin)
        mask |= platform::keys::ModWin;
    return (m_input.ModifiersDown() & mask) != 0;
}

bool HistoryPasteHost::ShiftDown()
{
    return (m_input.ModifiersDown() & platform::keys::ModShift) != 0;
}

void HistoryPasteHost::ReleaseShift()
{
    m_input.SendKeyUp(platform::keys::vk::Shift);
}

void HistoryPasteHost::TypeText(const wxString& text, std::function<void()> done)
{
    int64_t delay = 3;
    bool shiftReturn = true;
    if (m_host) {
        delay = m_host->Live().TypeInDelay;
        shiftReturn = g_useShiftReturnForTypeIn;
    }
    const bool started = shell::SendText(
        text.utf8_string(), delay, shiftReturn,
        [done](bool) {
            if (done)
                done();
        },
        m_input);
    if (!started && done)
        done();
}

void HistoryPasteHost::Wait(int ms)
{
    // Never a bare sleep: this program serves the clipboard it just wrote
    // from the event loop.
    if (ms <= 0) {
        if (wxTheApp)
            wxTheApp->Yield(true);
        return;
    }
    m_windows.RunEventsUntil([] { return false; }, ms);
}

void HistoryPasteHost::WaitForKeyboard(bool pasteTarget, int maxMs)
{
    platform::WindowId target = 0;
    if (pasteTarget && m_host) {
        target = m_host->PasteTarget();
        if (target != 0 && !m_windows.IsWindow(target))
            target = 0;
    }
    shell::PasteTargetFocus(m_windows).WaitForFocus(target, maxMs);
}

void HistoryPasteHost::SafeYield()
{
    // Input is held back, not refused by disabling the windows as
    // wxSafeYield does: GTK takes the keyboard focus from a widget that turns
    // insensitive and never gives it back, and the paste keystroke that
    // follows may be meant for a box of this program.
    wxEventLoopGuarantor anyLoop;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop->IsYielding())
        loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
}

void HistoryPasteHost::BeginWait(std::function<void()> next, int maxMs, std::function<bool()> holds,
                                 platform::WindowId watched, bool watchFocus, int pollMs)
{
    CancelWaits();
    m_next = std::move(next);
    m_holds = std::move(holds);
    m_pollMs = pollMs;
    const uint64_t generation = m_waitGeneration;
    if (watchFocus) {
        // The watch reports from inside its connection's dispatch, where it
        // cannot be dropped: it is asked again from the loop.
        m_watch = m_windows.WatchFocus(watched, [this, generation] {
            CallAfter([this, generation] { CheckWait(generation); });
        });
    }
    m_bound->Start(std::max(maxMs, 0));
    if (m_pollMs > 0)
        m_poll->Start(m_pollMs);
    // Asked once the watch is in place: a change just before it would
    // otherwise go unseen until the bound.
    if (m_holds && m_holds())
        EndWait();
}

void HistoryPasteHost::CheckWait(uint64_t generation)
{
    if (generation != m_waitGeneration || !m_next)
        return;
    if (m_holds && m_holds()) {
        EndWait();
        return;
    }
    if (m_pollMs > 0)
        m_poll->Start(m_pollMs);
}

void HistoryPasteHost::EndWait()
{
    // A clipboard read of this program that waits for its owner runs the
    // loop that brought us here, and holds the clipboard open: a step run
    // inside it could not write (the clip, or what is put back at the end).
    // The step runs once the read is over, which its owner's bound limits.
    if (m_next && platform::clipboard::IsOpen()) {
        std::function<void()> next = std::move(m_next);
        CancelWaits();
        m_next = std::move(next);
        m_bound->Start(kReadOverPollMs);
        return;
    }
    std::function<void()> next = std::move(m_next);
    CancelWaits();
    if (next)
        next();
}

void HistoryPasteHost::CancelWaits()
{
    ++m_waitGeneration;
    m_next = nullptr;
    m_holds = nullptr;
    m_pollMs = 0;
    if (m_bound)
        m_bound->Stop();
    if (m_poll)
        m_poll->Stop();
    m_watch.reset();
}

void HistoryPasteHost::After(int ms, std::function<void()> next)
{
    BeginWait(std::move(next), ms);
}

void HistoryPasteHost::AfterKeyboard(bool pasteTarget, int maxMs, std::function<void()> next)
{
    platform::WindowId target = 0;
    if (pasteTarget && m_host) {
        target = m_host->PasteTarget();
        if (target != 0 && !m_windows.IsWindow(target))
            target = 0;
    }
    // A target that went away is not waited for.
    BeginWait(
        std::move(next), maxMs,
        [this, target] { return (target != 0 && !m_windows.IsWindow(target)) || m_windows.HasKeyboardFocus(target); },
        target, true);
}

void HistoryPasteHost::AfterPasteTargetActive(std::function<void()> next)
{
    const platform::WindowId target = m_host ? m_host->PasteTarget() : 0;
    auto activeOrGone = [this, target] {
        return !m_windows.IsWindow(target) || m_windows.TopLevelWindow(m_windows.ForegroundWindow()) == target;
    };
    if (target == 0 || activeOrGone() || !m_windows.ActivateWindow(target)) {
        next();
        return;
    }
    // Only the switch itself is waited for here: a target that is active
    // but never reports the focus costs the paste's own bound, not this one.
    BeginWait(std::move(next), kActivationWaitMs, activeOrGone, target, true);
}

void HistoryPasteHost::AfterClipboardRead(uint64_t readsBefore, int maxMs, std::function<void()> next)
{
    // The reads are counted as the loop serves them: asked every few
    // milliseconds, between which the loop runs free.
    constexpr int kPollMs = 5;
    BeginWait(std::move(next), maxMs, [readsBefore] { return platform::clipboard::DataRequestsServed() != readsBefore; },
              0, false, kPollMs);
}

void HistoryPasteHost::AfterClipboardReady(int maxMs, std::function<void()> next)
{
    constexpr int kPollMs = 5;
    BeginWait(std::move(next), maxMs, [] { return platform::clipboard::WrittenTextReady(); }, 0, false, kPollMs);
}

void HistoryPasteHost::HideMainWindow()
{
    if (m_host)
        m_host->HideMainWindow();
}

void HistoryPasteHost::ShowMainWindow()
{
    if (m_host)
        m_host->ShowMainWindow();
}

void HistoryPasteHost::HidePreview()
{
    if (m_host)
        m_host->HidePreview();
}

void HistoryPasteHost::ActivatePasteTarget()
{
    if (!m_host)
        return;
    shell::PasteTargetFocus(m_windows).Activate(m_host->PasteTarget(), kActivationWaitMs);
}

void HistoryPasteHost::CountCopyOrPaste(bool copy)
{
    if (m_host)
        m_host->CountCopyOrPaste(copy);
}

bool HistoryPasteHost::IsForegroundAppExcluded()
{
    return m_host && m_host->IsForegroundAppExcluded();
}

MCContentDataBasePtr HistoryPasteHost::LoadClip(int id)
{
    m_loadedTooLarge = false;
    if (!m_provider || !m_provider->IsOpen())
        return nullptr;
    return m_provider->GetClipboardContentDataBase(id, false, &m_loadedTooLarge);
}

wxString HistoryPasteHost::LoadDescription(int id)
{
    if (!m_provider || !m_provider->IsOpen())
        return wxString();
    return m_provider->GetDescriptionById(id);
}

void HistoryPasteHost::LoadJoinTexts(const std::vector<PasteRow>& batch, JoinTexts& out)
{
    if (m_provider && m_provider->IsOpen())
        m_provider->GetJoinTexts(batch, out);
}

MCContentDataPtr HistoryPasteHost::LoadQuickPasteClip(int64_t anchor, bool newer)
{
    if (!m_provider || !m_provider->IsOpen() || anchor < INT32_MIN || anchor > INT32_MAX)
        return nullptr;
    return m_provider->GetClipboardContentDataForQuickPaste(int(anchor), newer);
}

void HistoryPasteHost::ShowQuickPastePreview(const MCContentData& clip, int64_t step, bool samePoint)
{
    if (!m_host)
        return;
    if (!samePoint) {
        // The screen's centre when no window has the focus.
        const std::optional<wxPoint> corner = FocusedWindowCorner();
        const wxRect screen = WorkAreaAt(wxGetMousePosition());
        const wxPoint at = corner ? *corner : wxPoint(screen.x + screen.width / 2, screen.y + screen.height / 2);
        m_quickPastePoint = at + wxPoint(20, 20);
    }
    ClipPreviewData data;
    data.appName = wxString::Format(wxS("%lld"), static_cast<long long>(step));
    if (clip.type == ClipTypeImage) {
        auto picture = std::make_shared<MCContentDataBase>(clip);
        if (GetBitmapFromClip(picture).IsOk()) {
            data.image = std::move(picture);
            data.hasImage = true;
        }
    } else {
        data.description = clip.description;
    }
    PreviewPlacement placement;
    placement.point = m_quickPastePoint;
    placement.atPoint = true;
    m_host->ShowPreview(data, placement);
}

void HistoryPasteHost::StartDelayedPasteTimer()
{
    m_delayedPaste.Start(100);
}

void HistoryPasteHost::StopDelayedPasteTimer()
{
    m_delayedPaste.Stop();
}

bool HistoryPasteHost::IsDelayedPasteTimerRunning()
{
    return m_delayedPaste.IsRunning();
}

void HistoryPasteHost::ReportClipNotCopied()
{
    wxString message;
    if (m_loadedTooLarge) {
        const ClipDecodeBound bound = StoredClipDecodeBound();
        message = wxString::Format(_("The clip was not copied: it is larger than the size limits for clips (%s per "
                                     "format, %s in all). The clipboard was left as it was."),
                                   SizeText(bound.perFormat), SizeText(bound.total));
    } else {
        message = _("The clip was not copied: it could not be read from the history. The clipboard was left as it "
                    "was.");
    }
    if (OnNotice)
        OnNotice(message);
    else
        wxLogWarning("%s", message);
}

void HistoryPasteHost::ReportClipboardWriteFailed()
{
    wxLogWarning(_("The clip could not be put on the clipboard; nothing was pasted."));
}
