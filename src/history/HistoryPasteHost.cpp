/*
 * Turns the paste engine's requests into calls on the input and window services, the clipboard,
 * the tab's host and the clip store. Input, window and clipboard calls work without a host, while
 * what needs the host, the store or a callback does nothing or returns an empty answer when that
 * is missing. The pointers are borrowed and may be swapped between calls, so they are looked up at
 * the time of use. The delayed-paste timer lives here too, and its ticks go back to the engine
 * through OnDelayedPaste.
 */
#include "history/HistoryPasteHost.h"

#include "core/ClipboardAccess.h"
#include "core/FormatFilter.h"
#include "core/LiveOptions.h"
#include "core/MyDataProvider.h"
#include "core/shell/ClipboardListener.h"
#include "core/shell/PasteTargetFocus.h"
#include "core/shell/SyntheticInput.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "shell/TabHost.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>

namespace {

// Half a second for the window manager to make the paste target the active
// window after it was asked to; the paste goes on without it after that.
constexpr int kActivationWaitMs = 500;

} // namespace

HistoryPasteHost::HistoryPasteHost(platform::InputService& input, platform::WindowService& windows)
    : m_input(input), m_windows(windows)
{
    // The timer sends its events to this object, so the handler bound below gets them. The
    // callback is read at each tick, which lets it be set after construction.
    m_delayedPaste.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (OnDelayedPaste)
            OnDelayedPaste();
    });
}

HistoryPasteHost::~HistoryPasteHost()
{
    m_delayedPaste.Stop();
}

// Without a host the defaults of PasteOptions stand. The values are copied, so a later change of
// the options shows only after another call.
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
    // The stored delay is 64 bits wide and is limited before the cast to int: -5 becomes 0 and
    // 90000 becomes 60000, so a paste waits a minute at most.
    o.pasteDelayMs = int(std::clamp<int64_t>(live.Sleep, 0, 60000));
    o.hideWindowAfter = live.HideWindowAfter;
    o.catchDataCopied = int(live.CatchDataCopiedFromKestrivon);
    o.autoPasteQuickCopy = live.AutomaticalyPasteClipAtQuickCopy;
    // Only the upper end is limited here: a stored 7 becomes 3.
    o.highlightStyle = std::min(int(live.PastedItemsHighlightStyle), 3);
    return o;
}

bool HistoryPasteHost::WriteClip(const MCContentDataBase& clip, bool marker)
{
    // The write closes the clipboard: the platform layer then also offers
    // the contents as PRIMARY, so Shift+Insert in a terminal pastes them.
    MyClipboardBase clipboard(nullptr, true);
    // Another program may hold the clipboard; the caller then gets false and nothing has been
    // written.
    if (!clipboard.IsOpened())
        return false;
    // The clip belongs to the caller and is const, so the write works on a copy of its own.
    MCContentDataBase copy(clip);
    return copy.WriteToClipboard(clipboard, marker);
}

// The plain-text filter serves a plain paste; otherwise the host's capture filter comes before the
// one set on this object. Without a filter the result is an empty clip, not null, so callers can
// use it without a null test.
MCContentDataBasePtr HistoryPasteHost::ReadClipboard(bool plainText)
{
    MyClipboardBaseFormatFilter* filter =
        plainText ? m_plainFilter
                  : (m_host ? const_cast<MyClipboardBaseFormatFilter*>(m_host->CaptureFormatFilter())
                            : m_captureFilter);
    if (!filter)
        return std::make_shared<MCContentDataBase>();
    // The filter goes in through a global, not as an argument, so it has to be set before the clip
    // is built from the clipboard.
    g_currentFormatFilter = filter;
    MyClipboardBase clipboard(nullptr, true);
    auto clip = std::make_shared<MCContentDataBase>(clipboard);
    return clip;
}

uint64_t HistoryPasteHost::ClipboardReadsServed()
{
    return platform::clipboard::DataRequestsServed();
}

// Opens a bracket around a write that EndUncapturedWrite closes with the outcome. Without a host
// or a listener both do nothing.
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

// One held key of the mask is enough: Ctrl alone gives true, while the Win key alone gives true
// only with `withWin`.
bool HistoryPasteHost::ModifiersDown(bool withWin)
{
    unsigned mask = platform::keys::ModCtrl | platform::keys::ModShift | platform::keys::ModAlt;
    if (withWin)
        mask |= platform::keys::ModWin;
    return (m_input.ModifiersDown() & mask) != 0;
}

bool HistoryPasteHost::CtrlDown()
{
    return (m_input.ModifiersDown() & platform::keys::ModCtrl) != 0;
}

bool HistoryPasteHost::ShiftDown()
{
    return (m_input.ModifiersDown() & platform::keys::ModShift) != 0;
}

void HistoryPasteHost::ReleaseShift()
{
    m_input.SendKeyUp(platform::keys::vk::Shift);
}

// Without a host the text is typed with a delay of 3 and with Shift+Return for line ends.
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
            // The outcome is ignored: `done` means that the typing ended, not that it succeeded.
            if (done)
                done();
        },
        m_input);
    // When the typing could not start, `done` is called here, so that a caller waiting for it
    // still goes on.
    if (!started && done)
        done();
}

void HistoryPasteHost::Wait(int ms)
{
    // Never a bare sleep: this program serves the clipboard it just wrote
    // from the event loop.
    if (ms <= 0) {
        // Zero or less handles the pending events once. The argument makes a nested call return
        // quietly if a yield is already running.
        if (wxTheApp)
            wxTheApp->Yield(true);
        return;
    }
    // The condition is never true, so events run for the whole time: Wait(200) takes about 200 ms.
    m_windows.RunEventsUntil([] { return false; }, ms);
}

void HistoryPasteHost::WaitForKeyboard(bool pasteTarget, int maxMs)
{
    platform::WindowId target = 0;
    if (pasteTarget && m_host) {
        target = m_host->PasteTarget();
        // The target may have been closed since it was noted; 0 then stands for no particular
        // window, as it does without a host.
        if (target != 0 && !m_windows.IsWindow(target))
            target = 0;
    }
    shell::PasteTargetFocus(m_windows).WaitForFocus(target, maxMs);
}

void HistoryPasteHost::SafeYield()
{
    // Unlike a plain yield, this disables the program's windows while pending events run, so a
    // click cannot start a second command in the middle of a paste.
    wxSafeYield(nullptr, true);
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
    if (OnHidePreview)
        OnHidePreview();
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

// Null means that no store is open; the store pointer is replaced by database loads, so it is
// tested at each call.
MCContentDataBasePtr HistoryPasteHost::LoadClip(int id)
{
    if (!m_provider || !m_provider->IsOpen())
        return nullptr;
    return m_provider->GetClipboardContentDataBase(id, false);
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
    // The anchor has 64 bits but the store takes an int. A value such as 2147483648 gives null
    // here, where a bare cast would turn it into another clip's id.
    if (!m_provider || !m_provider->IsOpen() || anchor < INT32_MIN || anchor > INT32_MAX)
        return nullptr;
    return m_provider->GetClipboardContentDataForQuickPaste(int(anchor), newer);
}

void HistoryPasteHost::ShowQuickPastePreview(const MCContentData& clip, int64_t step, bool samePoint)
{
    if (OnQuickPastePreview)
        OnQuickPastePreview(clip, step, samePoint);
}

void HistoryPasteHost::StartDelayedPasteTimer()
{
    // The timer repeats every 100 ms until StopDelayedPasteTimer is called; starting it again
    // while it runs restarts the interval.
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

void HistoryPasteHost::ReportClipboardWriteFailed()
{
    wxLogWarning(_("The clip could not be put on the clipboard; nothing was pasted."));
}
