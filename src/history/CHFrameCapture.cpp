// The history tab's capture entry and the upkeep of its history: storage
// limit, image expiry, vacuum and the daily check.

#include "history/CHFrame.h"

#include "core/ClipboardAccess.h"
#include "core/DuplicateList.h"
#include "core/FormatFilter.h"
#include "core/LiveOptions.h"
#include "core/MyDataProvider.h"
#include "history/CHTreeCtrl.h"
#include "kit/FluentSearchBox.h"

#include <wx/config.h>
#include <wx/log.h>
#include <wx/sound.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

namespace {

// Notes the error records written while it exists and passes them on.
class ErrorRecordWatch : public wxLog
{
public:
    ErrorRecordWatch() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorRecordWatch() override { wxLog::SetActiveTarget(m_previous); }
    wxString firstError;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (level <= wxLOG_Error && firstError.empty())
            firstError = msg;
        if (m_previous)
            m_previous->LogRecord(level, msg, info);
    }

private:
    wxLog* m_previous;
};

} // namespace

void CHFrame::ArmSmartCapture(std::uint32_t tick)
{
    m_smartCapture.Arm(tick);
}

void CHFrame::CatchClipboardData()
{
    if (!IsDatabaseOpen())
        return;
    const LiveOptions& live = GetLiveOptions();
    const bool smart = m_smartCapture.Take(m_tick());
    if (!CaptureAllowed(smart, live.MonitorClipBoard))
        return;

    if (live.CatchSleep > 0)
        wxMilliSleep(unsigned(live.CatchSleep));

    g_currentFormatFilter = m_userFilter.get();
    MCContentData clip;
    {
        MyClipboardBase clipboard(this);
        clip.ReadFromClipboard(clipboard);
    }
    if (clip.IsEmpty())
        return;

    if (m_sound && !initialCapture) {
        // Without a sound device this fails; that is no error to show.
        wxLogNull quiet;
        m_sound->Play(wxSOUND_ASYNC);
    }

    const bool testDuplicates = TestForDuplicates(smart, SkipDuplicateTestOnce);
    SkipDuplicateTestOnce = false;
    wxString writeError;
    int32_t id = -1;
    {
        ErrorRecordWatch watch;
        id = m_provider->AddNewLogEntry(clip, m_duplicates.get(), testDuplicates);
        writeError = watch.firstError;
    }
    if (id == -1) {
        if (!writeError.empty())
            ReportWriteFailure(writeError);
        return;
    }

    quickPasteId = id;
    quickPasteStep = 1;
    AddNewClipToList(id);

    if (smart)
        smartCaptureClipId = id;
    // The star menu that follows a Smart Capture comes with the tab's menus.
    smartCaptureClipId = 0;
}

void CHFrame::AddNewClipToList(int32_t id)
{
    wxWindowUpdateLocker freeze(this);
    const wxTreeItemId newest = m_tree->GetNewestItem();
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    const bool follow = SelectionFollowsNewClip(GetLiveOptions().AlwaysMoveFocusToNewCatchedClip,
                                                newest.IsOk() && focused.IsOk() && focused == newest);

    // Rows come newest first and are put at the oldest end; inverted, the
    // one new row lands at the newest end.
    m_tree->newestAtTop = !m_tree->newestAtTop;
    m_provider->FillTreeWithFewItem(*m_tree, CurrentFilter(), id - 1, true, 1);
    m_tree->newestAtTop = !m_tree->newestAtTop;

    m_tree->ChangeNumberIcon();

    if (RowLimit() != 0 && uint64_t(m_tree->GetRowCount()) > RowLimit()) {
        const wxTreeItemId oldest = m_tree->GetOldestItem();
        if (oldest.IsOk())
            m_tree->Delete(oldest);
    }

    if (follow)
        m_tree->SelectNewestItem();
}

void CHFrame::ApplyStorageLimits()
{
    DeleteExpiredImages();
    if (m_options.storedItemsLimit != 0) {
        const int stored = m_provider->GetCountClipInDatabase(std::make_shared<FilterHelper>());
        const int64_t over = ClipsOverStorageLimit(stored, m_options.storedItemsLimit);
        if (over > 0)
            m_provider->DeleteNOldRecord(int(over));
    }
    StartVacuumTimer();
}

std::vector<int32_t> CHFrame::DeleteExpiredImages()
{
    wxConfigBase* config = wxConfigBase::Get();
    const int days = config ? GetImageRetentionDays(*config, ConfigPath) : 0;
    if (days <= 0 || !m_provider)
        return {};
    return m_provider->DeleteExpiredImages(days);
}

void CHFrame::StartVacuumTimer()
{
    if (m_vacuumTimer || !m_provider || !m_provider->IsVacuumNeeded())
        return;
    m_vacuumTimer = new wxTimer(this, ID_TIMER_VACUUM);
    m_vacuumTimer->StartOnce(kVacuumDelayMs);
}

void CHFrame::OnTimerVacuum(wxTimerEvent&)
{
    RunVacuumCheck();
}

void CHFrame::RunVacuumCheck()
{
    if (m_provider && m_provider->IsVacuumNeeded())
        m_provider->VacuumDB();
    delete m_vacuumTimer;
    m_vacuumTimer = nullptr;
}

void CHFrame::OnTimerDaily(wxTimerEvent&)
{
    RunDailyUpkeep();
}

void CHFrame::RunDailyUpkeep()
{
    if (!IsDatabaseOpen())
        return;
    const std::vector<int32_t> deleted = DeleteExpiredImages();
    StartVacuumTimer();
    if (deleted.empty())
        return;
    for (int32_t id : deleted) {
        if (m_duplicates)
            m_duplicates->OnClipDeleted(id, m_provider.get());
        auto it = m_editWindows.find(id);
        if (it != m_editWindows.end()) {
            it->second->Destroy();
            m_editWindows.erase(it);
        }
    }
    m_searchApp->SetChoices(m_provider->GetApplicationNames());
    // The same view again, without the deleted rows.
    ReloadList(nullptr);
}
