// Every way the main window closes: quit, the close box, minimizing, the
// private quit request and closing for an update.

#include "shell/MainFrameQuit.h"

#include "core/options/LiveOptions.h"
#include "core/util/Version.h"
#include "core/snippets/SNDataProvider.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "tabs/SnippetTabActions.h"
#include "kit/MessageBox.h"
#include "core/capture/CaptureService.h"
#include "platform/Clipboard.h"
#include "platform/NestedLoops.h"

#include <wx/aui/auibook.h>
#include <wx/log.h>

#include <algorithm>
#include <exception>

namespace {

// How often a close waits for the modal loops it has ended to return.
constexpr int kLoopCheckMs = 20;
// How long a close waits for them at most: a loop that does not return by
// then is one nothing here knows how to end, and the frame goes anyway.
constexpr int kLoopsBoundMs = 1000;
// How long a close lets the snippet stores' writers finish with the loop
// running; after it the frame goes and the stores wait for their writes.
constexpr int kSnippetWritesWaitMs = 10000;
// How long an end that waits for nobody lets clips on their way into a
// history go in; what has not by then is lost (and written down as lost
// already). The session that asked may kill the program seconds later.
constexpr int kEndingCapturesWaitMs = 600;

} // namespace

void MainFrame::Quit(bool force)
{
    if (ModalRunning()) {
        if (force)
            Closer().CloseDown(false);
        return;
    }
    // Clips and changes that would go with the program are named instead of
    // the plain question, whether or not that is asked.
    const HeldClipsAnswer held = force ? HeldClipsAnswer::NoneHeld : AskAboutHeldClips();
    if (held == HeldClipsAnswer::GoBack)
        return;
    if (!force && held == HeldClipsAnswer::NoneHeld && m_options.Live.ExitConfirmation) {
        // A toolkit dialog, so that a forced quit can end it like any other.
        const int answer =
            ShowMessageBox(_("Quit program?"), AppDisplayName(), wxOK | wxCANCEL | wxICON_INFORMATION, this);
        if (answer != wxOK || Closer().IsClosingDown())
            return;
    }
    Closer().CloseDown(true, !force);
}

MainFrame::HeldClipsAnswer MainFrame::AskAboutHeldClips()
{
    std::vector<HeldClips> held;
    MyTabFrameBase* first = nullptr;
    for (MyTabFrameBase* tab : m_tabs) {
        HistoryTabActions* history = tab->History();
        const HeldClips clips = history ? history->ClipsHeldInMemory() : HeldClips();
        if (clips.count == 0 && clips.changes == 0)
            continue;
        held.push_back(clips);
        first = first ? first : tab;
    }
    if (held.empty())
        return HeldClipsAnswer::NoneHeld;
    const bool unlock = held.front().why == HeldFor::NewPassword || held.front().why == HeldFor::Lock;
    const int answer = ShowMessageBox(HeldClipsQuestion(held), AppDisplayName(),
                                      wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING, this,
                                      MessageBoxPlace::OverParent,
                                      MessageBoxButtons{_("&Quit"), unlock ? _("&Go back and unlock") : _("&Go back")});
    if (Closer().IsClosingDown())
        return HeldClipsAnswer::Quit;
    if (answer != wxOK) {
        // Back to the history that keeps them: its lock panel, or its notice.
        const int page = m_notebook->GetPageIndex(first);
        if (page != wxNOT_FOUND)
            m_notebook->SetSelection(size_t(page));
        ShowMainWindow(false, nullptr);
        first->SetFocusToTree();
        return HeldClipsAnswer::GoBack;
    }
    for (MyTabFrameBase* tab : m_tabs)
        if (HistoryTabActions* history = tab->History())
            history->LetHeldClipsGo();
    return HeldClipsAnswer::Quit;
}

void MainFrame::NoteClipsAtRisk()
{
    for (MyTabFrameBase* tab : m_tabs)
        if (HistoryTabActions* history = tab->History())
            history->NoteClipsAtRisk();
}

void MainFrame::OnQuitRequest()
{
    Closer().CloseDown(!ModalRunning());
}

bool MainFrame::IsClosingDown() const
{
    return m_closer && m_closer->IsClosingDown();
}

MainFrame::Closing& MainFrame::Closer()
{
    if (!m_closer)
        m_closer = std::make_unique<Closing>(*this);
    return *m_closer;
}

MainFrame::Closing::~Closing()
{
    // The close-down ends with the frame.
    if (m_closingDown)
        platform::clipboard::RefuseReads(false);
    if (!m_bound)
        return;
    m_frame.Unbind(wxEVT_CLOSE_WINDOW, &Closing::OnClose, this);
    m_frame.Unbind(wxEVT_ICONIZE, &Closing::OnIconize, this);
}

void MainFrame::Closing::BindFrameEvents()
{
    if (m_bound)
        return;
    m_bound = true;
    m_frame.Bind(wxEVT_CLOSE_WINDOW, &Closing::OnClose, this);
    m_frame.Bind(wxEVT_ICONIZE, &Closing::OnIconize, this);
}

void MainFrame::Closing::CloseDown(bool hide, bool userQuit)
{
    if (m_closingDown) {
        // Nobody answers a question of the quit any more.
        if (!userQuit && m_userQuit) {
            m_userQuit = false;
            m_loopEnder.Start();
            EndWithoutUser();
        }
        return;
    }
    m_closingDown = true;
    m_userQuit = userQuit;
    // What goes with the frame must not be under a read: no capture starts
    // from here on, and one waiting for its owner (this may run inside its
    // wait) gives up, so that the frame goes once it has returned.
    m_frame.m_capture->Stop();
    platform::clipboard::RefuseReads(true);
    // This may run inside the loop of a dialog, a menu or a drag that code
    // of the frame or a tab is waiting on: the loops end from the innermost,
    // and the frame goes once that code has returned to the main loop.
    m_loopsDeadline = wxGetLocalTimeMillis() + kLoopsBoundMs;
    m_loopEnder.Start();
    if (hide)
        m_frame.Hide();
    m_frame.SaveOptions();
    m_writesDeadline = wxGetLocalTimeMillis() + kSnippetWritesWaitMs;
    m_capturesDeadline = m_writesDeadline;
    if (!userQuit)
        EndWithoutUser();
    m_frame.SaveSnippetStores();
    if (!m_timerBound) {
        m_timerBound = true;
        m_destroyTimer.SetOwner(&m_frame);
        m_frame.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { DestroyWhenLoopsReturned(); }, m_destroyTimer.GetId());
    }
    DestroyWhenLoopsReturned();
}

void MainFrame::Closing::EndWithoutUser()
{
    m_frame.NoteClipsAtRisk();
    m_capturesDeadline = std::min(m_capturesDeadline, wxGetLocalTimeMillis() + kEndingCapturesWaitMs);
}

void MainFrame::Closing::DestroyWhenLoopsReturned()
{
    // The timer fires inside such a loop too; one opened since (a choice
    // made as a menu went) is ended as well. A read's loop returns once
    // reads are refused.
    if (platform::loops::InsideNestedLoop() || platform::loops::AnyOpen() || platform::clipboard::ReadRunning()) {
        if (wxGetLocalTimeMillis() < m_loopsDeadline) {
            m_loopEnder.Start();
            m_destroyTimer.StartOnce(kLoopCheckMs);
            return;
        }
        // Nobody is asked any more: a question would run below that loop.
        m_userQuit = false;
    }
    m_loopEnder.Stop();
    // Clips on their way into a history go in while there is time; one a
    // user's quit let go, or one that waits for another program's lock,
    // is not waited for then.
    if (m_frame.m_capture->StoringClips(!m_userQuit) && wxGetLocalTimeMillis() < m_capturesDeadline) {
        m_destroyTimer.StartOnce(kLoopCheckMs);
        return;
    }
    // The snippet stores' last saves are written by their writers; the loop
    // runs meanwhile. Past the deadline the stores' close waits for them.
    if (m_frame.SnippetWritesPending() && wxGetLocalTimeMillis() < m_writesDeadline) {
        m_destroyTimer.StartOnce(kLoopCheckMs);
        return;
    }
    if (!m_rescuesStarted) {
        m_rescuesStarted = true;
        if (StartRescues()) {
            m_writesDeadline = wxGetLocalTimeMillis() + kSnippetWritesWaitMs;
            m_destroyTimer.StartOnce(kLoopCheckMs);
            return;
        }
    }
    if (!m_rescues->empty() && m_userQuit && !TellRescues()) {
        Resume();
        return;
    }
    m_frame.Destroy();
}

bool MainFrame::Closing::StartRescues()
{
    bool started = false;
    for (MyTabFrameBase* tab : m_frame.m_tabs) {
        SnippetTabActions* snippets = tab->Snippets();
        if (snippets && snippets->RescueUnsavedChanges([rescues = m_rescues](bool safe, const wxString& text) {
                rescues->push_back({safe, text});
            }))
            started = true;
    }
    return started;
}

bool MainFrame::Closing::TellRescues()
{
    wxString text;
    bool allSafe = true;
    for (const Rescue& rescue : *m_rescues) {
        text << (text.empty() ? "" : "\n\n") << rescue.text;
        allSafe = allSafe && rescue.safe;
    }
    m_rescues->clear();
    int answer = wxOK;
    if (allSafe) {
        ShowMessageBox(text, AppDisplayName(), wxOK | wxICON_WARNING, &m_frame);
    } else {
        answer = ShowMessageBox(text + "\n\n" + _("Quit anyway? The snippet changes that could not be saved will be "
                                                 "lost."),
                                AppDisplayName(), wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING, &m_frame);
    }
    // A signal or the session's end while the box was open decides alone.
    return allSafe || answer == wxOK || !m_userQuit;
}

void MainFrame::Closing::Resume()
{
    m_closingDown = false;
    m_userQuit = false;
    m_rescuesStarted = false;
    m_loopEnder.Stop();
    platform::clipboard::RefuseReads(false);
    m_frame.m_capture->Resume();
    m_frame.m_optionsSaved = false;
    m_frame.ShowMainWindow();
}

void MainFrame::Closing::OnClose(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        CloseDown(!m_frame.ModalRunning());
        return;
    }
    // Not passed on: the frame is never closed by the toolkit itself.
    if (!m_frame.m_options.Live.MinimizeOnClose)
        m_frame.Quit(false);
    else if (!m_frame.ModalRunning())
        m_frame.HideMainWindow();
}

void MainFrame::Closing::OnIconize(wxIconizeEvent& event)
{
    event.Skip();
    // Minimizing sends the window to the tray.
    if (event.IsIconized() && m_frame.m_initialized && !m_frame.ModalRunning())
        m_frame.Hide();
}

bool MainFrame::PrepareForUpdate()
{
    const bool launched = m_updateLaunched && m_updateLaunched();
    if (!launched || !m_initialized || m_closing || Closer().IsClosingDown() || ModalRunning() || !IsEnabled() ||
        !IsListening() || wxWindow::GetCapture() || m_wizard)
        return false;

    m_closing = true;
    for (MyTabFrameBase* tab : m_tabs) {
        SnippetTabActions* snippets = tab->Snippets();
        if (!snippets)
            continue;
        SNDataProvider* store = snippets->GetProvider();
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
    CallAfter([this] { Closer().CloseDown(!ModalRunning()); });
    return true;
}
