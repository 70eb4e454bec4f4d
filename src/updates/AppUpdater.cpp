/*
 * Joins the core UpdateClient to the GUI: the client decides, and AppUpdater, as its Host, shows
 * the offer, runs the dialog and starts the package. One timer drives the client's polling, the
 * other watches a started update script and any failure still to be shown. A finished download
 * comes back from the dialog as the outcome's job, and ApplyUpdate launches it and records its
 * path in the config. When the script ends, or at a later start, CleanupPendingPackage reads that
 * record and reports a failed update once the program is idle.
 */
#include "updates/AppUpdater.h"

#include "core/shell/ProgramLinks.h"
#include "core/program/ShellPaths.h"
#include "core/updates/PortablePackage.h"
#include "core/updates/UpdateLauncher.h"
#include "core/program/StartStatistics.h"
#include "kit/MessageBox.h"
#include "platform/DesktopNotifications.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "updates/UpdateDialog.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/log.h>


namespace {

constexpr int kPollMs = 200;
constexpr int kWatchMs = 200;
// Both timers send their events to the same handler, so the ids must differ for each Bind to get
// its own ticks.
constexpr int kPollTimerId = 1;
constexpr int kWatchTimerId = 2;
// Written by ApplyUpdate and read by CleanupPendingPackage, possibly in a later run of the
// program.
const char* const kPendingKey = "/updates/PendingPackage";
constexpr int kNotificationMs = 10000;

} // namespace

// Without a job starter in the links it builds one over its own JobRunner. That has to happen
// before the client is created, because the client receives the starter in its constructor.
AppUpdater::AppUpdater(Links links) : m_links(std::move(links)), m_poll(this, kPollTimerId), m_watch(this, kWatchTimerId)
{
    if (!m_links.startJob) {
        m_settings = AppUpdate::DefaultJobSettings(m_links.language, m_links.portable);
        m_jobs = std::make_unique<AppUpdate::JobRunner>();
        // Read at each start, so a connection set later applies to the next job.
        m_links.startJob = [this](bool download, const AppUpdate::FeedInfo& feed) {
            return m_jobs->Start(download, feed, m_settings);
        };
    }
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_client->OnPoll(); }, kPollTimerId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnWatch(); }, kWatchTimerId);
    // Host is a private base, so the conversion is made here, inside the class; std::make_unique
    // could not do it from outside.
    AppUpdate::UpdateClient::Host& host = *this;
    m_client = std::make_unique<AppUpdate::UpdateClient>(host, *wxConfigBase::Get(), m_links.startJob,
                                                         *m_links.clock);
    // An update cut short (the script killed, the machine off) is settled
    // before anything else: rolled back, or cleaned up when it was complete.
    if (m_links.portable)
        for (const std::string& note : AppUpdate::RecoverPortableUpdates(
                 AppUpdate::UpdateTargetFolder(g_programFolder.utf8_string())))
            wxLogMessage("[Updater] portable: %s", wxString::FromUTF8(note));
    // While the script still decides whether this copy stays, its package
    // and its outcome are not this start's to settle.
    if (!AppUpdate::StartedByUpdate())
        CleanupPendingPackage();
}

AppUpdater::~AppUpdater()
{
    // A running script is left alone: it waits for this process to end.
    m_watch.Stop();
    // The poll handler dereferences m_client, so the timer stops before the client goes. The
    // client goes before m_jobs, which the default job starter uses.
    m_poll.Stop();
    RemoveNotification();
    m_client.reset();
    m_jobs.reset();
}

wxString AppUpdater::NotificationTitle()
{
    return _("Kestrivon updates");
}

wxString AppUpdater::NotificationText(const wxString& version)
{
    return wxString::Format(_("Kestrivon %s is available. Click here to update."), version);
}

wxString AppUpdater::UpdatesFolder() const
{
    // The name is appended directly, so both folder variables must end in a separator: "/opt/app/"
    // gives "/opt/app/Updates/".
    return (m_links.portable ? g_programFolder : g_dataFolder) + "Updates/";
}

wxString AppUpdater::StartFailureText()
{
    return _("Could not start the update. Kestrivon will keep running.");
}

wxString AppUpdater::ApplyFailureText(const wxString& logPath, const wxString& error)
{
    return _("Could not apply the portable update. See the log for details:") + "\n" + logPath + "\n\n" + error;
}

// Returns false with no state changed when the job does not qualify or the launch fails. After
// true, the pid, channel and job are held until OnWatch sees the script end.
bool AppUpdater::ApplyUpdate(const AppUpdate::JobPtr& download)
{
    // Only a portable copy downloads, and its package was checked and
    // staged by the download; an installer has no place on this system.
    if (!download || !download->settings.portable || download->stageRoot.empty() || download->packagePath.empty())
        return false;
    AppUpdate::LaunchRequest request;
    request.package = download->packagePath.utf8_string();
    request.targetFolder = download->settings.targetFolder;
    request.executableName = download->settings.executableName;
    request.transaction = download->stageRoot;
    AppUpdate::LaunchedUpdate launched;
    std::string error;
    if (!AppUpdate::LaunchPortableUpdate(request, launched, error)) {
        wxLogMessage("[Updater] %s", wxString::FromUTF8(error));
        return false;
    }
    download->launched = true;
    m_launchedJob = download;
    m_launchedPid = launched.pid;
    m_channel.Reset(launched.channel);
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(kPendingKey, download->packagePath);
    // Flushed at once: this process is expected to close for the update, and the next start needs
    // the record to settle the outcome.
    config->Flush();
    m_watch.Start(kWatchMs);
    return true;
}

void AppUpdater::ReportApplyFailure()
{
    ShowMessageBox(StartFailureText(), NotificationTitle(), wxOK | wxICON_ERROR, m_links.frame);
}

// One tick takes the script's request, then its end, then a waiting failure. In that order a
// failure found by the cleanup can be shown in the same tick if the program is idle.
void AppUpdater::OnWatch()
{
    if (m_channel.PollRequest()) {
        // The only way in for this request: the socket of the script this
        // program started.
        const bool accepted = m_links.prepareForUpdate && m_links.prepareForUpdate();
        if (accepted)
            m_client->Stop();
        // A missing prepareForUpdate counts as a refusal. The script gets an answer either way,
        // and on acceptance the client is stopped first.
        m_channel.Answer(accepted);
    }
    if (m_launchedPid > 0 && AppUpdate::ProcessEnded(m_launchedPid)) {
        // Back to -1 first, so this block runs once per launch and UpdateLaunched() is already
        // false when the client hears of the end.
        m_launchedPid = -1;
        m_channel.Close();
        m_launchedJob.reset();
        m_client->LaunchEnded();
        CleanupPendingPackage();
    }
    if (!m_failure.empty() && IsIdle()) {
        ShowApplyFailure();
    }
    // A failure found while the program is busy keeps the timer running, and each tick tries again
    // until IsIdle() allows the box.
    if (m_launchedPid <= 0 && m_failure.empty())
        m_watch.Stop();
}

void AppUpdater::CleanupPendingPackage()
{
    // Read before the core cleanup runs, so the log's name comes from the record as it stood:
    // "a.zip" gives "a.zip.log".
    const wxString path = wxConfigBase::Get()->Read(kPendingKey, wxString());
    if (const auto failure = AppUpdate::CleanupPendingPackage(*wxConfigBase::Get(), UpdatesFolder())) {
        m_failure = *failure;
        m_failureLog = path + ".log";
        if (!m_watch.IsRunning())
            m_watch.Start(kWatchMs);
    }
}

void AppUpdater::ShowApplyFailure()
{
    // Emptied before the box opens: timer events still arrive while it is modal, and OnWatch would
    // otherwise open a second one.
    const wxString error = std::exchange(m_failure, wxString());
    ShowMessageBox(ApplyFailureText(m_failureLog, error), NotificationTitle(), wxOK | wxICON_ERROR, m_links.frame);
}

bool AppUpdater::OnBalloonClick()
{
    // The tray icon can show other balloons too; false tells the caller that this click was not
    // for the offer.
    if (!m_balloonViaTray)
        return false;
    RemoveNotification();
    OpenOfferedUpdate();
    return true;
}

bool AppUpdater::IsIdle()
{
    // Without a callback the program counts as idle.
    return m_links.isIdle ? m_links.isIdle() : true;
}

void AppUpdater::StartPolling()
{
    m_poll.Start(kPollMs);
}

void AppUpdater::StopPolling()
{
    m_poll.Stop();
}

// Replaces any earlier offer. The tray balloon is tried first; the desktop service is used when
// that callback is absent or returns false.
void AppUpdater::ShowNotification(const wxString& version)
{
    RemoveNotification();
    const wxString title = NotificationTitle();
    const wxString text = NotificationText(version);
    if (m_links.showTrayBalloon && m_links.showTrayBalloon(title, text)) {
        m_balloonViaTray = true;
        return;
    }
    // Created on first need and reused, so the handlers are set once.
    if (!m_notifications) {
        const wxString app = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon");
        m_notifications = std::make_unique<platform::DesktopNotifications>(app.utf8_string());
        platform::DesktopNotifications::Handlers handlers;
        // Out of the service's callback before a modal dialog opens.
        handlers.clicked = [this](std::uint32_t) { CallAfter(&AppUpdater::OnOwnNotificationClick); };
        handlers.closed = [this](std::uint32_t, platform::DesktopNotifications::CloseReason) { m_ownShown = false; };
        m_notifications->SetHandlers(std::move(handlers));
    }
    // Set before Show, so that a callback reporting id 0, even during the call, is not
    // overwritten.
    m_ownShown = true;
    m_notifications->Show(title.utf8_string(), text.utf8_string(), kNotificationMs, [this](std::uint32_t id) {
        if (id == 0)
            m_ownShown = false; // no service took it: nothing else happens
    });
}

void AppUpdater::OnOwnNotificationClick()
{
    RemoveNotification();
    OpenOfferedUpdate();
}

// Withdraws whichever form is showing. With neither showing it only resets the flags, so callers
// need not check first.
void AppUpdater::RemoveNotification()
{
    if (m_balloonViaTray && m_links.clearTrayBalloon)
        m_links.clearTrayBalloon();
    m_balloonViaTray = false;
    if (m_ownShown && m_notifications)
        m_notifications->CloseLast();
    m_ownShown = false;
}

AppUpdate::UpdateClient::DialogOutcome AppUpdater::RunDialog(const AppUpdate::JobPtr& offer)
{
    return m_links.runDialog ? m_links.runDialog(offer) : RunModalDialog(offer);
}

// Brings the frame up for the dialog, then puts back its hidden or iconized state and the window
// that was in front.
AppUpdate::UpdateClient::DialogOutcome AppUpdater::RunModalDialog(const AppUpdate::JobPtr& offer)
{
    wxFrame* frame = m_links.frame;
    // Noted before the frame is shown and raised, which may change the foreground window.
    const platform::WindowId foreground = platform::ForegroundWindow();
    const bool wasShown = frame && frame->IsShown();
    const bool wasIconized = frame && frame->IsIconized();
    if (m_links.hidePreview)
        m_links.hidePreview();
    if (frame) {
        frame->Show();
        if (wasIconized)
            frame->Iconize(false);
        frame->Raise();
    }

    // Declared outside the block: the dialog is destroyed before the frame is hidden again, while
    // the outcome keeps its job.
    AppUpdate::UpdateClient::DialogOutcome outcome;
    {
        UpdateDialog::Options options;
        options.startJob = m_links.startJob;
        options.portable = m_links.portable;
        options.clock = m_links.clock;
        options.openDownloadPage = [] {
            const wxString page = wxString(kProductSite) + "/download/";
            if (!programlinks::OpenProgramLink(page))
                wxLogMessage("Could not open %s", page);
        };
        UpdateDialog dialog(frame, offer, std::move(options));
        const int code = dialog.ShowModal();
        outcome.offered = dialog.Offered();
        // The dialog ends with wxID_OK only after a successful download; after Later, Skip or a
        // visit to the download page no job is passed on.
        if (code == wxID_OK)
            outcome.download = dialog.Job();
    }

    if (frame && !wasShown)
        frame->Hide();
    else if (frame && wasIconized)
        frame->Iconize(true);
    const platform::WindowId own = frame ? platform::WindowIdOfNativeHandle(frame->GetHandle()) : 0;
    // Activates the earlier window only if it belongs to another top-level window and still
    // exists, since it may have closed while the dialog was open.
    if (foreground && platform::TopLevelWindow(foreground) != platform::TopLevelWindow(own) &&
        platform::IsWindow(foreground))
        platform::ActivateWindow(foreground);
    return outcome;
}
