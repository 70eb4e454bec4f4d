#pragma once

// The history tab: the clip list, the search row under it (its own panel,
// HistorySearchRow, with the advanced search boxes and the format and date
// buttons), and the pane that takes the list's place while the history
// cannot be opened. Its menus are a HistoryMenuSet (HistoryMenus.h). It
// hands the capture service its store and shows what is captured
// (CHFrameCapture.cpp), and keeps the history within its limits.

#include "core/clips/ClipData.h"
#include "core/history/FilterHelper.h"
#include "core/capture/CaptureService.h"
#include "core/history/ClipDeleteJob.h"
#include "core/history/ClipTextJoin.h"
#include "core/history/HistoryCommands.h"
#include "core/history/HistorySearch.h"
#include "core/history/LockWaiter.h"
#include "history/HistoryMenus.h"
#include "history/HistorySearchRow.h"
#include "core/history/HistoryTabRules.h"
#include "core/shell/ClipboardListener.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "platform/DesktopServices.h"

#include <wx/datetime.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/treebase.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CHTreeCtrl;
class CleanupTarget;
class DuplicateList;
class HistoryClipCommands;
class HistoryPasting;
class HistoryStars;
class HistoryViews;
class MyDataProvider;
class MyPlaintTextFormatFilter;
class PasswordFrame;
class HistoryRowPreview;
class ClipTextJoinJob;
class MyUserFormatFilter;
class wxBoxSizer;
class wxButton;
class NoticeBar;
class wxDialog;
class wxInfoBar;
class wxTextCtrl;
class wxMenu;
class wxMenuBar;
class wxMenuItem;
class wxKeyEvent;
class wxWindowDestroyEvent;
class wxUpdateUIEvent;
class wxTreeEvent;
class wxBitmapBundle;
class wxStaticText;

class CHFrame : public MyTabFrameBase,
               public HistoryTabActions,
               private capture::CaptureObserver
{
public:
    enum
    {
        ID_TREE = 11002,
        ID_TIMER_PREVIEW = 11003,
        ID_TIMER_VACUUM = 11005,
    };

    // The vacuum waits this long after it was found due.
    static constexpr int kVacuumDelayMs = 180000;
    static constexpr int kDailyMs = 86400000;

    // Only for the toolkit's dynamic creation.
    CHFrame();
    CHFrame(wxWindow* parent, const wxString& configGroup, wxWindowID id = wxID_ANY,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
            long style = wxTAB_TRAVERSAL);
    ~CHFrame() override;

    // MyTabFrameBase
    void ActivatePanel(bool on) override;
    void StartWork() override;
    void LoadDatabase(const wxString& password) override;
    void LockDatabase() override;
    void ReloadAfterNewPassword() override;
    void EndPastes() override;
    void CloseForNewPassword() override;
    void ReopenAfterFailedNewPassword(const wxString& oldKey) override;
    void SetFocusToTree() override;
    void ApplyInterfaceSettings(bool fontOnly) override;
    MyDataProviderBase* GetDataProvider() override;
    MyTreeBase* GetTree() override;

    // Capture (CHFrameCapture.cpp). The tab joins the host's capture
    // service at first use, hands it its store and shows the results;
    // clipboard changes reach the service without passing the tab.
    // CatchClipboardData captures at once.
    capture::CaptureService& JoinCapture();
    void CatchClipboardData();
    capture::ClipCapture& Capture() { return *JoinCapture().CaptureOf(*this); }
    // The notice shown while another program holds the history, when shown.
    wxString GetBusyNotice() const { return m_busyNotice; }
    // The window gave up on another program's lock on the history file and
    // waits for it off the GUI thread, to try its work again (CHFrameLock.cpp).
    bool IsWaitingForHistoryLock() const { return m_lockWaiter != nullptr; }
    // How long a lock must last before the window says so: the program's
    // own writer holds the file for a moment with each clip.
    static constexpr int kLockNoticeDelayMs = 250;

    // HistoryTabActions
    void ArmSmartCapture(std::uint32_t tick) override;
    void LoadFormatFilters() override;
    void ScrollCurrentRowIntoView() override;
    // Pasting from the history: defined with the paste engine.
    void QuickPaste(bool next, bool plain) override;
    void PasteClipboardAsPlainText() override;
    HistoryTabActions* History() override { return this; }
    capture::CaptureObserver* ResultsObserver() override { return this; }
    std::unique_ptr<CleanupTarget> MakeCleanupTarget() override;
    HeldClips ClipsHeldInMemory() override;
    void LetHeldClipsGo() override;

    void LoadOptions() override;
    void LoadSound() override;

    // ---- Commands, menus, toolbar, keys, stars and labels, preview
    // (CHFrameMenus.cpp, CHFrameCommands.cpp, CHFrameKeys.cpp).
    void CreateToolBar() override;
    void UpdateMenuIcons() override;
    void ShowTooltipForCurrentItem() override;
    void ShowTooltipForItem(const wxTreeItemId& item) override;
    // A row's preview waits for its timer or is still being read or decoded.
    bool IsPreviewLoading() const;
    // Stars and labels (HistoryStars.h).
    HistoryStars& Stars() { return *m_stars; }
    // The star menu for the clip a Smart Capture just stored, at the window
    // the user works in; its choice goes to that clip.
    void ShowSmartCaptureMenu(int64_t clipId);
    // What the update-UI rules read, from the list and the options now.
    historycmd::Context CommandContext() const;
    // Clip ids of the selected rows in list order.
    std::vector<int32_t> SelectedClipIds() const;
    // The menu bar, context and star menus (HistoryMenus.h).
    const HistoryMenuSet& Menus() const { return *m_menus; }
    // Opens a popup menu at a point of the panel and gives the chosen id
    // (wxID_NONE when dismissed). Tests put their own chooser in.
    void SetChooseFromPopup(std::function<int(wxMenu& menu, const wxPoint& at)> value)
    {
        ChooseFromPopup = std::move(value);
    }
    // The label text last read from the database.
    const wxString& LabelsText() const { return labelsText; }

    // Capture entry and upkeep (CHFrameCapture.cpp).
    // `row`: the new row as the store wrote it (read from the history when
    // null, or when a filter decides whether it shows).
    void AddNewClipToList(int32_t id, const capture::ListRow* row = nullptr);
    void ApplyStorageLimits();
    std::vector<int32_t> DeleteExpiredImages();
    void StartVacuumTimer();
    // What the vacuum timer (11005) and the daily timer run.
    void RunVacuumCheck();
    void RunDailyUpkeep();

    MyDataProvider* GetProvider() const override { return m_provider.get(); }
    CHTreeCtrl* GetList() const { return m_tree; }
    DuplicateList* GetDuplicateList() const override { return m_duplicates.get(); }
    bool IsDailyTimerRunning() const { return m_dailyTimer.IsRunning(); }
    bool HasCaptureSound() const { return !m_soundPath.empty(); }
    // The notice of a failed write, when one was shown.
    wxString GetWriteFailureNotice() const { return m_writeFailureNotice; }
    // The strip above the list that shows those notices.
    NoticeBar* GetNoticeBar() const { return m_notice; }
    // The options dialog's new number of clips kept between sessions.
    void SetStoredItemsLimit(int64_t limit) override { m_options.storedItemsLimit = limit; }
    // The lock panel shown while the history is not open.
    PasswordFrame* GetLockPane() const;
    // The editor of the focused row's clip (one per clip).
    void OpenClipEditor();

    // ---- Clip commands (HistoryClipCommands.h): delete, move, save to
    // files, open the source address or the browser, create snippets,
    // statistics and multiple pasting.
    HistoryClipCommands& ClipCommands() { return *m_clipCommands; }
    // The clip menu's paste: the stored clip into the window in front, the
    // main window left alone. False when the clip is gone.
    bool PasteClipFromMenu(int clipId);
    bool PasteClipContentFromMenu(const MCContentDataBasePtr& clip);
    // Where web addresses go; the desktop's browser unless a test sets one.
    void SetLinkOpener(platform::LinkOpener* value) { linkOpener = value; }
    // The dialogs of the commands; tests answer them. An empty path or
    // folder is Cancel.
    void SetChooseSavePath(std::function<wxString(const wxString& proposedName, const wxString& wildcard)> value)
    {
        ChooseSavePath = std::move(value);
    }
    void SetConfirm(std::function<bool(const wxString& question)> value) { Confirm = std::move(value); }
    void SetShowMessage(std::function<void(const wxString& message)> value) { ShowMessage = std::move(value); }
    // A failure of Save to file; the error box by default.
    void SetShowSaveError(std::function<void(const wxString& message)> value) { ShowSaveError = std::move(value); }
    void SetRunDialog(std::function<int(wxDialog& dialog)> value) { RunDialog = std::move(value); }
    void SetChooseSnippetTab(std::function<MyTabFrameBase*(const std::vector<MyTabFrameBase*>& tabs)> value)
    {
        ChooseSnippetTab = std::move(value);
    }
    // A move fails at this swap (tests of the roll-back); -1: never.
    void SetFailMoveAtSwap(int value) { failMoveAtSwap = value; }

    // The clock of Smart Capture; the system tick unless a test sets one.
    // `clock` must outlive the tab.
    void SetClock(Clock& clock) { Capture().SetClock(clock); }
    // The clip id a Smart Capture just stored while its star menu is shown.
    int64_t SmartCaptureClipId() const { return smartCaptureClipId; }

    // ---- Views, row limit and the list's fill (CHFrameSearch.cpp). The
    // search row owns the search: the filter the list was last filled with,
    // the view and the row limit.
    HistorySearchRow* GetSearchRow() const { return m_searchRow; }
    HistorySearch& Search() { return *m_searchEngine; }
    const FilterHelperPtr& CurrentFilter() const { return m_searchEngine->CurrentFilter(); }
    uint64_t RowLimit() const { return m_searchEngine->RowLimit(); }
    bool IsSearchPending() const { return m_searchEngine->IsPending(); }
    bool IsSearchRunning() const { return m_searchEngine->RunningSearch() != nullptr; }
    bool IsFilterSet() const { return m_searchEngine->IsFilterSet(); }
    void ApplySearch() override;
    void ResetFilter();
    void ClearFilterKeepSelection();
    // The View menu and the row limit (HistoryViews.h).
    HistoryViews& Views() { return *m_views; }
    void UpdateLessMenuItem(bool apply) override;
    void UpdateMoreMenuItem(bool apply) override;
    void ReloadAndShow();
    // The open store, or null while the tab is locked.
    MyDataProvider* SearchProvider();
    // Refill (rows of a finished search, or null: from the store with the
    // current filter and row limit), and append older rows.
    void ReloadList(const std::vector<ClipListRow>* rows);
    // The same from the store, with the rows that were selected selected
    // again where they are still shown.
    void ReloadListKeepingSelection();
    void LoadMoreItems(const std::vector<ClipListRow>* rows);
    // Clip id of the oldest row shown; 0 when there is none.
    int ListOldestId();

    // ---- Pasting, copying and typing from the list (HistoryPasting.h).
    HistoryPasting& Pasting() { return *m_pasting; }
    // A paste of this tab still waits for its target (it runs on the loop).
    bool IsPasting() const;

    const wxString& ViewName() const { return viewName; }

    // The quick-paste anchor and step.
    int64_t QuickPasteId() const { return quickPasteId; }
    int64_t QuickPasteStep() const { return quickPasteStep; }

protected:
    void Init();
    void CreateControls();
    // The search row's links to the list and store (CHFrameSearch.cpp).
    HistorySearchRow::Links SearchRowLinks();
    // View, row-limit and list events (CHFrameSearch.cpp).
    void BindSearch();
    void OnResetFilterClick(wxCommandEvent& event);
    void OnClearFilterClick(wxCommandEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnSelChanging(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnTimerTooltip(wxTimerEvent& event);
    // The preview of a row (HistoryRowPreview.h).
    std::unique_ptr<HistoryRowPreview> m_preview;
    // The search row's search; the row, a child, outlives every use.
    HistorySearch* m_searchEngine = nullptr;
    int m_previewClipId = 0; // the row the preview timer shows
    // Once a run: the history could not store a clip (disk full, read-only
    // file). Shown above the list; nothing stored is touched.
    void ReportWriteFailure(const wxString& error);
    void ShowOpenOrLocked(bool open);

    void OnTimerVacuum(wxTimerEvent& event);
    void OnTimerDaily(wxTimerEvent& event);

    // Capture (CHFrameCapture.cpp): the store handed to the service and
    // what the tab shows of its results.
    void AttachCaptureStore();
    // A load left the history locked: while it waits for the password it
    // was just given, copies are kept in memory for it; otherwise none.
    void HoldCapturesWhileLocked();
    // `text`, and the copied clips lost while it shows.
    void ShowBusyNotice(const wxString& text);
    // The capture's notice while the file cannot be written.
    static wxString ReadOnlyNoticeText();
    // Clips lost as the program ended last time, told once.
    void TellClipsLostAtLastEnd();
    // Ends the capture's or the lock's notice; the lock's stays while the
    // window still waits for the file.
    void EndBusyNotice();
    // The strip without the busy notice: a copy not kept is still told.
    void DismissBusyStrip();
    // A clip read with formats over the size limit, or copied clips lost on
    // their way in, are told (on stderr each time) until the next clip is
    // read whole; above the list, notices of a busy or failing history come
    // first and carry the losses.
    void TellNotKept(const capture::Result& result);
    // The copied clips lost since the last clip read, as the notices say it.
    wxString LostClipsText();
    // As the tab goes: what waits is stored, or its loss is told.
    void FinishCapture();

    // Another program holding the history file (CHFrameLock.cpp): the
    // provider tells when a statement gave up on its lock; the tab starts a
    // waiter, says so after a moment, and tries the work again once the
    // file is free.
    void OnHistoryLockMet();
    // Changes the user made wait for another program's lock (the provider
    // keeps them, in order): the tab waits until the file can be written,
    // the notice says how many wait, and the list shows them once made.
    void OnChangesWaitForFile();
    // The notice's sentence of those changes; empty while none wait.
    wxString HeldChangesText();
    // A waiter until the file is as `until` asks, unless one runs that
    // waits for as much.
    void StartLockWait(history::LockWaiter::Until until);
    void RetryAfterLock();
    void ShowLockNotice();
    static wxString LockNoticeText();
    // An open that met the lock: the lock pane for a file that needs a
    // password it was not given, otherwise what the tab has (an empty
    // list, or the lock pane the password came from) until the load is
    // tried again. Clips copied meanwhile are kept for it.
    void WaitToLoad(const wxString& password);
    // The capture keeps every clip in memory, in order, until the store of
    // the opened history takes over (CHFrameCapture.cpp).
    void OpenHeldClipStore();
    void StopLockWait();
    std::unique_ptr<history::LockWaiter> m_lockWaiter;
    // Changes waited for the file: the list is read again once they are
    // made.
    bool m_changesNotShown = false;
    uint64_t m_lockWaiterSerial = 0;
    wxTimer m_lockNoticeTimer;
    // What is tried again: the load with this password, the list.
    bool m_retryLoad = false;
    bool m_retryList = false;
    wxString m_retryPassword;
    void OnCaptureResult(const capture::Result& result) override;
    bool TakeSkipDuplicateTest() override;
    // Held from the first use until the tab leaves it.
    std::shared_ptr<capture::CaptureService> m_captureService;
    // The capture's Unmonitored() as last written to the settings.
    std::string m_savedUnmonitored;
    wxString m_busyNotice;
    wxString m_busyNoticeBase;
    // Copied clips lost since the last clip read (the capture's dropped and
    // never read ones), told until the next is.
    std::size_t m_lostDropped = 0;
    std::size_t m_lostNotRead = 0;
    // The user chose to quit without the clips held for the new password.
    bool m_heldClipsLetGo = false;
    wxString m_notKeptNotice;
    // The file whose new password the lock panel waits for; empty when the
    // history is open or was locked on request.
    wxString m_awaitingNewPasswordFor;

    // Commands (CHFrameMenus.cpp, CHFrameCommands.cpp, CHFrameKeys.cpp).
    void BindCommands();
    void InstallListHost();
    void BindKeys();
    int PopupAndChoose(wxMenu& menu, const wxPoint& at);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnAdvancedSearchClick(wxCommandEvent& event);
    void OnLockDatabaseClick(wxCommandEvent& event);
    void OnShortcutsClick(wxCommandEvent& event);
    void OnItemMenu(wxTreeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnListChar(wxKeyEvent& event);
    void SelectAllRows();

    std::unique_ptr<HistoryMenuSet> m_menus;
    std::unique_ptr<HistoryViews> m_views;
    std::unique_ptr<HistoryStars> m_stars;

    CHTreeCtrl* m_tree = nullptr;
    PasswordFrame* m_lockPane = nullptr;
    NoticeBar* m_notice = nullptr;
    wxString m_writeFailureNotice;
    // Shown while the history file is one that no password opens.
    wxString m_damagedNotice;
    HistorySearchRow* m_searchRow = nullptr;

    std::unique_ptr<MyUserFormatFilter> m_userFilter;
    std::unique_ptr<MyPlaintTextFormatFilter> m_plainFilter;
    wxString m_soundPath; // the capture sound; empty for none
    std::unique_ptr<DuplicateList> m_duplicates;
    std::unique_ptr<MyDataProvider> m_provider;
    HistoryTabOptions m_options;

    wxTimer m_previewTimer;
    wxTimer m_dailyTimer;
    wxTimer* m_vacuumTimer = nullptr;
    std::map<int, wxWindow*> m_editWindows;
    std::unique_ptr<HistoryPasting> m_pasting;
    std::unique_ptr<HistoryClipCommands> m_clipCommands;

private:
    // The tab's parts work on its state and its test hooks.
    friend class HistoryClipCommands;
    friend class HistoryPasting;
    friend class HistoryStars;
    friend class HistoryViews;

    std::function<int(wxMenu& menu, const wxPoint& at)> ChooseFromPopup;
    platform::LinkOpener* linkOpener = nullptr;
    std::function<wxString(const wxString& proposedName, const wxString& wildcard)> ChooseSavePath;
    std::function<bool(const wxString& question)> Confirm;
    std::function<void(const wxString& message)> ShowMessage;
    std::function<void(const wxString& message)> ShowSaveError;
    std::function<int(wxDialog& dialog)> RunDialog;
    std::function<MyTabFrameBase*(const std::vector<MyTabFrameBase*>& tabs)> ChooseSnippetTab;
    int failMoveAtSwap = -1;
    wxString labelsText;
    int64_t smartCaptureClipId = 0;
    // Set by a copy from the list when the program's own copies are always
    // captured; cleared by the next capture.
    bool SkipDuplicateTestOnce = false;
    wxString viewName;
    int64_t quickPasteId = 0;
    int64_t quickPasteStep = 1;
    bool initialCapture = false;
    bool vetoSelectionChange = false;
    bool bulkDeleteRunning = false;

    wxDECLARE_DYNAMIC_CLASS(CHFrame);
};
