#pragma once

// The desktop side of the history tab's paste engine: the clipboard, the
// main window and its preview popup, the paste target and the keyboard of
// this X session, and the tab's store.

#include "core/capture/CaptureTimer.h"
#include "core/history/HistoryPaste.h"
#include "platform/DesktopServices.h"

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <functional>

struct LiveOptions;
class MyDataProvider;
class MyClipboardBaseFormatFilter;
class TabHost;

// The paste options as the user's live options set them.
PasteOptions PasteOptionsOf(const LiveOptions& live);

class HistoryPasteHost : public wxEvtHandler, public PasteHost
{
public:
    // `timers`: the timers the paste's waits run on.
    explicit HistoryPasteHost(platform::InputService& input = platform::DesktopInput(),
                              platform::WindowService& windows = platform::DesktopWindows(),
                              const capture::TimerFactory& timers = capture::MakeEventLoopTimer);
    ~HistoryPasteHost() override;

    // The tab's store (replaced by each database load) and its plain-text
    // filter.
    void SetProvider(MyDataProvider* provider) { m_provider = provider; }
    void SetPlainTextFilter(MyClipboardBaseFormatFilter* filter) { m_plainFilter = filter; }
    // Reads the clipboard that a paste puts back when there is no main
    // window (its filter is used otherwise).
    void SetCaptureFilter(MyClipboardBaseFormatFilter* filter) { m_captureFilter = filter; }
    // Called by the delayed-paste timer.
    std::function<void()> OnDelayedPaste;
    std::function<void()> OnSkipDuplicateTestOnce;
    // A message for the tab's notice bar.
    std::function<void(const wxString&)> OnNotice;

    // The window around the tab (null: none, as in a test of the engine).
    void SetTabHost(TabHost* host) { m_host = host; }
    // The user's options as the window around the tab holds them now.
    PasteOptions CurrentOptions() const;

    bool WriteClip(const MCContentDataBase& clip, bool marker) override;
    MCContentDataBasePtr ReadClipboard(bool plainText) override;
    uint64_t ClipboardReadsServed() override;
    void BeginUncapturedWrite() override;
    void EndUncapturedWrite(bool written) override;
    void MarkOwnWrite() override;
    void SkipDuplicateTestOnce() override;
    void SendPasteKeystroke() override;
    void SendKeyPress(Key key) override;
    bool ModifiersDown(bool withWin) override;
    bool ShiftDown() override;
    void ReleaseShift() override;
    void TypeText(const wxString& text, std::function<void()> done) override;
    void Wait(int ms) override;
    void WaitForKeyboard(bool pasteTarget, int maxMs) override;
    void SafeYield() override;
    void After(int ms, std::function<void()> next) override;
    void AfterKeyboard(bool pasteTarget, int maxMs, std::function<void()> next) override;
    void AfterClipboardRead(uint64_t readsBefore, int maxMs, std::function<void()> next) override;
    void AfterClipboardReady(int maxMs, std::function<void()> next) override;
    void CancelWaits() override;
    void HideMainWindow() override;
    void ShowMainWindow() override;
    void HidePreview() override;
    void ActivatePasteTarget() override;
    void CountCopyOrPaste(bool copy) override;
    bool IsForegroundAppExcluded() override;
    MCContentDataBasePtr LoadClip(int id) override;
    wxString LoadDescription(int id) override;
    void LoadJoinTexts(const std::vector<PasteRow>& batch, JoinTexts& out) override;
    MCContentDataPtr LoadQuickPasteClip(int64_t anchor, bool newer) override;
    void ShowQuickPastePreview(const MCContentData& clip, int64_t step, bool samePoint) override;
    void StartDelayedPasteTimer() override;
    void StopDelayedPasteTimer() override;
    bool IsDelayedPasteTimerRunning() override;
    void ReportClipboardWriteFailed() override;
    void ReportClipNotCopied() override;

private:
    TabHost* m_host = nullptr;
    platform::InputService& m_input;
    platform::WindowService& m_windows;
    MyDataProvider* m_provider = nullptr;
    MyClipboardBaseFormatFilter* m_plainFilter = nullptr;
    MyClipboardBaseFormatFilter* m_captureFilter = nullptr;
    wxTimer m_delayedPaste;
    // What this host last put on the clipboard, and which of the program's
    // writes that was.
    MCContentDataBasePtr m_lastWritten;
    uint64_t m_lastWrite = 0;
    // The clip LoadClip read last was refused for its size.
    bool m_loadedTooLarge = false;
    // Where the quick-paste sequence under way shows its previews.
    wxPoint m_quickPastePoint;

    // The one wait pending: it ends when `m_holds` turns true (asked at
    // each focus change and each poll) or at its bound, then calls `m_next`.
    void BeginWait(std::function<void()> next, int maxMs, std::function<bool()> holds = {},
                   platform::WindowId watched = 0, bool watchFocus = false, int pollMs = 0);
    void CheckWait(uint64_t generation);
    void EndWait();
    std::unique_ptr<capture::OneShotTimer> m_bound;
    std::unique_ptr<capture::OneShotTimer> m_poll;
    std::unique_ptr<platform::FocusWatch> m_watch;
    std::function<bool()> m_holds;
    std::function<void()> m_next;
    int m_pollMs = 0;
    uint64_t m_waitGeneration = 0;
};
