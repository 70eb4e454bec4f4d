#pragma once

// The desktop side of the history tab's paste engine: the clipboard, the
// main window, the paste target and the keyboard of this X session, and the
// tab's store. The tab supplies what belongs to other parts of it (the
// preview popup) as callbacks.

#include "core/history/HistoryPaste.h"
#include "platform/DesktopServices.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>

class MyDataProvider;
class MyClipboardBaseFormatFilter;
class TabHost;

class HistoryPasteHost : public wxEvtHandler, public PasteHost
{
public:
    explicit HistoryPasteHost(platform::InputService& input = platform::DesktopInput(),
                              platform::WindowService& windows = platform::DesktopWindows());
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
    std::function<void()> OnHidePreview;
    std::function<void(const MCContentData&, int64_t step, bool samePoint)> OnQuickPastePreview;
    std::function<void()> OnSkipDuplicateTestOnce;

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
    bool CtrlDown() override;
    bool ShiftDown() override;
    void ReleaseShift() override;
    void TypeText(const wxString& text, std::function<void()> done) override;
    void Wait(int ms) override;
    void WaitForKeyboard(bool pasteTarget, int maxMs) override;
    void SafeYield() override;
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

private:
    TabHost* m_host = nullptr;
    platform::InputService& m_input;
    platform::WindowService& m_windows;
    MyDataProvider* m_provider = nullptr;
    MyClipboardBaseFormatFilter* m_plainFilter = nullptr;
    MyClipboardBaseFormatFilter* m_captureFilter = nullptr;
    wxTimer m_delayedPaste;
};
