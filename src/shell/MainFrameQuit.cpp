// Every way the main window closes: quit, the close box, minimizing, the
// private quit request and closing for an update.

#include "shell/MainFrame.h"

#include "core/LiveOptions.h"
#include "core/Version.h"
#include "core/snippets/SNDataProvider.h"
#include "shell/MyTabFrameBase.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/log.h>

#include <exception>

namespace {

// How often a close waits for the modal loops it has ended to return.
constexpr int kLoopCheckMs = 20;

} // namespace

void MainFrame::Quit(bool force)
{
    if (ModalRunning()) {
        if (force)
            CloseDown(false);
        return;
    }
    if (!force && m_options.Live.ExitConfirmation) {
        // A toolkit dialog, so that a forced quit can end it like any other.
        wxGenericMessageDialog ask(this, _("Quit program?"), AppDisplayName(),
                                   wxOK | wxCANCEL | wxICON_QUESTION);
        m_modalShown = true;
        const int answer = ask.ShowModal();
        m_modalShown = false;
        if (answer != wxID_OK || m_closingDown)
            return;
    }
    CloseDown(true);
}

void MainFrame::OnQuitRequest()
{
    CloseDown(!ModalRunning());
}

void MainFrame::CloseDown(bool hide)
{
    if (m_closingDown)
        return;
    m_closingDown = true;
    if (hide)
        Hide();
    SaveOptions();
    // Destroying the frame under a running dialog would pull the dialog
    // and the code that waits for it out from under their feet: end the
    // dialogs and destroy once their loops have returned.
    bool endedDialog = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            endedDialog = true;
        }
    }
    m_destroyTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DestroyWhenLoopsReturned(); }, m_destroyTimer.GetId());
    // An ended dialog's loop is still on the stack below us.
    if (endedDialog)
        m_destroyTimer.StartOnce(kLoopCheckMs);
    else
        DestroyWhenLoopsReturned();
}

void MainFrame::DestroyWhenLoopsReturned()
{
    // A dialog's loop returns soon after EndModal; whoever ran it clears
    // m_modalShown once ShowModal has returned. The timer fires only
    // from an event loop, so that code has finished by then.
    if (m_modalShown || OpenModalDialog()) {
        m_destroyTimer.StartOnce(kLoopCheckMs);
        return;
    }
    Destroy();
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        CloseDown(!ModalRunning());
        return;
    }
    // Not passed on: the frame is never closed by the toolkit itself.
    if (!m_options.Live.MinimizeOnClose)
        Quit(false);
    else if (!ModalRunning())
        HideMainWindow();
}

void MainFrame::OnIconize(wxIconizeEvent& event)
{
    event.Skip();
    // Minimizing sends the window to the tray.
    if (event.IsIconized() && m_initialized && !ModalRunning())
        Hide();
}

bool MainFrame::PrepareForUpdate()
{
    const bool launched = m_updateLaunched && m_updateLaunched();
    if (!launched || !m_initialized || m_closing || m_closingDown || ModalRunning() || !IsEnabled() ||
        !IsListening() || wxWindow::GetCapture() || m_wizard)
        return false;

    m_closing = true;
    for (MyTabFrameBase* tab : m_tabs) {
        if (tab->GetKind() != MyTabFrameBase::MFB_SN)
            continue;
        auto* store = dynamic_cast<SNDataProvider*>(tab->GetDataProvider());
        bool saved = false;
        try {
            saved = !store || store->SaveDatabase();
        } catch (const std::exception& e) {
            wxLogError("Saving the snippets of %s failed: %s", tab->GetTabTitle(), e.what());
        }
        if (!saved) {
            m_closing = false;
            return false;
        }
    }
    SaveOptions();
    m_listener->Stop();
    // The answer goes out before the frame is gone.
    CallAfter([this] { CloseDown(!ModalRunning()); });
    return true;
}
