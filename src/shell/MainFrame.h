#pragma once

#include "core/shell/ClipboardListener.h"
#include "core/shell/MainFrameOptions.h"
#include "core/shell/TabPaths.h"
#include "shell/PasteTargetKeeper.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AppUpdater;
namespace capture { class CaptureService; }
class CTrayIcon;
class HelpHost;
class MyWizard;
class HotkeyInput;
class ModifierReleaseWait;
class wxDialog;
class MyTabFrameBase;
class NoticeBar;
class UpdateCheckSchedule;
class wxUpdateUIEvent;
namespace platform {
class DesktopNotifications;
}
class WindowManagerHelper;
class wxAuiNotebook;
class PreviewController;
class TabHost;

// The one main window. It stays hidden until it is called up; it owns the
// tabs, the live options and the hidden rich-text converter.
class MainFrame : public wxFrame
{
public:
    enum
    {
        ID_MAINFRAME = 10000,
        ID_NOTEBOOK = 10001,
        ID_FIRST_TAB = 10002,
        ID_RTF_CONVERTER = 10124,
    };

    // Builds the members only; Create makes the window. `clock` is the
    // clipboard listener's and the update schedule's (tests pass their
    // own); it must outlive the frame.
    explicit MainFrame(Clock& clock = SystemClock());
    ~MainFrame() override;

    // Window, options, layout and tabs; shows or hides the window as the
    // configuration and the start flags say. `restarted`: started with
    // --restart.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style, bool restarted, bool portable);

    // Shown and active: hide; otherwise show and bring to the front.
    void ToggleMainWindow();
    // Positions (at the mouse, at `pos`, or where the user types), shows,
    // raises and focuses the frame, or the modal dialog that is open. The
    // window active before becomes the paste target.
    void ShowMainWindow(bool atMouse = false, const wxPoint* pos = nullptr);
    // Hides the frame and gives the focus back to the paste target; does
    // nothing while ModalDialogShown.
    void HideMainWindow();

    // True when a dialog may be opened now.
    bool IsIdle() const;
    bool IsCurrentTab(const MyTabFrameBase* tab) const;

    // The clipboard listener; the tabs mark their own writes on it.
    ClipboardListener& Listener() { return *m_listener; }
    // Clipboard changes reach the capture service only while this holds.
    bool IsListening() const { return m_listener->IsListening(); }

    // The paste keystroke (Ctrl+V or Shift+Insert as the options say) and
    // typing a text into the focused window; both return at once.
    void SendPasteKeystroke();
    void SendText(const wxString& text);
    // The window to paste into; activate it before a paste.
    PasteTargetKeeper& PasteTarget() { return m_pasteTarget; }
    const MyClipboardBaseFormatFilter* BaseFormatFilter() const { return m_options.FormatFilter.get(); }

    // Follows Ctrl while the frame is in front, when the option asks for it;
    // the current tab's list is redrawn when the state changes.
    void UpdateShortcutLabelsState();

    // Ends the program: with force at once, also while a modal dialog runs
    // (that dialog is ended first); without force only when no modal dialog
    // runs and, if the options ask, the user agrees.
    void Quit(bool force);
    // Opens every locked tab that the password opens.
    void UnlockOtherTabs(const wxString& password);
    // Saves the snippet stores and the options and closes for an update;
    // false refuses (the program goes on).
    bool PrepareForUpdate();
    // The private quit request: no question, also while a dialog is open.
    void OnQuitRequest();
    // Adds (load true) or removes (false) the tab of a configuration group.
    void LoadTab(const wxString& group, bool load);
    MyTabFrameBase* FindTabByConfigPath(const wxString& group) const;
    // One place to the left in the notebook; it becomes the current tab.
    void MoveTabLeft(MyTabFrameBase* tab);

    // The interface font onto the frame, the notebook and the tabs; `full`
    // also re-applies the tabs' colours and icons.
    void ApplyInterfaceFont(bool full);

    // A change made in the options dialog takes effect at a new start: the
    // program restarts once the dialog has closed.
    void RequestRestartAfterOptions() { m_needRestart = true; }

    // Writes the options kept at exit, once per run.
    void SaveOptions();
    // The program ends without waiting for the user (a signal, the session's
    // end, the display lost): each history writes down first what it would
    // lose if it ended now (see HistoryTabActions::NoteClipsAtRisk).
    void NoteClipsAtRisk();
    // Saves the snippet stores and the options, then destroys the window.
    void SaveAndDestroy();
    // A close-down runs: the frame goes once its last saves are done.
    bool IsClosingDown() const;

    void CountCopyOrPaste(bool copy) { m_options.CountCopyOrPaste(copy); }

    // Where a tab of this run keeps its database and its backups.
    TabPathContext TabFolders() const { return m_tabFolders; }
    wxString DatabasePathOf(const wxString& group, long kind) const;
    wxString BackupFolderOf(const wxString& group) const;

    // The tabs in page order; the notebook owns them.
    const std::vector<MyTabFrameBase*>& AllTabs() const { return m_tabs; }
    // The history tab that clipboard changes go to (null: none).
    MyTabFrameBase* CatchTab() const { return m_catchTab; }
    // The capture service hands its changes to this tab's history.
    void SetCatchTab(MyTabFrameBase* tab);
    MyTabFrameBase* CurrentTab() const { return m_currentTab; }
    wxAuiNotebook* Notebook() const { return m_notebook; }
    // Makes a panel made on the notebook a page at `index` (clamped), the
    // current one, and with `capturing` the tab that clipboard changes go to.
    void InsertTab(MyTabFrameBase* panel, size_t index, bool capturing);
    // What the tabs get from the frame.
    TabHost& TabSide();

    bool IsInitialized() const { return m_initialized; }
    // Saving and closing for an update.
    bool IsClosing() const { return m_closing; }
    // A modal dialog (the program's or the toolkit's), a menu or a drag is
    // open: the loops that run below the main one (platform/NestedLoops.h).
    static bool ModalRunning();
    // Changed by UpdateShortcutLabelsState only.
    bool ShortcutLabelsShown() const { return m_shortcutLabelsShown; }
    // One-shot: the next context menu of the history list is not opened.
    void SuppressNextContextMenu() { m_suppressNextContextMenu = true; }
    bool IsContextMenuSuppressed() const { return m_suppressNextContextMenu; }
    bool TakeSuppressedContextMenu() { return std::exchange(m_suppressNextContextMenu, false); }
    // "<program>: <view>" as the title.
    void SetViewTitle(const wxString& view);

    const MainFrameOptions& Options() const { return m_options; }
    // The live options; the tabs' toggles and the commands change them.
    LiveOptions& LiveForChange() { return m_options.Live; }
    // Set by the update client: true once it has launched an update
    // process. Without it an update's request is refused.
    void SetUpdateLaunched(std::function<bool()> launched) { m_updateLaunched = std::move(launched); }

    // The clip preview popup, one for all tabs.
    PreviewController& Preview() { return *m_preview; }
    void HidePreview();

protected:
    // Menu commands and update-UI requests that the frame does not handle go
    // to the current tab.
    bool TryAfter(wxEvent& event) override;

private:
    // The native window that keeps the keyboard when the main window is
    // shown: the innermost modal dialog or the clean-up wizard; null for
    // none.
    static void* WindowOverMain();
    // Asked before a quit while clips are held for a history that waits for
    // its new password: go on without them, or go back to unlock it.
    enum class HeldClipsAnswer { NoneHeld, Quit, GoBack };
    HeldClipsAnswer AskAboutHeldClips();
    void ForwardToCurrentTab(wxEvent& event);
    // The closing part (MainFrameQuit.cpp), made at first use.
    class Closing;
    friend class Closing;
    Closing& Closer();
    // Hands every snippet tab's unsaved changes to its store's writer.
    void SaveSnippetStores();
    bool SnippetWritesPending() const;
    void OnActivate(wxActivateEvent& event);
    void FocusAfterShow();

    void InitDialog() override;
    void CreateLayout();
    void LoadTabs();
    void OnPageChanged(wxCommandEvent& event);

    class TabLinks;
    friend class TabLinks;

    std::vector<MyTabFrameBase*> m_tabs;   // in page order; the notebook owns them
    MyTabFrameBase* m_catchTab = nullptr;  // the history tab loaded last
    MyTabFrameBase* m_currentTab = nullptr;
    wxAuiNotebook* m_notebook = nullptr;
    NoticeBar* m_logNotice = nullptr;
    // A tab's notice shown above the tabs while another tab is current.
    NoticeBar* m_tabNotice = nullptr;
    MyTabFrameBase* m_tabNoticeOf = nullptr;
    wxString m_tabNoticeText;
    bool m_initialized = false;
    bool m_closing = false;
    bool m_shortcutLabelsShown = false;
    bool m_suppressNextContextMenu = false;
    bool m_needRestart = false;
    double m_menuPictureScale = 0; // the interface scale the tabs' menu pictures were made at
    wxString m_baseTitle;
    MainFrameOptions m_options;
    std::function<bool()> m_updateLaunched;

    std::unique_ptr<WindowManagerHelper> m_layoutHelper; // pushed onto the frame while it lives
    std::unique_ptr<TabLinks> m_tabLinks;
    std::unique_ptr<PreviewController> m_preview;
    TabPathContext m_tabFolders;
    bool m_optionsSaved = false;
    std::unique_ptr<Closing> m_closer;
    bool m_forwarding = false;

    // The application's capture. The history tabs that joined it hold it
    // too: they go after the frame's own members.
    std::shared_ptr<capture::CaptureService> m_capture;
    std::unique_ptr<ClipboardListener> m_listener;
    Clock& m_clock;
    PasteTargetKeeper m_pasteTarget{this};

    // Hotkeys, actions, tray and program commands
public:
    // A hotkey or tap fired `action` (tap key 0 for a grab).
    void DispatchHotkeyAction(int action, int tapKey);
    // The program behind the window in front is one in which hotkeys are
    // ignored ("/Options/HotKeyAppsFilter").
    bool IsForegroundAppExcluded();
    // The n-th (1-based) snippet tab in page order, or nullptr.
    MyTabFrameBase* GetSNTabX(int n) const;
    // Creates the tray icon (show true) or removes it.
    void SetTrayIcon(bool show);
    // Shows `message` as the program's notification: a balloon of the
    // tray icon, or a desktop notification of its own without one.
    void ShowNotification(const wxString& message);
    // An error or warning of the program's log: in the window's notice
    // bar, and as a notification while the window is hidden.
    void ShowLogNotice(const wxString& message, bool error);
    NoticeBar* LogNoticeBar() const { return m_logNotice; }
    // See TabHost::SetTabNotice.
    void SetTabNotice(MyTabFrameBase* tab, const wxString& text);
    NoticeBar* TabNoticeBar() const { return m_tabNotice; }
    // Shows the tab notice above the tabs, whichever tab is current.
    void UpdateTabNotice();
    // Shows the snippet tab that reloaded its store last (a notification's click).
    void OnLastUpdatedSNClick();
    // Re-reads the programs in which hotkeys are ignored and the mouse
    // activation options (at start and after the options dialog).
    void LoadHotkeyFilters();
    // The monitoring command of the menus, the tray and the hotkey.
    void OnMonitorClipboard();
    void SetAlwaysOnTop(bool on);
    bool IsAlwaysOnTop() const;

    // None while the option is off.
    CTrayIcon* TrayIcon() const { return m_trayIcon.get(); }
    AppUpdater* Updater() const { return m_updater.get(); }
    // Runs whatever the option says at start: each tick asks the option.
    wxTimer* UpdateCheckTimer() const { return m_updateTimer.get(); }
    // None before the shell services exist.
    HotkeyInput* HotKeys() const { return m_hotKeys.get(); }

private:
    class ShellLinks;
    friend class ShellLinks;
    // The program-wide menu commands (MainFrameCommands.cpp).
    class Commands;
    friend class Commands;
    // Called by Create once the options are loaded, and by the destructor.
    void CreateShellServices();
    void DestroyShellServices();
    void RunHotkeyAction(int action);
    // Runs `then` once the user has let go of `modifiers`, on timers.
    void WhenModifiersUp(unsigned modifiers, std::function<void()> then);
    void OnTimerUpdateCheck();
    void CreateUpdater();

    // Help menu: the first-run wizard, the information dialogs, the share
    // prompt (MainFrameHelp.cpp).
public:
    // How the program starts again (the application sets it); a restart
    // asked for without it only ends the program.
    void SetRestarter(std::function<void()> restart) { m_restarter = std::move(restart); }
    // The open first-run wizard (null: none).
    MyWizard* Wizard() const { return m_wizard; }
    HelpHost& HelpSide();

private:
    class HelpLinks;
    friend class HelpLinks;
    // The Help part, made at first use.
    HelpLinks& HelpPart();
    std::unique_ptr<HelpLinks> m_helpLinks;
    MyWizard* m_wizard = nullptr;
    std::function<void()> m_restarter;

    std::unique_ptr<ShellLinks> m_shellLinks;
    std::unique_ptr<Commands> m_commands;
    std::unique_ptr<HotkeyInput> m_hotKeys;
    std::unique_ptr<CTrayIcon> m_trayIcon;
    std::unique_ptr<wxTimer> m_updateTimer;
    std::unique_ptr<UpdateCheckSchedule> m_updateSchedule;
    std::unique_ptr<platform::DesktopNotifications> m_notifications; // used without a tray icon
    std::unique_ptr<AppUpdater> m_updater;
    MyTabFrameBase* m_lastUpdatedSN = nullptr;
    // The window in front when the user last reached for the tray icon.
    std::uint64_t m_trayHoverWindow = 0;
    int m_oldSwitchShow = -1;              // "/Options/OldSwichShow", read at first use
    std::unique_ptr<ModifierReleaseWait> m_modifierWait; // made at first use
};

// The notebook's tab art lives here alone, so the themed art replaces one line.
void ApplyNotebookArt(wxAuiNotebook* notebook);
