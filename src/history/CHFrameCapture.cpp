// The history tab's side of the capture service (its store, the results it
// shows) and the upkeep of its history: storage limit, image expiry, vacuum
// and the daily check.

#include "history/CHFrame.h"

#include "core/history/DuplicateList.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/capture/HistoryClipStore.h"
#include "core/history/LostClips.h"
#include "core/program/ConfigFile.h"
#include "core/program/ShellPaths.h"
#include "history/ApplicationChoices.h"
#include "history/CHTreeCtrl.h"
#include "history/HistorySearchRow.h"
#include "kit/NoticeBar.h"
#include "platform/EventSound.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wupdlock.h>

#include <utility>

namespace {

// Where the clips of a history go while it waits for the password it was
// just given: nowhere yet. Every clip is "busy", so the capture keeps it,
// in order, until the store of the opened history takes over.
class HeldClipStore : public capture::ClipStore
{
public:
    capture::StoreAnswer Add(const MCContentData&, bool) override
    {
        capture::StoreAnswer held;
        held.status = capture::StoreAnswer::Busy;
        return held;
    }
    capture::RemoveAnswer Remove(std::int32_t) override { return capture::RemoveAnswer::Busy; }
};

} // namespace

capture::CaptureService& CHFrame::JoinCapture()
{
    // At first use: by then the tab has the host whose service it joins.
    if (!m_captureService) {
        m_captureService = Host().Capture();
        m_captureService->Join(*this);
    }
    return *m_captureService;
}

void CHFrame::AttachCaptureStore()
{
    Capture().SetFilter(m_userFilter.get());
    if (IsDatabaseOpen() && m_provider && m_duplicates) {
        m_awaitingNewPasswordFor.clear();
        // Told again by the store if the file is still held elsewhere.
        EndBusyNotice();
        // Every clip away from this thread: a commit syncs the disk.
        m_captureService->OpenStore(*this,
                                    std::make_unique<capture::HistoryClipStore>(*m_provider, *m_duplicates, 0),
                                    GetDatabasePath().utf8_string());
    } else {
        m_captureService->CloseStore(*this);
    }
}

void CHFrame::HoldCapturesWhileLocked()
{
    if (m_awaitingNewPasswordFor.empty() || m_awaitingNewPasswordFor != GetDatabasePath()) {
        m_awaitingNewPasswordFor.clear();
        return;
    }
    ShowBusyNotice(_("The history is locked until you enter its new password. Clips you copy meanwhile are kept in "
                     "memory and saved when you unlock it."));
    OpenHeldClipStore();
}

void CHFrame::OpenHeldClipStore()
{
    JoinCapture().OpenStore(*this, std::make_unique<HeldClipStore>(), GetDatabasePath().utf8_string());
}

void CHFrame::CloseForNewPassword()
{
    // The store's writer ends first: a clip it still has either went in
    // already or comes back to be kept, so nothing lands in the file after
    // its copy was taken.
    JoinCapture().OpenStore(*this, std::make_unique<HeldClipStore>(), GetDatabasePath().utf8_string());
    MyTabFrameBase::CloseForNewPassword();
}

void CHFrame::ReopenAfterFailedNewPassword(const wxString& oldKey)
{
    MyTabFrameBase::ReopenAfterFailedNewPassword(oldKey);
    AttachCaptureStore();
}

void CHFrame::ReloadAfterNewPassword()
{
    m_awaitingNewPasswordFor = GetDatabasePath();
    LoadDatabase(wxString());
}

void CHFrame::LockDatabase()
{
    MyTabFrameBase::LockDatabase();
    // A notice that promised to keep new clips no longer holds.
    if (IsDatabaseOpen() || m_busyNotice.empty())
        return;
    const std::size_t kept = Capture().KeptForBusyDatabase();
    if (kept == 0) {
        EndBusyNotice();
        return;
    }
    ShowBusyNotice(wxString::Format(
        wxPLURAL("The history is locked: clips copied now are not kept. The clip copied before the lock is saved "
                 "when you unlock it.",
                 "The history is locked: clips copied now are not kept. The %zu clips copied before the lock are "
                 "saved when you unlock it.",
                 kept),
        kept));
}

HeldClips CHFrame::ClipsHeldInMemory()
{
    HeldClips held;
    held.changes = m_provider && m_provider->ChangesWaitForFile() ? m_provider->HeldChangeCount() : 0;
    held.history = GetTabTitle();
    if (!m_captureService)
        return held;
    held.count = Capture().KeptForBusyDatabase();
    held.why = !m_awaitingNewPasswordFor.empty()  ? HeldFor::NewPassword
               : !IsDatabaseOpen()                ? HeldFor::Lock
               : Capture().KeptForReadOnlyFile() ? HeldFor::ReadOnlyFolder
                                                  : HeldFor::OtherProgram;
    return held;
}

wxString CHFrame::ReadOnlyNoticeText()
{
    return _("The history database cannot be written to: its folder is read-only. New clips are kept and saved as "
             "soon as it can be written again.");
}

void CHFrame::ShowBusyNotice(const wxString& text)
{
    // A write failure says more and stays.
    if (!m_writeFailureNotice.empty())
        return;
    m_busyNoticeBase = text;
    m_busyNotice = text;
    const wxString changes = HeldChangesText();
    if (!changes.empty())
        m_busyNotice << " " << changes;
    const wxString lost = LostClipsText();
    if (!lost.empty())
        m_busyNotice << " " << lost;
    m_notice->ShowMessage(m_busyNotice, lost.empty() ? wxICON_INFORMATION : wxICON_WARNING);
    Layout();
}

wxString CHFrame::LostClipsText()
{
    return LostClipsNotice(m_lostDropped, m_lostNotRead,
                           m_captureService ? Capture().KeptBytesLimit() : capture::ClipCapture::kKeptBytesLimit);
}

void CHFrame::TellNotKept(const capture::Result& result)
{
    const bool nothingLeft = result.outcome == capture::Outcome::Empty;
    wxString text;
    if (!result.leftOutForSize.empty())
        text = TooLargeNotice(result.leftOutForSize, nothingLeft, Host().Live().optFilterOutBigClips);
    else if (result.textOverLimit)
        text = TextTooLargeNotice(Host().Live().FilterOutBigTextClips, result.textOverLimitSize);
    if (result.ownerStoppedAnswering) {
        if (text.empty())
            text = NoAnswerNotice(nothingLeft);
        else if (!nothingLeft)
            text << " " << NoAnswerNotice(false);
    }
    const bool lostNow = result.dropped > 0 || result.notRead > 0;
    // Not the clipboard read again as the history opens (after an unlock:
    // the last clip held).
    const bool newClipRead = result.read && !result.initial;
    if (lostNow) {
        // Every loss in the program's output, the window's count since the
        // last clip read.
        wxLogMessage("%s", LostClipsNotice(result.dropped, result.notRead, Capture().KeptBytesLimit()));
        m_lostDropped += result.dropped;
        m_lostNotRead += result.notRead;
    } else if (newClipRead && m_busyNotice.empty()) {
        m_lostDropped = 0;
        m_lostNotRead = 0;
    }
    if (text.empty() && !lostNow) {
        if (newClipRead && !m_notKeptNotice.empty() && m_lostDropped == 0 && m_lostNotRead == 0) {
            if (m_notice->GetMessage() == m_notKeptNotice && m_busyNotice.empty() && m_writeFailureNotice.empty())
                m_notice->Dismiss();
            m_notKeptNotice.clear();
            Host().SetTabNotice(this, wxString());
            Layout();
        }
        return;
    }
    // Also in the program's output: a clip was lost.
    if (!text.empty())
        wxLogMessage("%s", text);
    const wxString lost = LostClipsText();
    m_notKeptNotice = text.empty() ? lost : lost.empty() ? text : text + " " + lost;
    // Seen from any tab when the window next shows.
    Host().SetTabNotice(this, m_notKeptNotice);
    if (!m_busyNotice.empty()) {
        if (lostNow)
            ShowBusyNotice(m_busyNoticeBase);
        return;
    }
    if (!m_writeFailureNotice.empty()) {
        if (lostNow) {
            m_notice->ShowMessage(m_writeFailureNotice + " " + lost, wxICON_WARNING);
            Layout();
        }
        return;
    }
    m_notice->ShowMessage(m_notKeptNotice, wxICON_WARNING);
    Layout();
}

void CHFrame::FinishCapture()
{
    if (!m_captureService)
        return;
    const bool awaiting = !m_awaitingNewPasswordFor.empty();
    const bool readOnly = !awaiting && Capture().KeptForReadOnlyFile();
    const std::size_t lost = m_captureService->Leave(*this);
    m_captureService.reset();
    if (lost == 0)
        return;
    const wxString text =
        readOnly ? wxString::Format(wxPLURAL("%zu copied clip could not be saved: the folder of the history database "
                                             "was read-only.",
                                             "%zu copied clips could not be saved: the folder of the history "
                                             "database was read-only.",
                                             lost),
                                    lost)
        : awaiting ? wxString::Format(wxPLURAL("%zu copied clip was not saved: the history was not unlocked with its "
                                               "new password.",
                                               "%zu copied clips were not saved: the history was not unlocked with "
                                               "its new password.",
                                               lost),
                                      lost)
                   : wxString::Format(wxPLURAL("%zu copied clip could not be saved: another program was using the "
                                               "history database.",
                                               "%zu copied clips could not be saved: another program was using the "
                                               "history database.",
                                               lost),
                                      lost);
    // The user chose to quit without them, when asked.
    if (m_heldClipsLetGo) {
        wxLogMessage("%s", text);
        return;
    }
    // Nobody sees this tab any more: the next opening of the history tells
    // the loss, and the end of the program does (an error of the log).
    LostClips counts;
    (awaiting ? counts.awaitingPassword : readOnly ? counts.readOnly : counts.busy) = long(lost);
    if (wxConfigBase* config = wxConfigBase::Get(false))
        KeepLostClips(*config, ConfigPath, GetDatabasePath(), counts, LostClipsStateFolder());
    wxLogError("%s", text);
}

void CHFrame::TellClipsLostAtLastEnd()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return;
    const LostClips lost = TakeLostClips(*config, ConfigPath, GetDatabasePath(), LostClipsStateFolder());
    if (!lost.Any())
        return;
    // Told once: not again after a crash, nor from the backup made of the
    // file at this start.
    if (config->Flush())
        CopyBakFile(ConfigFilePath(), true);
    const wxString text = LostAtLastEndNotice(lost);
    wxLogMessage("%s", text);
    m_notice->ShowMessage(text, wxICON_WARNING);
    Layout();
}

void CHFrame::ArmSmartCapture(std::uint32_t tick)
{
    Capture().ArmSmartCapture(tick);
}

bool CHFrame::TakeSkipDuplicateTest()
{
    return std::exchange(SkipDuplicateTestOnce, false);
}

void CHFrame::CatchClipboardData()
{
    if (!IsDatabaseOpen())
        return;
    JoinCapture().CaptureNow(*this, initialCapture);
}

void CHFrame::OnCaptureResult(const capture::Result& result)
{
    // Kept for the next start, whose first capture must not take it.
    const capture::ClipCapture& capture = Capture();
    if (capture.Unmonitored() != m_savedUnmonitored) {
        m_savedUnmonitored = capture.Unmonitored();
        if (wxConfigBase* config = wxConfigBase::Get())
            config->Write(ConfigPath + "/UnmonitoredClipboard", wxString::FromUTF8(m_savedUnmonitored));
    }
    // Through the desktop's event sounds; without a sound device nothing
    // plays, which is no error to show at every capture.
    if (result.read && !result.initial && !m_soundPath.empty())
        platform::sound::PlayFile(std::string(m_soundPath.utf8_str().data()));
    TellNotKept(result);
    // The last kept clip may come back as a repeat or fail: any answer that
    // leaves nothing kept ends the busy time.
    if (result.outcome != capture::Outcome::Queued && !m_busyNotice.empty() &&
        capture.KeptForBusyDatabase() == 0 && m_writeFailureNotice.empty())
        EndBusyNotice();
    switch (result.outcome) {
    case capture::Outcome::Stored:
        break;
    case capture::Outcome::Failed:
        if (!result.error.empty())
            ReportWriteFailure(result.error);
        return;
    case capture::Outcome::Replaced: {
        // The database was held when the burst ended; its first row goes now.
        const wxTreeItemId replaced = m_tree->FindItemById(result.replacedId);
        if (replaced.IsOk())
            m_tree->Delete(replaced);
        return;
    }
    case capture::Outcome::Queued:
        if (result.stillBusy) {
            const wxString held = _("Another program is using the history database. New clips are kept and saved "
                                    "as soon as it is free again.");
            const wxString readOnly = ReadOnlyNoticeText();
            const wxString text = m_provider && !m_provider->IsOpen() && !m_retryLoad
                                      ? _("The history is closed while its password changes. New clips are kept "
                                          "and saved as soon as it is open again.")
                                  : result.readOnly ? readOnly
                                                    : held;
            // The reason may change while clips wait: the folder turns
            // writable while another program holds the file, or back.
            if (m_busyNotice.empty() || m_busyNoticeBase == LockNoticeText() ||
                ((m_busyNoticeBase == held || m_busyNoticeBase == readOnly) && m_busyNoticeBase != text)) {
                // In the program's output too: from here on clips live in memory only.
                wxLogMessage("%s", text);
                ShowBusyNotice(text);
            }
        }
        return;
    default:
        return;
    }

    quickPasteId = result.id;
    quickPasteStep = 1;
    AddNewClipToList(result.id, result.row ? &*result.row : nullptr);
    if (result.replacedId > 0) {
        // The burst's first state gives its row to the state it ended in.
        const wxTreeItemId replaced = m_tree->FindItemById(result.replacedId);
        if (replaced.IsOk())
            m_tree->Delete(replaced);
    }

    // After the capture has ended, so that the menu's loop does not run
    // inside it.
    if (result.smart && Host().Live().AutoShowSmartCaptureMenu)
        CallAfter([this, id = result.id] { ShowSmartCaptureMenu(id); });
}

void CHFrame::AddNewClipToList(int32_t id, const capture::ListRow* row)
{
    wxWindowUpdateLocker freeze(this);
    const wxTreeItemId newest = m_tree->GetNewestItem();
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    const bool follow = SelectionFollowsNewClip(Host().Live().AlwaysMoveFocusToNewCatchedClip, focused.IsOk(),
                                                newest.IsOk() && focused == newest);
    // A list showing its newest row goes on showing it, the selection
    // elsewhere or not.
    const bool newestInView = newest.IsOk() && m_tree->IsFullyVisible(newest);

    // Rows come newest first and are put at the oldest end; inverted, the
    // one new row lands at the newest end.
    m_tree->SetNewestAtTop(!m_tree->NewestAtTop());
    if (row && !(CurrentFilter() && CurrentFilter()->IsSet()))
        m_tree->AddItem(row->title, id, row->type, 0, row->url);  // a new row is never starred
    else if (!m_provider->FillTreeWithFewItem(*m_tree, CurrentFilter(), id - 1, true, 1) && m_provider->IsLockMet())
        m_retryList = true; // the stored clip shows with the list read again
    m_tree->SetNewestAtTop(!m_tree->NewestAtTop());

    m_tree->ChangeNumberIcon();

    if (RowLimit() != 0 && uint64_t(m_tree->GetRowCount()) > RowLimit()) {
        const wxTreeItemId oldest = m_tree->GetOldestItem();
        if (oldest.IsOk())
            m_tree->Delete(oldest);
    }

    if (follow)
        m_tree->SelectNewestItem();
    else if (newestInView)
        m_tree->EnsureVisible(m_tree->GetNewestItem());
}

void CHFrame::ApplyStorageLimits()
{
    DeleteExpiredImages();
    // Counting reads the whole history; the id span settles most starts.
    if (m_options.storedItemsLimit != 0 &&
        ClipsOverStorageLimit(m_provider->ClipCountBound(), m_options.storedItemsLimit) > 0) {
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
    m_searchRow->Applications().Reload();
    // The same view again, without the deleted rows.
    ReloadList(nullptr);
}
