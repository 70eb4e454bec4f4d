#pragma once

#include "core/shell/MainFrameOptions.h"
#include "core/shell/TabPaths.h"

#include <wx/frame.h>

#include <vector>

class CTrayIcon;
class HotkeyInput;
class MyRTFCtrl;
class MyTabFrameBase;
class UpdateCheckSchedule;
class wxTimer;
class wxUpdateUIEvent;
namespace platform {
class DesktopNotifications;
}
class WindowManagerHelper;
class wxAuiNotebook;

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

    // Builds the members only; Create makes the window.
    MainFrame();
    ~MainFrame() override;

    // Window, options, layout and tabs; shows or hides the window as the
    // configuration and the start flags say. `restarted`: started with
    // --restart.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style, bool restarted, bool portable);

    // Shown and active: hide; otherwise show and bring to the front.
    void ToggleMainWindow();
    void ShowMainWindow();

    // Adds (load true) or removes (false) the tab of a configuration group.
    void LoadTab(const wxString& group, bool load);
    MyTabFrameBase* FindTabByConfigPath(const wxString& group) const;

    // The interface font onto the frame, the notebook and the tabs; `full`
    // also re-applies the tabs' colours and icons.
    void ApplyInterfaceFont(bool full);

    // Writes the options kept at exit, once per run.
    void SaveOptions();
    // Saves the snippet stores and the options, then destroys the window.
    void SaveAndDestroy();

    void CountCopyOrPaste(bool copy) { Options.CountCopyOrPaste(copy); }

    // Where a tab of this run keeps its database and its backups.
    TabPathContext TabFolders() const { return m_tabFolders; }
    wxString DatabasePathOf(const wxString& group, long kind) const;
    wxString BackupFolderOf(const wxString& group) const;

    std::vector<MyTabFrameBase*> Tabs;   // in page order; the notebook owns them
    MyTabFrameBase* CatchTab = nullptr;  // the history tab loaded last
    MyTabFrameBase* CurrentTab = nullptr;
    wxAuiNotebook* Notebook = nullptr;
    MyRTFCtrl* RTFConverter = nullptr;   // hidden; turns RTF into plain text
    bool IsInitialized = false;
    bool IsModalRunning = false;
    bool IsListening = false;
    bool NeedRestart = false;
    wxString BaseTitle;
    MainFrameOptions Options;

private:
    void InitDialog() override;
    void CreateLayout();
    void LoadTabs();
    void OnAfterUpgrade(bool firstRun);
    void OnClose(wxCloseEvent& event);
    void OnPageChanged(wxCommandEvent& event);

    WindowManagerHelper* m_layoutHelper = nullptr; // owned, pushed onto the frame
    TabPathContext m_tabFolders;
    bool m_optionsSaved = false;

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
    // Shows the snippet tab that reloaded its store last (a notification's click).
    void OnLastUpdatedSNClick();
    // Re-reads the hotkey exclusion, the mouse activation and the capture
    // filters (after the options dialog).
    void LoadHotkeyFilters();
    // The monitoring command of the menus, the tray and the hotkey.
    void OnMonitorClipboard();
    void SetAlwaysOnTop(bool on);
    bool IsAlwaysOnTop() const;

    HotkeyInput* HotKeys = nullptr;        // owned
    CTrayIcon* TrayIcon = nullptr;         // owned; none while the option is off
    MyTabFrameBase* LastUpdatedSN = nullptr;

private:
    class ShellLinks;
    friend class ShellLinks;
    // Called by Create once the options are loaded, and by the destructor.
    void CreateShellServices();
    void DestroyShellServices();
    void RunHotkeyAction(int action);
    void WaitForModifiersUp(unsigned modifiers);
    void BindFrameCommands();
    void OnFrameCommand(wxCommandEvent& event);
    void OnFrameCommandUpdate(wxUpdateUIEvent& event);
    void OnOptions();
    void OnTimerUpdateCheck();
    bool TryAfter(wxEvent& event) override;

    ShellLinks* m_shellLinks = nullptr;    // owned
    wxTimer* m_updateTimer = nullptr;      // owned
    UpdateCheckSchedule* m_updateSchedule = nullptr; // owned
    platform::DesktopNotifications* m_notifications = nullptr; // owned; used without a tray icon
    int m_oldSwitchShow = -1;              // "/Options/OldSwichShow", read at first use
    bool m_forwarding = false;
};


extern MainFrame* g_mainFrame;

// The notebook's tab art lives here alone, so the themed art replaces one line.
void ApplyNotebookArt(wxAuiNotebook* notebook);
