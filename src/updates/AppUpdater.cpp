#include "updates/AppUpdater.h"

#include "core/shell/ProgramLinks.h"
#include "core/shell/StartStatistics.h"
#include "platform/DesktopNotifications.h"
#include "platform/WindowControl.h"
#include "platform/WindowInfo.h"
#include "updates/UpdateDialog.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/log.h>

#include <ctime>

namespace {

constexpr int kPollMs = 200;
constexpr int kNotificationMs = 10000;

} // namespace

AppUpdater::AppUpdater(Links links) : m_links(std::move(links)), m_poll(this)
{
    if (!m_links.nowSeconds)
        m_links.nowSeconds = [] { return std::int64_t(std::time(nullptr)); };
    if (!m_links.startJob) {
        const AppUpdate::JobSettings settings = AppUpdate::DefaultJobSettings(m_links.language, m_links.portable);
        m_links.startJob = [settings](bool download, const AppUpdate::FeedInfo& feed) {
            return AppUpdate::StartJob(download, feed, settings);
        };
    }
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_client->OnPoll(); });
    AppUpdate::UpdateClient::Host& host = *this;
    m_client = std::make_unique<AppUpdate::UpdateClient>(host, *wxConfigBase::Get(), m_links.startJob,
                                                         m_links.nowSeconds);
}

AppUpdater::~AppUpdater()
{
    m_poll.Stop();
    RemoveNotification();
    m_client.reset();
}

wxString AppUpdater::NotificationTitle()
{
    return _("Kestrivon updates");
}

wxString AppUpdater::NotificationText(const wxString& version)
{
    return wxString::Format(_("Kestrivon %s is available. Click here to update."), version);
}

bool AppUpdater::OnBalloonClick()
{
    if (!m_balloonViaTray)
        return false;
    RemoveNotification();
    OpenOfferedUpdate();
    return true;
}

bool AppUpdater::IsIdle()
{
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

void AppUpdater::ShowNotification(const wxString& version)
{
    RemoveNotification();
    const wxString title = NotificationTitle();
    const wxString text = NotificationText(version);
    if (m_links.showTrayBalloon && m_links.showTrayBalloon(title, text)) {
        m_balloonViaTray = true;
        return;
    }
    if (!m_notifications) {
        const wxString app = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon");
        m_notifications = std::make_unique<platform::DesktopNotifications>(app.utf8_string());
        platform::DesktopNotifications::Handlers handlers;
        // Out of the service's callback before a modal dialog opens.
        handlers.clicked = [this](std::uint32_t) { CallAfter(&AppUpdater::OnOwnNotificationClick); };
        handlers.closed = [this](std::uint32_t, platform::DesktopNotifications::CloseReason) { m_ownShown = false; };
        m_notifications->SetHandlers(std::move(handlers));
    }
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

AppUpdate::UpdateClient::DialogOutcome AppUpdater::RunModalDialog(const AppUpdate::JobPtr& offer)
{
    wxFrame* frame = m_links.frame;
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
    if (m_links.setModalDialogShown)
        m_links.setModalDialogShown(true);

    AppUpdate::UpdateClient::DialogOutcome outcome;
    {
        UpdateDialog::Options options;
        options.startJob = m_links.startJob;
        options.portable = m_links.portable;
        options.nowSeconds = m_links.nowSeconds;
        options.openDownloadPage = [] {
            const wxString page = wxString(kProductSite) + "/download/";
            if (!programlinks::OpenProgramLink(page))
                wxLogMessage("Could not open %s", page);
        };
        UpdateDialog dialog(frame, offer, std::move(options));
        const int code = dialog.ShowModal();
        outcome.offered = dialog.Offered();
        if (code == wxID_OK)
            outcome.download = dialog.Job();
    }

    if (m_links.setModalDialogShown)
        m_links.setModalDialogShown(false);
    if (frame && !wasShown)
        frame->Hide();
    else if (frame && wasIconized)
        frame->Iconize(true);
    const platform::WindowId own = frame ? platform::WindowIdOfNativeHandle(frame->GetHandle()) : 0;
    if (foreground && platform::TopLevelWindow(foreground) != platform::TopLevelWindow(own) &&
        platform::IsWindow(foreground))
        platform::ActivateWindow(foreground);
    return outcome;
}
