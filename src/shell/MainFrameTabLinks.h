/*
 * Gives tabs their TabHost by passing each request on to the main frame or to a part it owns.
 * Showing a preview and the hover timer go straight to the preview controller, while hiding goes
 * through the frame. Nothing is cached here, so every answer reflects the frame's state at the
 * moment of the call.
 */
#pragma once

// The main frame as its tabs see it. Kept out of MainFrame.h so that tabs
// include the host interface only.

#include "shell/MainFrame.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "shell/PreviewController.h"
#include "tabs/TabHost.h"
#include "tabs/TabList.h"

#include <wx/aui/auibook.h>

class MainFrame::TabLinks : public TabHost
{
public:
    explicit TabLinks(MainFrame& frame) : m_frame(frame) {}

    void HidePreview() override { m_frame.HidePreview(); }
    void ShowPreview(const ClipPreviewData& data, const PreviewPlacement& placement) override
    {
        m_frame.m_preview->Show(data, placement);
    }
    void StartHoverPreviewTimer() override { m_frame.m_preview->StartHoverTimer(); }
    // Needs all three: an active main window, previews enabled for it, and previews on hover.
    bool HoverPreviewAllowed() const override
    {
        const LiveOptions& live = Live();
        return m_frame.m_preview->MainWindowActive() && live.ShowTooltipInMainWindow && live.ShowTooltipOnHover;
    }
    void ShowMainWindow() override { m_frame.ShowMainWindow(false, nullptr); }
    // Does nothing while a modal loop is open, as the frame's method returns early then.
    void HideMainWindow() override { m_frame.HideMainWindow(); }
    bool IsMainWindowActive() const override { return m_frame.m_preview->MainWindowActive(); }
    // With no page selected, a null tab counts as the current one.
    bool IsCurrentTab(const MyTabFrameBase* tab) const override { return m_frame.IsCurrentTab(tab); }
    void SetViewTitle(const wxString& view) override { m_frame.SetViewTitle(view); }
    ClipboardListener* Listener() override { return &m_frame.Listener(); }
    // Shared ownership: a tab that keeps the pointer keeps the service alive with it.
    std::shared_ptr<capture::CaptureService> Capture() override { return m_frame.m_capture; }
    const MyClipboardBaseFormatFilter* CaptureFormatFilter() const override { return m_frame.BaseFormatFilter(); }
    // The history of the catch tab, which need not be the selected one; null when that tab has no
    // history.
    MyDataProvider* CapturingHistory() const override
    {
        HistoryTabActions* history = HistoryOf(m_frame.m_catchTab);
        return history ? history->GetProvider() : nullptr;
    }
    void SendPasteKeystroke() override { m_frame.SendPasteKeystroke(); }
    std::uint64_t PasteTarget() const override { return m_frame.m_pasteTarget.PasteTarget(); }
    bool IsForegroundAppExcluded() override { return m_frame.IsForegroundAppExcluded(); }
    void CountCopyOrPaste(bool copy) override { m_frame.CountCopyOrPaste(copy); }
    bool TakeSuppressedContextMenu() override { return m_frame.TakeSuppressedContextMenu(); }
    bool IsIdle() const override { return m_frame.IsIdle(); }
    // A reference to the frame's own options, not a snapshot, so later changes show through it.
    // Code that means to write asks for LiveForChange instead.
    const LiveOptions& Live() const override { return m_frame.m_options.Live; }
    LiveOptions& LiveForChange() override { return m_frame.LiveForChange(); }
    void UpdateShortcutLabelsState() override { m_frame.UpdateShortcutLabelsState(); }
    bool ShortcutLabelsShown() const override { return m_frame.ShortcutLabelsShown(); }
    std::vector<MyTabFrameBase*> AllTabs() const override { return m_frame.AllTabs(); }
    void UnlockOtherTabs(const wxString& password) override { m_frame.UnlockOtherTabs(password); }
    wxString DatabasePathOf(const wxString& group, long kind) const override
    {
        return m_frame.DatabasePathOf(group, kind);
    }
    wxString BackupFolderOf(const wxString& group) const override { return m_frame.BackupFolderOf(group); }
    void ShowNotification(const wxString& message) override { m_frame.ShowNotification(message); }
    void ShowTabNotification(MyTabFrameBase* tab, const wxString& message) override
    {
        m_frame.ShowNotification(message);
        // Set after the call above, because ShowNotification clears this field. In the other order
        // a click on the notification would only show the window and not select the tab.
        m_frame.m_lastUpdatedSN = tab;
    }
    void SetTabNotice(MyTabFrameBase* tab, const wxString& text) override { m_frame.SetTabNotice(tab, text); }
    bool ShowsTabNotices() const override { return true; }
    void SelectTab(MyTabFrameBase* tab) override
    {
        const int page = m_frame.m_notebook ? m_frame.m_notebook->GetPageIndex(tab) : wxNOT_FOUND;
        // A tab that is not in the notebook, or a missing notebook, leaves the selection alone.
        // Without the test, wxNOT_FOUND (-1) would turn into a huge page number in the cast to
        // size_t.
        if (page != wxNOT_FOUND)
            m_frame.m_notebook->SetSelection(size_t(page));
    }

private:
    // Not owned, and used by every method without a check, so this object must not be called once
    // the frame is gone.
    MainFrame& m_frame;
};
