/*
 * Decides when a background update check runs, what becomes of its result and when the update
 * dialog may open. A timer starts a job into m_running; polling later turns a finished one into
 * m_offer if its version is newer; the dialog takes that offer and may return a download to apply.
 * A check or dialog starts only while m_dialogOpen, m_running and m_launched are all clear. The
 * config carries the times and the skipped version from one run to the next.
 */
#include "core/updates/UpdateClient.h"


#include <wx/config.h>

namespace AppUpdate {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kTenDays = 864000;
const char* const kLastCheck = "/updates/LastCheck";
const char* const kLastAttempt = "/updates/LastAttempt";
const char* const kLastOffered = "/updates/LastOffered";
const char* const kSkippedVersion = "/updates/SkippedVersion";

// Zero means "never" and is not recent. Neither is a time after `now`, so a clock set back cannot
// hold up checks. With a span of 86400, 86399 seconds ago is within it and 86400 is not.
bool Within(std::int64_t now, std::int64_t then, std::int64_t span)
{
    return then > 0 && now - then >= 0 && now - then < span;
}

} // namespace

std::int64_t ReadUpdateTimestamp(wxConfigBase& config, const wxString& key)
{
    long long value = 0;
    // Text that is not wholly a number reads as 0, the same as never.
    return config.Read(key, "0").ToLongLong(&value, 10) ? std::int64_t(value) : 0;
}

void WriteUpdateTimestamp(wxConfigBase& config, const wxString& key, std::int64_t now)
{
    config.Write(key, wxString::Format("%lld", static_cast<long long>(now)));
    config.Flush();
}

void WriteCheckForUpdatesOption(wxConfigBase& config, bool on)
{
    config.Write("/updates/CCheckForUpdates", on);
    config.Flush();
}

bool StartupCheckDue(std::int64_t now, std::int64_t lastCheck, std::int64_t lastAttempt)
{
    // A good check 11 days ago and a failed attempt 2 hours ago give false: the attempt alone
    // holds it back for a day.
    return !Within(now, lastCheck, kTenDays) && !Within(now, lastAttempt, kDay);
}

bool DailyCheckDue(std::int64_t now, std::int64_t lastAttempt)
{
    return !Within(now, lastAttempt, kDay);
}

bool OfferMayShow(const wxString& version, const wxString& skipped, std::int64_t now, std::int64_t lastOffered)
{
    return version != skipped && !Within(now, lastOffered, kDay);
}

UpdateClient::UpdateClient(Host& host, wxConfigBase& config, JobStarter startJob, const Clock& clock)
    : m_host(host), m_config(config), m_startJob(std::move(startJob)), m_clock(clock)
{
}

UpdateClient::~UpdateClient()
{
    // Only raises the flag; the job is not waited for.
    if (m_running)
        m_running->cancel = true;
}

bool UpdateClient::OptionOn() const
{
    return m_config.ReadBool("/updates/CCheckForUpdates", true);
}

void UpdateClient::OnStartupTimer()
{
    if (OptionOn() && StartupCheckDue(m_clock.WallSeconds(), ReadUpdateTimestamp(m_config, kLastCheck),
                                      ReadUpdateTimestamp(m_config, kLastAttempt)))
        StartBackgroundCheck();
}

void UpdateClient::OnDailyTimer()
{
    if (OptionOn() && DailyCheckDue(m_clock.WallSeconds(), ReadUpdateTimestamp(m_config, kLastAttempt)))
        StartBackgroundCheck();
}

void UpdateClient::StartBackgroundCheck()
{
    if (m_dialogOpen || m_running || m_launched)
        return;
    m_running = m_startJob(false, FeedInfo());
    // Stamped at the start, so a check that fails still uses up the day's attempt.
    WriteUpdateTimestamp(m_config, kLastAttempt, m_clock.WallSeconds());
    m_host.StartPolling();
}

void UpdateClient::OnPoll()
{
    if (!m_running) {
        m_host.StopPolling();
        return;
    }
    if (!m_running->done)
        return;
    // Taken out of m_running first, so every return below leaves the client free for a new check.
    const JobPtr job = std::move(m_running);
    m_running.reset();
    m_host.StopPolling();
    // The option may have been switched off while the job ran; its result and any earlier offer
    // are then dropped.
    if (!OptionOn()) {
        m_offer.reset();
        return;
    }
    if (!job->result)
        return; // silent; an earlier offer stays
    WriteUpdateTimestamp(m_config, kLastCheck, m_clock.WallSeconds());
    if (!IsNewerVersion(job->feed.version, GetCurrentVersion())) {
        m_offer.reset();
        return;
    }
    m_offer = job;
    // The offer is kept even when it may not be shown now; OpenOfferedUpdate asks again.
    if (IsOfferAllowed())
        m_host.ShowNotification(job->feed.version);
}

bool UpdateClient::IsOfferAllowed() const
{
    return OptionOn() && m_offer &&
           OfferMayShow(m_offer->feed.version, m_config.Read(kSkippedVersion, wxString()), m_clock.WallSeconds(),
                        ReadUpdateTimestamp(m_config, kLastOffered));
}

bool UpdateClient::OpenOfferedUpdate()
{
    if (m_dialogOpen || m_running || m_launched || !IsOfferAllowed() || !m_host.IsIdle())
        return false;
    // Moved to a local because RunDialog resets m_offer before it uses its argument.
    const JobPtr offer = std::move(m_offer);
    m_offer.reset();
    RunDialog(offer);
    return true;
}

void UpdateClient::CheckNow()
{
    // A manual check asks neither the option, the skipped version nor the daily limits.
    if (m_dialogOpen || m_running || m_launched || !m_host.IsIdle())
        return;
    RunDialog(nullptr);
}

void UpdateClient::RunDialog(const JobPtr& offer)
{
    // Set before the modal dialog, so that timer events arriving while it is open start nothing.
    m_dialogOpen = true;
    m_offer.reset();
    m_host.RemoveNotification();
    const DialogOutcome outcome = m_host.RunDialog(offer);
    if (outcome.offered)
        WriteUpdateTimestamp(m_config, kLastOffered, m_clock.WallSeconds());
    m_dialogOpen = false;
    if (outcome.download && outcome.download->done && outcome.download->result) {
        // On success m_launched blocks checks and dialogs until LaunchEnded is called.
        if (m_host.ApplyUpdate(outcome.download))
            m_launched = true;
        else
            m_host.ReportApplyFailure();
    }
}

void UpdateClient::Stop()
{
    m_host.StopPolling();
    m_host.RemoveNotification();
    if (m_running)
        m_running->cancel = true;
    // A job still working is let go here, so its result is never picked up.
    m_running.reset();
    m_offer.reset();
}

} // namespace AppUpdate
