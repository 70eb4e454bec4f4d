/*
 * Carries what the option pages of history and snippet tabs have in common: the toolbar with its
 * Actions menu, the card with name and database path, and the steps that add, move, switch off and
 * delete a tab. Commands from toolbar and menu meet in RunCommand, which hands those it does not
 * know to OnPageCommand. A page is tied to its tab by m_group, the name of a configuration group.
 * Moving or deleting a tab renames groups, so the configuration, the pages and the tabs' host have
 * to follow each other in step.
 */
#include "options/COPDatabaseBase.h"

#include "core/kit/SettingsLayout.h"
#include "core/program/ShellPaths.h"
#include "core/shell/TabGroupEdit.h"
#include "core/shell/TabKeys.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentTextCtrl.h"
#include "kit/FluentToggle.h"
#include "kit/FluentToolTip.h"
#include "kit/MenuIcons.h"
#include "kit/SettingsUi.h"
#include "kit/ThemedMenus.h"
#include "kit/ToolbarIcons.h"
#include "kit/UiThemeSetup.h"
#include "options/COptionsDlg.h"
#include "options/DatabaseTabsHost.h"
#include "options/OptionsHost.h"
#include "options/OptionsTree.h"
#include "platform/ToolbarGeometry.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace {

// Only marked for the translation catalogue here; OnNewTab translates it at the time of use, when
// the language is known.
const char* kSnippetFilter = wxTRANSLATE("Kestrivon Snippets Database (*.sdb)|*.sdb|All Files (*.*)|*.*");

} // namespace

COPDatabaseBase::COPDatabaseBase(wxWindow* parent, const wxString& group, long kind, OptionsHost& host,
                                 DatabaseTabsHost& tabs)
    : OptionPage(parent, ID_PAGE, host), m_tabs(tabs), m_group(group), m_kind(kind)
{
}

// Null when the parent is not the options dialog, so callers test the result first.
COptionsDlg* COPDatabaseBase::Dialog() const
{
    return wxDynamicCast(GetParent(), COptionsDlg);
}

bool COPDatabaseBase::Loaded()
{
    return State().loaded;
}

// Asked from the host anew each time, under the present group: m_group changes when tabs are moved
// or deleted, and a kept copy could describe another tab.
DatabaseTabState COPDatabaseBase::State()
{
    return m_tabs.State(m_group);
}

void COPDatabaseBase::Refuse(const wxString& why)
{
    m_host.ShowError(this, why, _("Error"));
}

wxString COPDatabaseBase::ConfiguredDatabaseFile() const
{
    return GetPathToDBFileFromOptions(m_host.Config(), m_tabs.Folders(), m_group, m_kind);
}

wxString COPDatabaseBase::Portable(const wxString& path) const
{
    const TabPathContext folders = m_tabs.Folders();
    return MakePathPortable(path, folders.portable, folders.programFolder);
}

void COPDatabaseBase::WriteDBPath(const wxString& path)
{
    // A bare file name in the program folder stays relative to it.
    const wxString portable = Portable(path);
    // For example, a portable form of notes.sdb is stored as it is, while data/notes.sdb has a
    // folder part, so the path is written as it was passed in.
    tabkeys::Write(m_host.Config(), m_group, "DBPath", wxFileName(portable).GetPath().empty() ? portable : path);
}

// Shows the reason itself before it gives false, so a caller only has to stop. When both checks
// would fail, the user sees just the first reason.
bool COPDatabaseBase::AcceptDatabaseFile(const wxString& path, bool needWrite)
{
    if (tabedit::IsDatabaseUsedByOtherTab(m_host.Config(), m_tabs.Folders(), Portable(path))) {
        Refuse(_("The selected database is already used by another tab."));
        return false;
    }
    const wxString problem = tabedit::DatabasePathProblem(path, needWrite);
    if (!problem.empty()) {
        Refuse(problem);
        return false;
    }
    return true;
}

// ---- Toolbar and Actions menu ---------------------------------------------

void COPDatabaseBase::CreateTabToolBar()
{
    // Destroying the old toolbar also takes it out of the sizer and deletes the old Actions menu
    // along with its tool; m_actions is set anew below.
    if (m_toolbar)
        m_toolbar->Destroy();
    m_toolbar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_NODIVIDER | wxTB_HORZ_LAYOUT, "toolbar");
    EnableFluentToolBarToolTips(m_toolbar);
    const int style = m_tabs.ToolbarStyle();
    const bool fluent = IsFluentToolbarStyle(style);
    const int size = fluent ? ToolbarIconSize(style) : 32;
    if (fluent)
        StyleToolBar(m_toolbar, size);
    m_toolbar->SetToolBitmapSize(wxSize(size, size));
    auto picture = [&](const char* icon, bool disabled) {
        if (fluent)
            return ToolbarIcons::Get(icon, size, disabled);
        // An empty bundle leaves it to the toolkit to make the greyed picture from the normal one.
        return disabled ? wxBitmapBundle() : ToolbarIcons::GetMenuBitmap(icon, style, false);
    };
    auto add = [&](int id, const char* icon, const wxString& help) {
        m_toolbar->AddTool(id, wxString(), picture(icon, false), picture(icon, true), wxITEM_NORMAL, help);
    };
    add(ID_NEW_TAB, "new", _("New tab") + " (" + _("Snippets") + ")");
    add(ID_MOVE_UP, "up", _("Move up"));
    add(ID_MOVE_DOWN, "down", _("Move down"));
    if (m_kind == kTabSnippets)
        add(ID_DELETE_TAB, "delete", _("Delete tab"));
    m_toolbar->AddSeparator();
    const char* actionsIcon = fluent ? "actions" : "rename";
    m_toolbar->AddTool(ID_ACTIONS, _("Actions"), picture(actionsIcon, false), picture(actionsIcon, true),
                       wxITEM_DROPDOWN, wxString());

    m_actions = new wxMenu;
    AppendIconItem(m_actions, ID_OPEN_FOLDER, _("&Open folder"), "folder", style);
    AppendIconItem(m_actions, ID_SET_PASSWORD, _("&Set Password"), "lock", style);
    if (m_kind == kTabHistory) {
        AppendIconItem(m_actions, ID_CLEAN_UP, _("&Clean up database..."), fluent ? "cleanup" : "options",
                       style);
        AppendIconItem(m_actions, ID_EMPTY_DB, _("&Empty database"), "empty_database", style);
    } else {
        m_actions->AppendSeparator();
        AppendIconItem(m_actions, ID_OPEN_BACKUP_FOLDER, _("&Open backup folder"), "folder", style);
        AppendIconItem(m_actions, ID_BACK_UP_NOW, _("&Back up now"), "backup", style);
    }
    ApplyThemeToMenu(m_actions);
    // The tool owns the menu; the toolkit pops it up for the arrow.
    m_toolbar->SetDropdownMenu(ID_ACTIONS, m_actions);
    m_toolbar->Realize();
    // Index 0 keeps the toolbar above the cards also when RebuildToolBar makes it later.
    m_sizer->Insert(0, m_toolbar, 0, wxEXPAND);

    m_toolbar->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) {
        if (e.GetId() == ID_ACTIONS)
            ShowActionsMenu();
        else
            RunCommand(e.GetId());
    });
    // The toolkit would drop the menu under the arrow alone; taken here, it
    // drops under the whole tool, as for a click on the tool.
    m_toolbar->Bind(wxEVT_TOOL_DROPDOWN, [this](wxCommandEvent&) { ShowActionsMenu(); }, ID_ACTIONS);
    // Menu commands reach the toolbar when the toolkit shows the menu, the
    // page when ShowActionsMenu does.
    auto menu = [this](wxCommandEvent& e) { RunCommand(e.GetId()); };
    // The range includes both ids: a menu entry with an id outside it would not reach RunCommand
    // this way. The handler does not skip the event, so a command the toolbar has handled is not
    // run again by the page.
    m_toolbar->Bind(wxEVT_MENU, menu, ID_OPEN_FOLDER, ID_CLEAN_UP);
    Bind(wxEVT_MENU, menu, ID_OPEN_FOLDER, ID_CLEAN_UP);
}

// Does nothing before the toolbar has first been created. The new tools and menu entries know
// nothing of the tab's state, so it has to be set on them again.
void COPDatabaseBase::RebuildToolBar()
{
    if (!m_toolbar)
        return;
    CreateTabToolBar();
    UpdateMoveTools();
    UpdateMenu();
    Layout();
}

void COPDatabaseBase::ShowActionsMenu()
{
    const int pos = m_toolbar->GetToolPos(ID_ACTIONS);
    wxCHECK_RET(pos != wxNOT_FOUND, "drop down message for unknown tool");
    int x = 0, y = 0, w = 0, h = 0;
    // The fallback is the toolbar's lower left corner. When the tool's bounds are known, they
    // count from the toolbar's own corner and its position is added: a tool at 120, 2 that is 30
    // high, in a toolbar at 0, 0, puts the menu at 120, 32.
    wxPoint at = m_toolbar->GetPosition() + wxPoint(0, m_toolbar->GetSize().y);
    if (platform::ToolItemBounds(m_toolbar->GetHandle(), pos, x, y, w, h) && w > 0)
        at = m_toolbar->GetPosition() + wxPoint(x, y + h);
    PopupMenu(m_actions, at);
}

void COPDatabaseBase::RunCommand(int id)
{
    switch (id) {
    case ID_NEW_TAB:
        OnNewTab();
        break;
    case ID_MOVE_UP:
    case ID_MOVE_DOWN:
        OnMove(id == ID_MOVE_UP);
        break;
    case ID_DELETE_TAB:
        OnDeleteTab();
        break;
    case ID_ACTIONS:
        ShowActionsMenu();
        break;
    case ID_OPEN_FOLDER:
        OnOpenFolder();
        break;
    case ID_SET_PASSWORD:
        OnSetPassword();
        break;
    default:
        OnPageCommand(id);
        break;
    }
}

// ---- Card "Database" ------------------------------------------------------

COPDatabaseBase::PathRow COPDatabaseBase::AddPath(wxWindow* card, const wxString& label, const wxString& name,
                                                  const wxString& toolTip, std::function<void()> browse)
{
    PathRow row;
    row.panel = new wxPanel(card, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                            "panel");
    row.panel->SetFont(card->GetFont());
    row.panel->SetBackgroundColour(card->GetBackgroundColour());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    row.panel->SetSizer(sizer);
    sizer->Add(SettingsUi::Label(row.panel, this, label, false), 0, wxEXPAND | wxBOTTOM, FromDIPScaled(this, 8));
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(line, 0, wxEXPAND);
    // Read-only, as the path is changed with the Browse button and not by typing.
    auto* box = new FluentTextCtrl(row.panel, wxID_ANY, wxString(), wxTE_READONLY);
    box->ApplyStyle(row.panel->GetFont(), ToWx(GetUiTheme().ControlBackground), ToWx(GetUiTheme().Text));
    box->SetName(name + "Field");
    box->GetEditor()->SetName(name);
    box->SetMinSize(wxSize(FromDIPScaled(this, 240), box->GetMinSize().y));
    line->Add(box, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, FromDIPScaled(this, 8));
    auto* button = new wxButton(row.panel, wxID_ANY, _("Browse..."), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, name + "Browse");
    button->SetFont(row.panel->GetFont());
    button->SetToolTip(toolTip);
    line->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    // The handler keeps its own copy of `browse`, which is needed long after this call has
    // returned.
    button->Bind(wxEVT_BUTTON, [browse](wxCommandEvent&) { browse(); });
    card->GetSizer()->Add(row.panel, 0, wxEXPAND | wxALL, FromDIPScaled(this, 16));
    row.editor = box->GetEditor();
    return row;
}

void COPDatabaseBase::CreateDatabaseCard()
{
    FluentSettingsCard* card = SettingsUi::AddCard(this, m_sizer, _("Database"), true);
    if (m_kind == kTabSnippets) {
        // Only snippet pages get this toggle, so InitDatabaseCard tests m_active before it fills
        // it.
        m_active = SettingsUi::AddToggle(card, wxID_ANY, _("Active"), "Active");
        m_active->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnActiveToggled(); });
    }
    SettingsUi::Row row = SettingsUi::AddRow(card, this, _("Name"), _("Also used as the tab title"));
    auto* box = new FluentTextCtrl(row.row, wxID_ANY, wxString(), wxTE_PROCESS_ENTER);
    box->ApplyStyle(row.row->GetFont(), ToWx(GetUiTheme().ControlBackground), ToWx(GetUiTheme().Text));
    box->SetMinSize(wxSize(FromDIPScaled(this, 200), box->GetMinSize().y));
    row.sizer->Add(box, 0, wxALIGN_CENTER_VERTICAL);
    m_name = box->GetEditor();
    m_nameRow = row.row;
    m_name->SetName("TabName");
    // Enter and the loss of focus both save. After Enter the name equals m_storedName, so leaving
    // the field then does nothing more.
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { SaveTabName(); });
    m_name->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        SaveTabName();
        // The text control needs the focus event for its own work, so it is passed on.
        e.Skip();
    });
    m_path = AddPath(card, _("Path to the database"), "DBPath", _("Choose a new database"),
                     [this] { OnDBPathChanged(); });
    card->GetSizer()->AddSpacer(FromDIPScaled(this, 8));
}

void COPDatabaseBase::InitDatabaseCard()
{
    const wxConfigBase& config = m_host.Config();
    m_storedName = tabkeys::ReadString(config, m_group, "TabName", wxString());
    // A tab never named carries the built-in title in the tree and the
    // window: the field shows that one, and saves it only once edited.
    m_name->ChangeValue(m_storedName.empty() ? ScopedTitle(int(m_kind), wxString()) : m_storedName);
    SetPathField(m_path.editor, Portable(ConfiguredDatabaseFile()));
    // A tab without the key counts as active, here as in OnDeleteTab.
    if (m_active)
        m_active->SetValue(tabkeys::ReadBool(config, m_group, "active", true));
}

void COPDatabaseBase::SetPathField(wxTextCtrl* editor, const wxString& path)
{
    editor->ChangeValue(path);
    editor->SetToolTip(path);
    // Shows the beginning of a path too long for the field; the tooltip has all of it.
    editor->SetInsertionPoint(0);
}

// Gives a number only for a new and valid text, and nothing for one that is unchanged, empty, not
// all digits or too large to convert. With a maximum of 1000, typing 5000 gives 1000, and typing
// 007 gives 7. The field and `stored` then both hold the number as used, so the next call gives
// nothing until the text is edited again.
std::optional<long> COPDatabaseBase::ReadCountField(wxTextCtrl* field, wxString& stored, long maximum)
{
    const wxString text = field->GetValue();
    unsigned long value = 0;
    // Digits only: the library's conversion would take "-1" as a huge number.
    if (text == stored || text.empty() || text.find_first_not_of("0123456789") != wxString::npos ||
        !text.ToULong(&value))
        return std::nullopt;
    const long limited = long(std::min<unsigned long>(value, (unsigned long)maximum));
    stored = wxString::Format("%ld", limited);
    field->ChangeValue(stored);
    return limited;
}

void COPDatabaseBase::SaveTabName()
{
    // The loss of focus can bring control here while the page is going away, or after a deletion,
    // when m_group no longer names this page's tab; nothing may be written then.
    if (m_dying || IsBeingDeleted() || !m_item.IsOk() || !m_name || m_name->GetValue() == m_storedName)
        return;
    if (m_storedName.empty() && m_name->GetValue() == ScopedTitle(int(m_kind), wxString()))
        return;
    // Set before the calls below, so that a change of focus they might cause finds nothing left to
    // save.
    m_storedName = m_name->GetValue();
    if (COptionsDlg* dlg = Dialog())
        dlg->RetitleDatabasePage(this, ScopedTitle(int(m_kind), m_storedName));
    m_tabs.SetTabTitle(m_group, m_storedName);
    tabkeys::Write(m_host.Config(), m_group, "TabName", m_storedName);
}

// ---- Shared actions -------------------------------------------------------

void COPDatabaseBase::OnOpenFolder()
{
    // A group without a stored type is taken for a history tab.
    const long type = tabkeys::ReadLong(m_host.Config(), m_group, "type", kTabHistory);
    const wxString file = GetPathToDBFileFromOptions(m_host.Config(), m_tabs.Folders(), m_group, type);
    wxBusyCursor busy;
    if (!m_tabs.OpenFolder(wxFileName(file).GetPath()))
        Refuse(wxString::Format(_("The folder \"%s\" could not be opened."), wxFileName(file).GetPath()));
}

void COPDatabaseBase::OnSetPassword()
{
    wxCHECK_RET(Loaded(), "p");
    m_tabs.ShowSetPassword(this, m_group);
    UpdateMenu();
}

void COPDatabaseBase::UpdateMoveTools()
{
    // A tool is enabled when the tree has a neighbour on that side. A new order concerns other
    // pages too, which is why OnNewTab and OnMove call this for every page.
    COptionsDlg* dlg = Dialog();
    if (!m_toolbar || !dlg || !m_item.IsOk())
        return;
    m_toolbar->EnableTool(ID_MOVE_UP, dlg->Tree()->GetPrevSibling(m_item).IsOk());
    m_toolbar->EnableTool(ID_MOVE_DOWN, dlg->Tree()->GetNextSibling(m_item).IsOk());
}

void COPDatabaseBase::OnActiveToggled()
{
    const bool on = m_active->GetValue();
    wxConfigBase& config = m_host.Config();
    if (!on) {
        // Removed from the window first: a refusal there leaves the
        // configuration and the toggle as they were.
        if (tabedit::WouldLeaveNoActiveTab(ReadTabGroups(config), m_group, [](long t) {
                // Only history and snippet tabs count as tabs that may remain.
                return t == kTabHistory || t == kTabSnippets;
            })) {
            m_active->SetValue(true);
            Refuse(_("You can't delete or deactivate the only active tab. Add or activate another tab first."));
            return;
        }
        if (!m_tabs.LoadTab(m_group, false)) {
            m_active->SetValue(true);
            return;
        }
        tabkeys::Write(config, m_group, "active", false);
    } else {
        tabkeys::Write(config, m_group, "active", true);
        if (m_tabs.LoadTab(m_group, true))
            m_tabs.ApplyInterfaceFont();
    }
    UpdateMenu();
}

void COPDatabaseBase::OnNewTab()
{
    COptionsDlg* dlg = Dialog();
    wxCHECK_RET(dlg, "no dialog");
    const wxString chosen = m_tabs.ChooseFile(this, _("Choose a new database"), m_tabs.Folders().dataFolder,
                                              wxGetTranslation(kSnippetFilter), false);
    if (chosen.empty())
        return;
    if (!AcceptDatabaseFile(chosen, false))
        return;
    wxConfigBase& config = m_host.Config();
    // The tab is named after the file without its extension: work.sdb gives work. The group has to
    // exist before LoadTab and AddDatabaseTab are given its name.
    const wxString group = tabedit::AddSnippetTab(config, Portable(chosen), wxFileName(chosen).GetName());
    m_tabs.LoadTab(group, true);
    m_tabs.ApplyInterfaceFont();
    const wxTreeItemId item = dlg->AddDatabaseTab(group);
    if (item.IsOk())
        dlg->Tree()->SelectItem(item);
    for (COPDatabaseBase* page : dlg->DatabasePages())
        page->UpdateMoveTools();
}

// Changes places with the neighbour by swapping the two configuration groups. Whatever holds a
// group name follows after that: the host's tabs, both pages and the dialog. A refused swap
// returns before any of them is touched.
void COPDatabaseBase::OnMove(bool up)
{
    COptionsDlg* dlg = Dialog();
    wxCHECK_RET(dlg, "no dialog");
    const wxTreeItemId other = up ? dlg->Tree()->GetPrevSibling(m_item) : dlg->Tree()->GetNextSibling(m_item);
    COPDatabaseBase* neighbour = dlg->DatabasePageOf(other);
    wxCHECK_RET(neighbour, "no neighbour");
    // Copies, as the groups of both pages are overwritten below.
    const wxString mine = m_group, theirs = neighbour->Group();
    // Which of the two stands further right, known before the groups move.
    const int myIndex = m_tabs.TabIndex(mine), theirIndex = m_tabs.TabIndex(theirs);
    const tabedit::Outcome out =
        tabedit::SwapTabGroups(m_host.Config(), tabedit::TabNumber(mine), tabedit::TabNumber(theirs));
    if (!out.done) {
        Refuse(out.why);
        return;
    }
    m_tabs.RetargetTabs(out.renames);
    m_group = theirs;
    neighbour->SetGroup(mine);
    dlg->SwapDatabasePages(this, neighbour);
    // The window's order changes only when both tabs have an index, by moving the right one to the
    // left. With this page's tab at 2 and the other at 1 it is this page's tab that moves, already
    // under its new name in m_group.
    if (myIndex >= 0 && theirIndex >= 0)
        m_tabs.MoveTabLeft(myIndex > theirIndex ? m_group : neighbour->Group());
    dlg->Tree()->SelectItem(m_item);
    for (COPDatabaseBase* page : dlg->DatabasePages())
        page->UpdateMoveTools();
}

void COPDatabaseBase::OnDeleteTab()
{
    wxCHECK_RET(m_kind == kTabSnippets, "type == MyTabFrameBase::MFB_SN");
    COptionsDlg* dlg = Dialog();
    wxCHECK_RET(dlg, "no dialog");
    const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon");
    // Cancel is the default button, so a hasty Enter deletes nothing.
    if (m_tabs.Ask(this, _("Are you sure?"), caption, wxOK | wxCANCEL | wxICON_EXCLAMATION | wxCANCEL_DEFAULT) !=
        wxOK)
        return;
    // Asked before the deletion, as OnOpenFolder reads the path from the group that is about to
    // go. Either answer goes on with the deletion.
    if (m_tabs.Ask(this,
                   _("The database file and its backups will not be deleted automatically. Open the database folder "
                     "to delete them manually?"),
                   caption, wxYES_NO | wxICON_INFORMATION) == wxYES)
        OnOpenFolder();

    wxConfigBase& config = m_host.Config();
    const bool active = tabkeys::ReadBool(config, m_group, "active", true);
    // Deleting an inactive tab leaves the number of active ones as it is, so only an active tab
    // needs this check.
    if (active) {
        if (tabedit::WouldLeaveNoActiveTab(ReadTabGroups(config), m_group, [](long t) {
                return t == kTabHistory || t == kTabSnippets;
            })) {
            Refuse(_("You can't delete or deactivate the only active tab. Add or activate another tab first."));
            return;
        }
    }
    // Everything the deletion needs is checked before the tab goes: a
    // refusal after that would leave the tab gone and its group still there.
    if (const wxString why = tabedit::DeleteProblem(config, tabedit::TabNumber(m_group)); !why.empty()) {
        Refuse(why);
        return;
    }
    // An inactive tab need not be unloaded. When the host refuses, the configuration group has not
    // been touched yet.
    if (active && !m_tabs.LoadTab(m_group, false))
        return;
    const tabedit::Outcome out = tabedit::DeleteTabGroup(config, tabedit::TabNumber(m_group));
    if (!out.done) {
        // The tab is back as it was; the group never changed.
        if (active)
            m_tabs.LoadTab(m_group, true);
        Refuse(out.why);
        return;
    }
    // The deletion can rename the groups of other tabs, and host and pages have to follow. This
    // page keeps its old group name, which may by now be another tab's, so the loop passes it
    // over.
    m_tabs.RetargetTabs(out.renames);
    for (const tabedit::Rename& r : out.renames)
        for (COPDatabaseBase* page : dlg->DatabasePages())
            if (page != this && page->Group() == r.from) {
                page->SetGroup(r.to);
                break;
            }
    // Set before the page is removed: the name field losing the focus could otherwise make
    // SaveTabName write to a group that is gone or belongs to another tab.
    m_dying = true;
    dlg->RemoveDatabasePage(this);
}
