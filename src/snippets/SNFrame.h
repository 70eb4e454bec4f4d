#pragma once

// A snippet tab: the snippet tree, the search row under it and the lock
// pane that takes their place while an encrypted store is not open. The tab
// owns its store (SNDataProvider), its menus, toolbar and context menu, two
// timers (backup check, preview) and its parts: the search, the paste and
// the item commands. It asks everything of the
// window around it through its TabHost.

#include "core/util/Clock.h"
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetTabRules.h"
#include "snippets/SnippetSearch.h"
#include "tabs/MyTabFrameBase.h"
#include "tabs/SnippetTabActions.h"

#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class FluentIconButton;
class NoticeBar;
struct MacroEnvironment;
class SnippetItemCommands;
class SnippetPasting;
class FluentSearchBox;
class PasswordFrame;
class RestoreBackupWizard;
class SNSortDialog;
class SNTreeCtrl;
class MCContentDataBase;
class wxBoxSizer;
class wxMenu;
class wxMenuBar;
class wxTextCtrl;
class wxToolBar;
class wxTreeEvent;
class wxUpdateUIEvent;

class SNFrame : public MyTabFrameBase, public SnippetStoreOwner, public SnippetTabActions
{
public:
    enum
    {
        SNT_FOLDER = ::SNT_FOLDER,
        SNT_RTF = ::SNT_RTF,
        SNT_TEXT = ::SNT_TEXT,
        SNT_CLIP = ::SNT_CLIP,
        SNT_INVALID = ::SNT_INVALID,
    };
    static constexpr int kPreviewDelayMs = 50;
    static constexpr int kFirstBackupCheckMs = 60000;

    // Only for the toolkit's dynamic creation.
    SNFrame();
    SNFrame(wxWindow* parent, const wxString& configGroup, wxWindowID id = wxID_ANY,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
            long style = wxTAB_TRAVERSAL);
    ~SNFrame() override;

    // MyTabFrameBase
    void CreateToolBar() override;
    void UpdateMenuIcons() override;
    void ActivatePanel(bool on) override;
    void ShowTooltipForCurrentItem() override;
    void ShowTooltipForItem(const wxTreeItemId& item) override;
    void StartWork() override;
    void LoadDatabase(const wxString& password) override;
    void SetFocusToTree() override;
    void ApplySearch() override;
    void ApplyInterfaceSettings(bool fontOnly) override;
    void SetReadOnly(bool readOnly) override;
    MyDataProviderBase* GetDataProvider() override;
    MyTreeBase* GetTree() override;
    void ShowCreatedItem(int64_t id, bool openEditor) override;
    void EndPastes() override;
    SnippetTabActions* Snippets() override { return this; }

    // SnippetStoreOwner
    wxString GetConfigGroup() const override { return ConfigPath; }
    bool HasOpenEditors() const override { return !m_editors.empty(); }
    void ReloadDatabase() override;
    void ReportStoreProblem(const wxString& text) override;
    void ReportSaveFailure(const wxString& text) override;
    void SaveWorksAgain() override;
    wxString RescueFolder() const override { return Host().DataFolder(); }
    bool RescueUnsavedChanges(std::function<void(bool safe, const wxString& text)> done) override;
    // A reload or restore takes the file as it now is: what the notice told
    // of the store before it is over.
    void DismissStoreNotice();

    void LoadSettings();
    SNTreeCtrl* GetSnTree() const { return m_tree; }
    SNDataProvider* GetProvider() const override { return m_provider.get(); }
    wxTextCtrl* GetSearchEditor() const;
    FluentIconButton* GetClearButton() const { return m_clearButton; }
    PasswordFrame* GetLockPane() const { return m_lockPane; }
    // The strip above the tree that tells what went wrong with the store.
    NoticeBar* GetNoticeBar() const { return m_notice; }
    wxMenuBar* GetMenuBar() const { return m_menuBar; }
    wxMenu* GetContextMenu() const { return m_contextMenu; }
    bool IsFilterActive() const { return m_searchPart->IsFilterActive(); }
    bool IsSearchPending() const { return m_searchPart->IsSearchPending(); }
    bool IsBackupTimerRunning() const { return m_backupTimer.IsRunning(); }
    void SetNotifyOnUpdate(bool on) override { m_notifyOnUpdate = on; }

    // The search row: an empty text clears the filter at once.
    void ClearFilter();
    // What the update-UI rules read, from the tree and the tab now.
    sncmd::Context CommandContext();

    // Item commands.
    // Stores a new item (id -1, name, type, pid and pos set), shows and
    // selects it; editors come with the editor windows. False when the
    // store refused it.
    bool AddNewSnippet(const SNDataPtr& item);
    // Pasting, copying and typing in (SnippetPasting.h).
    SnippetPasting& Pasting() { return *m_pasting; }
    // A paste or a type in of this tab still waits on the loop (for held
    // keys, the target, its read of the clipboard).
    bool IsPasteWaiting() const;
    // The focused item as stored now; null for none, a folder (unless
    // allowed) or a row that is gone.
    SNDataPtr FocusedSnippet(bool allowFolder);
    // The new-item dialog for the focused item; tests put their own runner
    // in (it gets the dialog and returns its modal result).
    void SetRunNewItemDialog(std::function<int(class SNNewItem& dialog)> value) { RunNewItemDialog = std::move(value); }
    // Opens a popup menu at a point of the panel; tests put their own in.
    void SetPopupContextMenu(std::function<void(wxMenu& menu, const wxPoint& at)> value)
    {
        PopupContextMenu = std::move(value);
    }

    // Editors and the other item commands (SNFrameEditors.cpp).
    // Changes with every load of the store (reload, lock, restore): an
    // editor opened before cannot save into the store that replaced it.
    uint64_t StoreGeneration() const { return m_storeGeneration; }
    // Renames a folder, or opens (or raises) the item's editor; only a
    // just-added item is filled from the clipboard.
    void EditStringHelper(const SNDataPtr& item, bool justAdded = false);
    wxWindow* FindEditor(int64_t id) const;
    // Called by an editor that goes; an entry of another window stays.
    void UnregisterEditor(int64_t id, wxWindow* editor);
    // The clipboard through the capture filter (or as plain text).
    std::shared_ptr<MCContentDataBase> ReadClipboardForEditor(bool plainText);
    MacroEnvironment EditorMacroEnvironment();
    // Delete (after asking), copy to another snippet tab, sort, move
    // (SnippetItemCommands.h).
    SnippetItemCommands& ItemCommands() { return *m_itemCommands; }
    // The folder rename question; tests answer it (nullopt: cancelled).
    void SetAskFolderName(std::function<std::optional<wxString>(const wxString& current)> value)
    {
        AskFolderName = std::move(value);
    }
    // Picks the target of a copy among several tabs; tests pick.
    void SetChooseOtherTab(std::function<MyTabFrameBase*(const std::vector<MyTabFrameBase*>& tabs)> value)
    {
        ChooseOtherTab = std::move(value);
    }
    void SetRunSortDialog(std::function<int(SNSortDialog& dialog)> value) { RunSortDialog = std::move(value); }

    // Backups (SNFrameBackup.cpp).
    // One backup of the open store, written by the store's writer; true
    // when handed over. With `showMessage` the tab tells the outcome once
    // it is written.
    bool MakeBackup(bool showMessage, wxString* madePath = nullptr) override;
    // The same; `done` runs on this thread once written (also after the
    // store was replaced). False when nothing was handed over.
    bool StartBackup(std::function<void(bool ok, const wxString& path, const wxString& error)> done,
                     wxString* madePath = nullptr);
    // A reload is under way or the store still writes: a command that
    // replaces the store waits (it is off meanwhile).
    bool IsStoreBusy() const;
    // The scheduled check: a backup when the period has passed, then again
    // in 24 hours.
    void RunBackupCheck();
    // The clock of backup names and periods; the system's unless a test
    // sets one.
    void SetClock(const Clock& clock) { m_clock = &clock; }
    // Message boxes; tests answer them.
    void SetMessageBox(std::function<int(const wxString& text, const wxString& caption, long style)> value)
    {
        MessageBox = std::move(value);
    }
    // The Restore command: the restore wizard for this tab's store, which
    // reloads the tab after a restore. Tests put their own runner in (it
    // gets the wizard and returns its result).
    void RestoreFromBackup() override;
    void SetRunRestoreWizard(std::function<int(RestoreBackupWizard& wizard)> value)
    {
        RunRestoreWizard = std::move(value);
    }

protected:
    void CreateControls();
    void CreateMenus();
    void DestroyMenus();
    void InstallMenuBar();
    void BindEvents();
    void InstallListHost();
    void ShowOpenOrLocked(bool open);

    void OnTimerTooltip(wxTimerEvent& event);
    void OnTimerBackup(wxTimerEvent& event);
    void OnBackupClick(wxCommandEvent& event);
    void OnRestoreClick(wxCommandEvent& event);
    int64_t Now() const;
    void TellBackupOutcome(bool ok, const wxString& path);
    // The reload after an outside change, once its backup was written.
    void ContinueReload(uint64_t generation, uint64_t changes, bool backedUp, const wxString& backup);
    void FinishReload(const wxString& password, const wxString& keptIn);
    int ShowMessage(const wxString& text, const wxString& caption, long style);
    void KeepNoticeForNextStart(const wxString& text);
    void OnSelChanged(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnItemMenu(wxTreeEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnAddClick(wxCommandEvent& event);
    void OnEditClick(wxCommandEvent& event);
    void OnLockDatabaseClick(wxCommandEvent& event);
    void OnCollapseTreeClick(wxCommandEvent& event);
    void OnShortcutsClick(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // A character typed in the tree goes on in the search box.
    void OnTreeChar(wxKeyEvent& event);

    SNTreeCtrl* m_tree = nullptr;
    const Clock* m_clock = &SystemClock();
    std::unique_ptr<SNDataProvider> m_provider;
    bool m_busy = false;
    std::map<int64_t, wxWindow*> m_editors;
    uint64_t m_storeGeneration = 0;
    bool m_notifyOnUpdate = false;
    bool m_reloading = false;
    PasswordFrame* m_lockPane = nullptr;
    NoticeBar* m_notice = nullptr;
    // The notice tells why the store did not open; a later load that opens
    // it takes the notice away.
    bool m_noticeIsOpenError = false;
    // The notice tells of a failed save; the next save that reaches the
    // file takes it away.
    bool m_noticeIsSaveError = false;
    // Where the changes rescued at quit are, for the next start.
    wxString m_quitNotice;
    // Set while the tab goes: a notice then waits for the next start.
    bool m_closing = false;
    wxBoxSizer* m_searchRow = nullptr;
    FluentSearchBox* m_search = nullptr;
    FluentIconButton* m_clearButton = nullptr;
    wxTimer m_backupTimer;
    wxTimer m_tooltipTimer;
    wxTreeItemId m_tooltipItem;

    wxMenuBar* m_menuBar = nullptr;
    wxWeakRef<wxMenuBar> m_menuBarRef;
    wxMenu* m_contextMenu = nullptr;
    std::unique_ptr<SnippetPasting> m_pasting;
    std::unique_ptr<SnippetItemCommands> m_itemCommands;
    // The search of the box under the tree (SnippetSearch.h).
    std::unique_ptr<SnippetSearch> m_searchPart;

private:
    std::function<std::optional<wxString>(const wxString& current)> AskFolderName;
    std::function<MyTabFrameBase*(const std::vector<MyTabFrameBase*>& tabs)> ChooseOtherTab;
    std::function<int(SNSortDialog& dialog)> RunSortDialog;
    std::function<int(const wxString& text, const wxString& caption, long style)> MessageBox;
    std::function<int(RestoreBackupWizard& wizard)> RunRestoreWizard;
    int reselectId = 0;

    std::function<int(class SNNewItem& dialog)> RunNewItemDialog;
    std::function<void(wxMenu& menu, const wxPoint& at)> PopupContextMenu;

    // The tab's parts work on its state and its test hooks.
    friend class SnippetItemCommands;
    friend class SnippetPasting;
    friend class SnippetSearch;
    wxDECLARE_DYNAMIC_CLASS(SNFrame);
};
