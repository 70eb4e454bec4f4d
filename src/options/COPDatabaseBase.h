#pragma once

// The options page of one database tab (a "/Tab/%i" group): the toolbar
// (New tab, Move up, Move down, Delete tab on snippet pages, the Actions
// drop-down), the card "Database" (Active on snippet pages, Name, Path)
// and the actions both kinds share. These pages act on the live tabs at
// once for the name, the tab list, Active and the password; the rest waits
// for OK. Tab list changes are checked before anything is written.

#include "options/OptionPage.h"

#include <wx/treebase.h>

#include <functional>
#include <optional>

struct DatabaseTabState;
class COptionsDlg;
class DatabaseTabsHost;
class FluentToggle;
class wxMenu;
class wxTextCtrl;
class wxToolBar;

class COPDatabaseBase : public OptionPage
{
public:
    enum
    {
        ID_PAGE = 11002,
        ID_NEW_TAB = 10004,
        ID_MOVE_UP = 10005,
        ID_MOVE_DOWN = 10006,
        ID_DELETE_TAB = 10007,
        ID_ACTIONS = 10008,
        ID_OPEN_FOLDER = 10009,
        ID_SET_PASSWORD = 10010,
        ID_OPEN_BACKUP_FOLDER = 10011,
        ID_BACK_UP_NOW = 10012,
        ID_EMPTY_DB = 10013,
        ID_CLEAN_UP = 10014,
    };

    struct PathRow
    {
        wxPanel* panel = nullptr;
        wxTextCtrl* editor = nullptr;
    };

    COPDatabaseBase(wxWindow* parent, const wxString& group, long kind, OptionsHost& host, DatabaseTabsHost& tabs);

    const wxString& Group() const { return m_group; }
    void SetGroup(const wxString& group) { m_group = group; }
    long Kind() const { return m_kind; }
    wxTreeItemId TreeItem() const { return m_item; }
    void SetTreeItem(const wxTreeItemId& item) { m_item = item; }

    // Builds the controls and fills them; the dialog calls it once.
    virtual void CreateControls() = 0;
    virtual void MyInit() = 0;
    virtual void UpdateMenu() = 0;
    bool Veto() override { return CheckBeforeSave(); }
    virtual bool CheckBeforeSave() { return true; }

    void UpdateMoveTools();
    void SaveTabName();

    wxToolBar* ToolBar() const { return m_toolbar; }
    // Makes the toolbar again in the toolbar style now in force.
    void RebuildToolBar();
    wxMenu* ActionsMenu() const { return m_actions; }
    wxTextCtrl* NameField() const { return m_name; }
    wxTextCtrl* PathField() const { return m_path.editor; }
    FluentToggle* ActiveToggle() const { return m_active; }
    // Pops the Actions menu up left-aligned under its tool.
    void ShowActionsMenu();
    // The commands of the toolbar and the menu, as a click runs them.
    void RunCommand(int id);

    static void SetPathField(wxTextCtrl* editor, const wxString& path);
    // The value of a number field changed from `stored` into a whole number
    // of 0 or more, limited to `maximum` (the field shows the limited value);
    // nothing for an unchanged or unreadable field.
    static std::optional<long> ReadCountField(wxTextCtrl* field, wxString& stored, long maximum);

protected:
    void CreateTabToolBar();
    void CreateDatabaseCard();
    void InitDatabaseCard();
    PathRow AddPath(wxWindow* card, const wxString& label, const wxString& name, const wxString& toolTip,
                    std::function<void()> browse);
    wxString ConfiguredDatabaseFile() const;
    wxString Portable(const wxString& path) const;
    void WriteDBPath(const wxString& path);
    // Refuses a file that another tab uses or that cannot hold a database,
    // telling the user why; true when the file may be used.
    bool AcceptDatabaseFile(const wxString& path, bool needWrite);
    COptionsDlg* Dialog() const;
    void Refuse(const wxString& why);
    bool Loaded();
    DatabaseTabState State();

    virtual void OnDBPathChanged() = 0;
    // The Actions entries of one page kind.
    virtual void OnPageCommand(int) {}
    virtual void OnOpenFolder();
    void OnSetPassword();
    void OnActiveToggled();
    void OnNewTab();
    void OnMove(bool up);
    void OnDeleteTab();

    DatabaseTabsHost& m_tabs;
    wxString m_group;
    long m_kind;
    wxTreeItemId m_item;
    wxString m_storedName;
    wxTextCtrl* m_name = nullptr;
    wxWindow* m_nameRow = nullptr; // the name's title and box
    PathRow m_path;
    FluentToggle* m_active = nullptr;
    wxToolBar* m_toolbar = nullptr;
    wxMenu* m_actions = nullptr; // owned by the Actions tool
    bool m_dying = false;
};

// A built and filled page for a tab group of `kind` (history or snippets);
// null for another kind.
COPDatabaseBase* MakeDatabasePage(wxWindow* parent, const wxString& group, long kind, OptionsHost& host,
                                  DatabaseTabsHost& tabs);
