#pragma once

// The update client's decisions, without a window: when a background check
// starts, what becomes of its result, when an offer may be shown, and when
// the update dialog may open. The GUI side (notifications, the dialog, the
// poll timer) is reached through Host; the clock and the jobs are injected.

#include "core/util/Clock.h"
#include "core/updates/UpdateJob.h"

#include <cstdint>
#include <functional>

class wxConfigBase;

namespace AppUpdate {

// Times in "/updates/..." are seconds since 1970 written as decimal text.
std::int64_t ReadUpdateTimestamp(wxConfigBase& config, const wxString& key);
void WriteUpdateTimestamp(wxConfigBase& config, const wxString& key, std::int64_t now);
// "/updates/CCheckForUpdates", flushed at once.
void WriteCheckForUpdatesOption(wxConfigBase& config, bool on);

// The schedule's rules. A time in the future counts as not recent.
bool StartupCheckDue(std::int64_t now, std::int64_t lastCheck, std::int64_t lastAttempt);
bool DailyCheckDue(std::int64_t now, std::int64_t lastAttempt);
// At most once a day and never for the skipped version.
bool OfferMayShow(const wxString& version, const wxString& skipped, std::int64_t now, std::int64_t lastOffered);

class UpdateClient
{
public:
    struct DialogOutcome
    {
        bool offered = false; // the dialog showed a newer version
        JobPtr download;      // a finished, verified download; else null
    };

    class Host
    {
    public:
        virtual ~Host() = default;
        virtual bool IsIdle() = 0;
        virtual void StartPolling() = 0;
        virtual void StopPolling() = 0;
        virtual void ShowNotification(const wxString& version) = 0;
        virtual void RemoveNotification() = 0;
        // Runs the modal update dialog on the offered check, or with none
        // (it then checks by itself).
        virtual DialogOutcome RunDialog(const JobPtr& offer) = 0;
        // Starts a finished, verified download; false when it could not.
        virtual bool ApplyUpdate(const JobPtr& download) = 0;
        // Tells the user that the update could not be started.
        virtual void ReportApplyFailure() = 0;
    };

    // `clock` outlives the client.
    UpdateClient(Host& host, wxConfigBase& config, JobStarter startJob, const Clock& clock);
    ~UpdateClient();

    void OnStartupTimer();
    void OnDailyTimer();
    // The poll timer: picks up a finished background check.
    void OnPoll();
    // Opens the dialog on the offer; false when it did not.
    bool OpenOfferedUpdate();
    // The menu's manual check.
    void CheckNow();
    // Stops the background check and drops the offer.
    void Stop();

    bool IsOfferAllowed() const;
    bool DialogOpen() const { return m_dialogOpen; }
    // An update process was started and has not ended yet: no check and
    // no dialog meanwhile.
    bool Launched() const { return m_launched; }
    void LaunchEnded() { m_launched = false; }
    bool CheckRunning() const { return m_running != nullptr; }
    const JobPtr& Offer() const { return m_offer; }

private:
    void StartBackgroundCheck();
    void RunDialog(const JobPtr& offer);
    bool OptionOn() const;

    Host& m_host;
    wxConfigBase& m_config;
    JobStarter m_startJob;
    const Clock& m_clock;
    JobPtr m_running;
    JobPtr m_offer;
    bool m_dialogOpen = false;
    bool m_launched = false;
};

} // namespace AppUpdate
