// The history tab while another program holds its file: the window's own
// connection gives up on that lock within a frame, the tab keeps showing
// what it has and says why, and a waiter on a thread of its own tells it
// when the file is free, so that the work is done then.

#include "history/CHFrame.h"

#include "core/history/HistorySearchWorker.h"
#include "core/history/MyDataProvider.h"
#include "core/history/LockWaiter.h"
#include "history/ApplicationChoices.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryRowPreview.h"
#include "history/HistoryStars.h"
#include "kit/NoticeBar.h"
#include "tools/PasswordFrame.h"

#include <wx/log.h>

#include <system_error>
#include <utility>

wxString CHFrame::LockNoticeText()
{
    return _("Another program is using the history database. The history is read again as soon as it is free.");
}

void CHFrame::OnHistoryLockMet()
{
    StartLockWait(history::LockWaiter::Until::Readable);
}

void CHFrame::StartLockWait(history::LockWaiter::Until until)
{
    using Until = history::LockWaiter::Until;
    if (GetDatabasePath() == ":memory:")
        return;
    // A file that can be written can be read too.
    if (m_lockWaiter && (m_lockWaiter->WaitsUntil() == Until::Writable || until == Until::Readable))
        return;
    // The key the history is open with, or the one its load is waiting with.
    const HistorySearchWorker* worker = m_provider ? m_provider->GetSearchWorker() : nullptr;
    const wxString key = worker ? worker->Key() : m_retryPassword;
    const bool replaced = m_lockWaiter != nullptr;
    m_lockWaiter.reset();
    const uint64_t serial = ++m_lockWaiterSerial;
    try {
        m_lockWaiter = std::make_unique<history::LockWaiter>(
            GetDatabasePath(), key,
            [this, serial] {
                // On the waiter's thread: only post. The tab joins the waiter
                // before it goes.
                CallAfter([this, serial] {
                    if (serial == m_lockWaiterSerial)
                        RetryAfterLock();
                });
            },
            until);
    } catch (const std::system_error& e) {
        wxLogError("Could not wait for the history database: %s", e.what());
        return;
    }
    if (!replaced)
        m_lockNoticeTimer.StartOnce(kLockNoticeDelayMs);
}

void CHFrame::OnChangesWaitForFile()
{
    if (!m_provider)
        return;
    if (m_provider->ChangesWaitForFile()) {
        m_changesNotShown = true;
        StartLockWait(history::LockWaiter::Until::Writable);
    } else if (std::exchange(m_changesNotShown, false)) {
        // Made: the list shows what the file holds now.
        ReloadListKeepingSelection();
        m_stars->FillLabelMenus();
    }
    // The notice shown counts the changes that wait, or no longer names them.
    if (!m_busyNotice.empty())
        ShowBusyNotice(m_busyNoticeBase);
}

wxString CHFrame::HeldChangesText()
{
    return m_provider && m_provider->ChangesWaitForFile() ? HeldChangesNotice(m_provider->HeldChangeCount())
                                                          : wxString();
}

void CHFrame::LetHeldClipsGo()
{
    m_heldClipsLetGo = true;
    if (m_provider)
        m_provider->LetHeldChangesGo();
}

void CHFrame::ShowLockNotice()
{
    // The capture's notice (clips kept) says it already.
    if (m_lockWaiter && m_busyNotice.empty())
        ShowBusyNotice(LockNoticeText());
}

void CHFrame::EndBusyNotice()
{
    if (m_busyNotice.empty())
        return;
    if (m_lockWaiter && !m_lockNoticeTimer.IsRunning()) {
        // Still waiting for the file: the window goes on saying so.
        if (m_busyNoticeBase != LockNoticeText()) {
            m_busyNotice.clear();
            ShowLockNotice();
        }
        return;
    }
    DismissBusyStrip();
}

void CHFrame::DismissBusyStrip()
{
    m_busyNotice.clear();
    if (!m_notKeptNotice.empty() && m_writeFailureNotice.empty())
        m_notice->ShowMessage(m_notKeptNotice, wxICON_WARNING);
    else
        m_notice->Dismiss();
    Layout();
}

void CHFrame::StopLockWait()
{
    ++m_lockWaiterSerial;
    m_lockWaiter.reset();
    m_lockNoticeTimer.Stop();
    if (!m_busyNotice.empty() && m_busyNoticeBase == LockNoticeText())
        DismissBusyStrip();
}

void CHFrame::RetryAfterLock()
{
    StopLockWait();
    if (m_provider)
        m_provider->LockFreed();
    const bool load = std::exchange(m_retryLoad, false);
    const bool list = std::exchange(m_retryList, false);
    if (load) {
        const wxString password = std::exchange(m_retryPassword, wxString());
        LoadDatabase(password);
        // Tried with the password the lock pane was given: when it does
        // not open the history either, that is the answer to it.
        if (!password.empty() && !IsDatabaseOpen() && !m_lockWaiter)
            m_lockPane->TellIncorrectPassword();
        return;
    }
    if (!IsDatabaseOpen())
        return;
    // The user's changes first, so that what is read next shows them. One
    // that meets a lock again waits again.
    if (m_provider->ChangesWaitForFile()) {
        m_provider->RunHeldChanges();
        if (m_provider->ChangesWaitForFile())
            StartLockWait(history::LockWaiter::Until::Writable);
    }
    m_searchRow->Applications().Reload();
    m_stars->FillLabelMenus();
    if (list || m_searchEngine->TakeHeldByLock())
        m_searchEngine->ApplySearch();
    // The preview the lock kept from showing, while the window is in front.
    const int held = m_preview->HeldClipId();
    if (held != 0 && Host().IsMainWindowActive()) {
        const wxTreeItemId row = m_tree->FindItemById(held);
        if (row.IsOk() && row == m_tree->GetFocusedItem())
            ShowTooltipForItem(row);
    }
}

void CHFrame::WaitToLoad(const wxString& password)
{
    if (password.empty() && !history::HasPlainDatabaseHeader(GetDatabasePath())) {
        // Locked as it would be without the other program: the password
        // is asked for, and its load meets the lock, or not, then.
        ShowOpenOrLocked(false);
        HoldCapturesWhileLocked();
        return;
    }
    m_retryLoad = true;
    m_retryPassword = password;
    ShowOpenOrLocked(password.empty());
    // Kept in memory until the load: the held store keeps every clip.
    OpenHeldClipStore();
    OnHistoryLockMet();
}
