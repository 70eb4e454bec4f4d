#pragma once

#include "core/shell/MainFrameOptions.h"
#include "core/shell/TabPaths.h"

#include <wx/frame.h>

#include <vector>

class MyRTFCtrl;
class MyTabFrameBase;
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
};

extern MainFrame* g_mainFrame;

// The notebook's tab art lives here alone, so the themed art replaces one line.
void ApplyNotebookArt(wxAuiNotebook* notebook);
