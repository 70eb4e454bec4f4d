// Showing and hiding the main window, where it goes, and the state that
// follows it in front (shortcut labels on Ctrl).

#include "shell/MainFrame.h"

#include "kit/WindowManagerHelper.h"

#include "core/options/LiveOptions.h"
#include "core/shell/WindowPlacement.h"
#include "platform/Input.h"
#include "platform/NestedLoops.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "tools/CleanupWizard.h"
#include "tabs/TabList.h"

#include <wx/aui/auibook.h>
#include <wx/log.h>
#include <wx/textentry.h>

bool MainFrame::ModalRunning()
{
    return platform::loops::AnyOpen();
}

void* MainFrame::WindowOverMain()
{
    if (void* modal = platform::loops::InnermostDialog())
        return modal;
    // The clean-up wizard shows its results in the list behind it: it keeps
    // the keyboard, as a modal dialog does.
    CleanupWizard* wizard = CleanupWizard::Current();
    return wizard && wizard->IsShown() ? wizard->GetHandle() : nullptr;
}

namespace {

void RefreshTree(wxWindow* window)
{
    window->Refresh(false);
    for (wxWindow* child : window->GetChildren())
        RefreshTree(child);
}

} // namespace

bool MainFrame::IsIdle() const
{
    return m_initialized && !m_closing && !ModalRunning() && IsEnabled() && IsListening() &&
           !wxWindow::GetCapture() && !m_wizard && !CleanupWizard::Current();
}

bool MainFrame::IsCurrentTab(const MyTabFrameBase* tab) const
{
    const int page = m_notebook ? m_notebook->GetSelection() : wxNOT_FOUND;
    if (page == wxNOT_FOUND)
        return tab == nullptr;
    return tab && m_notebook->GetPage(size_t(page)) == tab;
}

void MainFrame::ToggleMainWindow()
{
    if (IsShownOnScreen() && !IsIconized() && IsActive()) {
        HideMainWindow();
        wxLogMessage("Main window hidden");
    } else {
        ShowMainWindow();
    }
}

void MainFrame::ShowMainWindow(bool atMouse, const wxPoint* pos)
{
    shell::ShowRequest request;
    request.atMouse = atMouse;
    if (pos)
        request.position = platform::ScreenPoint{pos->x, pos->y};
    request.showAtActiveMonitor = m_options.Live.ShowAtActiveMonitor;
    const wxSize size = GetSize();
    request.width = size.x;
    request.height = size.y;
    if (atMouse)
        request.mouse = platform::PointerPosition();
    else if (!pos && request.showAtActiveMonitor)
        request.caret = platform::EstimateCaret();
    if (atMouse || request.showAtActiveMonitor)
        request.monitors = platform::Monitors();

    // The window the user works in, before we take the focus from it.
    if (!(IsShownOnScreen() && IsActive()))
        m_pasteTarget.RememberTarget();

    void* over = WindowOverMain();
    if (auto where = shell::PositionForShow(request)) {
        Move(where->x, where->y);
        if (!IsShown())
            m_layoutHelper->PlaceOnFirstShow(wxPoint(where->x, where->y));
    }

    // A window iconized by the toolkit would come up iconic again.
    if (!IsShown() || IsIconized())
        Iconize(false);
    Show();
    if (over) {
        // Raised and given the keyboard by the window manager.
        platform::ActivateWindow(platform::WindowIdOfNativeHandle(over));
        wxLogMessage("Main window shown");
        return;
    }
    Raise();
    m_pasteTarget.ActivateFrame();
    FocusAfterShow();
    wxLogMessage("Main window shown");
}

void MainFrame::FocusAfterShow()
{
    if (HistoryTabActions* history = HistoryOf(m_catchTab))
        history->ScrollCurrentRowIntoView();
    // Typing replaces the search text.
    for (MyTabFrameBase* tab : m_tabs) {
        if (tab->GetSearchBox())
            tab->GetSearchBox()->SelectAll();
    }
    if (m_currentTab) {
        m_currentTab->SetFocusToTree();
        if (m_options.Live.AutomaticallyShowTooltipWhenOpen && m_options.Live.ShowTooltipInMainWindow)
            m_currentTab->ShowTooltipForCurrentItem();
    }
}

void MainFrame::HideMainWindow()
{
    if (ModalRunning())
        return;
    const bool wasShown = IsShown();
    // An unmapped window is out of the taskbar and the window list already;
    // iconizing it as well would only make the next show come up iconic.
    Hide();
    if (wasShown)
        m_pasteTarget.RestoreFocus();
}

void MainFrame::UpdateShortcutLabelsState()
{
    const bool shown = m_options.Live.ShowShortcutLabelsOnlyWithCtrl && IsShown() && IsActive() &&
                       (platform::input::ModifiersDown() & platform::keys::ModCtrl) != 0;
    if (shown == m_shortcutLabelsShown)
        return;
    m_shortcutLabelsShown = shown;
    if (!m_currentTab)
        return;
    const bool usesLabels = (m_currentTab->GetKind() == MyTabFrameBase::MFB_CH && m_options.Live.UseShortcutsCH) ||
                            (m_currentTab->GetKind() == MyTabFrameBase::MFB_SN && m_options.Live.UseShortcutsSN);
    // The list is somewhere inside the tab; the labels are painted by it.
    if (usesLabels)
        RefreshTree(m_currentTab);
}

void MainFrame::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (m_options.Live.ShowShortcutLabelsOnlyWithCtrl)
        CallAfter([this] { UpdateShortcutLabelsState(); });
}
