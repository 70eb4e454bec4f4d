#pragma once

// The base of the main window's tab panels. The main window, the options
// dialog and the maintenance dialogs drive a tab through these operations
// without knowing its kind. Operations a panel must supply assert when a
// panel forgets one; assertions are ignored at run time, so the call simply
// does nothing.

#include "core/shell/SearchLayoutTracker.h"
#include "core/shell/TabConfig.h"
#include "tabs/TabHost.h"

#include <wx/panel.h>
#include <wx/treebase.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

class HistoryTabActions;
class MyDataProviderBase;
class MyTreeBase;
class SnippetTabActions;
class wxKeyEvent;
class wxTextEntry;
class wxToolBar;
class wxUpdateUIEvent;

class MyTabFrameBase : public wxPanel
{
public:
    enum
    {
        MFB_CH = kTabHistory,
        MFB_SN = kTabSnippets,
    };

    // Only for the toolkit's dynamic creation; a real tab always has a
    // parent and a configuration group.
    MyTabFrameBase();
    // Derived panels set ftype after this.
    MyTabFrameBase(wxWindow* parent, const wxString& configGroup, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxTAB_TRAVERSAL);
    ~MyTabFrameBase() override;

    // Rebuilds the toolbar as a child of the main window from the theme and
    // toolbar setting (none for setting 0).
    virtual void CreateToolBar();
    virtual void UpdateMenuIcons();
    // True: menus and toolbar onto the main window, search text selected,
    // list focused, window title set. False: the preview is hidden.
    virtual void ActivatePanel(bool on);
    virtual void ShowTooltipForCurrentItem();
    virtual void ShowTooltipForItem(const wxTreeItemId& item);
    // Called once after the page was inserted: reads the tab's settings and
    // opens its database with no password.
    virtual void StartWork();
    // (Re)opens the database; the list when it opened, the lock pane if not.
    virtual void LoadDatabase(const wxString& password);
    // Closes an open encrypted database, leaving the lock pane shown.
    virtual void LockDatabase();
    // Reloads without a password once the database has a new key: an
    // encrypted one then waits behind the lock pane for that key.
    virtual void ReloadAfterNewPassword() { LoadDatabase(wxString()); }
    // The store closes while its file gets a new key, and nothing may
    // write to the file until the copy with that key has replaced it.
    virtual void CloseForNewPassword();
    // The key change failed: the file kept `oldKey`, the store opens again.
    virtual void ReopenAfterFailedNewPassword(const wxString& oldKey);
    virtual void SetFocusToTree();
    virtual void ApplySearch();
    virtual void ApplyInterfaceSettings(bool fontOnly);
    virtual bool IsDatabaseOpen();
    virtual bool IsDatabaseWritable();
    virtual bool IsDatabaseEncrypted();
    virtual bool IsReadOnly();
    virtual void SetReadOnly(bool readOnly);
    virtual MyDataProviderBase* GetDataProvider();
    virtual MyTreeBase* GetTree();
    virtual wxString GetDatabasePath();
    virtual void SetDatabasePath(const wxString& path);
    // An empty title gives the kind's default caption; the page's caption
    // follows when the panel is a notebook page.
    virtual void SetTabTitle(const wxString& title);
    // What only a tab of one kind does; null for the other kinds, so the
    // window around the tabs never needs to know a kind's class.
    virtual HistoryTabActions* History() { return nullptr; }
    virtual SnippetTabActions* Snippets() { return nullptr; }
    // Another tab stored an item here: select it and, when asked, open its
    // editor. Tabs without items ignore it.
    virtual void ShowCreatedItem(int64_t id, bool openEditor)
    {
        (void)id;
        (void)openEditor;
    }
    // The window around the tab is going: a paste of the tab still under
    // way ends now, while what its end puts back is still there.
    virtual void EndPastes() {}

    // Called with the search text every time it changes.
    void TrackSearchKeyboardLayout(const wxString& text);
    std::optional<int> GetSearchKeyboardLayout() const { return m_searchLayout.Layout(); }
    const wxString& GetLastSearchText() const { return m_searchLayout.LastText(); }

    const wxString& GetTabTitle() const { return m_title; }

    // The window around the tab, handed over by the tab factory; a tab
    // without one gets the null host.
    void SetHost(TabHost* host) { m_host = host; }
    TabHost& Host() const { return m_host ? *m_host : NullTabHost::Instance(); }
    TabHost* HostIfAny() const { return m_host; }

    int GetKind() const { return ftype; }
    const wxString& GetConfigPath() const { return ConfigPath; }
    // The database pages move a tab's settings to another group.
    void SetConfigPath(const wxString& group) { ConfigPath = group; }
    wxToolBar* GetToolBar() const { return ToolBar; }
    wxTextEntry* GetSearchBox() const { return SearchBox; }

protected:
    int ftype = 0;                     // MFB_CH or MFB_SN; 0 until the panel sets it
    wxString ConfigPath = "/Tab/1";    // "/Tab/%i", written by the database pages on moves
    wxToolBar* ToolBar = nullptr;      // child of the main window; may be null
    wxTextEntry* SearchBox = nullptr;  // set by the panel when it builds its search row

protected:
    // The modifiers of a key event as wxMOD_* flags (Ctrl is the real Ctrl
    // key, not the platform's command key).
    static int KeyModifiers(const wxKeyEvent& event);

    // One button of a tab's toolbar.
    struct ToolButton
    {
        int id;
        const char* icon; // a toolbar icon name
        wxString help;
    };
    // Rebuilds the tab's toolbar on the main window in toolbar `style`, a
    // separator between the groups; none for style 0 or an unknown style.
    // Its update-UI requests for ids firstId..lastId go to `onUpdate`.
    void BuildToolBar(int style, const std::vector<std::vector<ToolButton>>& groups, int firstId, int lastId,
                      std::function<void(wxUpdateUIEvent&)> onUpdate);
    // Destroys the toolbar BuildToolBar made, if it is still there.
    void DestroyToolBar();
    // The interface font and theme onto the panel and its list; the colours
    // and icons too unless `fontOnly`.
    void ApplyListStyle(MyTreeBase& tree, bool fontOnly);

    wxString m_databasePath; // ":memory:" for a history kept in memory
    wxString m_title;
    bool m_readOnly = false;
    SearchLayoutTracker m_searchLayout;
    TabHost* m_host = nullptr;

private:
    wxWeakRef<wxToolBar> m_toolBarRef;
    wxDECLARE_DYNAMIC_CLASS(MyTabFrameBase);
};
