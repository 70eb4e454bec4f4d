// The snippet tab's menu bar, context menu, toolbar, update-UI rules and
// keys. SnippetTabRules decides; this file builds and carries out.

#include "snippets/SNFrame.h"

#include "core/options/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "core/hotkeys/HotkeyModel.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentSearchBox.h"
#include "kit/MenuIcons.h"
#include "kit/SearchTyping.h"
#include "kit/ThemedMenus.h"
#include "snippets/SNTreeCtrl.h"
#include "tabs/TabList.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

using namespace sncmd;
using historycmd::MenuLabel;

namespace {

// A tool's shortcut after its name, with the key names of the interface
// language.
wxString InBrackets(const char* keys) { return " (" + ShortcutDisplayText(keys) + ")"; }

// Takes the text by value, so the caller's string stays as it is. Every ampersand goes: "&Paste to
// active window" becomes "Paste to active window", fit for a tooltip.
wxString NoMnemonic(wxString text)
{
    text.Replace("&", wxString());
    return text;
}

// Shared by the Snippet menu and the context menu, so both offer the same commands in the same
// order. MakeItem is the caller's item-building lambda, which carries the icon style. The groups
// end with a separator, so callers append their own items directly after.
template <class MakeItem>
void AppendItemGroups(wxMenu* menu, const MakeItem& Item)
{
    Item(menu, Paste, _("&Paste to active window"), "\t " + ShortcutDisplayText("Enter \\ Space \\ Arrow Right"),
         "paste_clipboard");
    Item(menu, Copy, _("&Copy to clipboard"), "\t " + ShortcutDisplayText("Ctrl+C"), "copy_clipboard");
    Item(menu, TypeIn, _("&Type in"), "\tCtrl+Z", "typein");
    menu->AppendSeparator();
    Item(menu, Add, _("&Add"), "\tCtrl+N", "new");
    Item(menu, Edit, _("&Edit"), "\tF2", "rename");
    Item(menu, Delete, _("&Delete"), "\tCtrl+Delete", "delete");
    menu->AppendSeparator();
}

// Icon names by command id, for changing the icons of menus that already exist. The names repeat
// those given in CreateMenus, so a changed icon or a new command has to be entered in both places.
// Built on the first call and kept, which makes the returned reference lasting.
const std::vector<MenuIconRow>& IconTable()
{
    static const std::vector<MenuIconRow> table = {
        {Paste, "paste_clipboard", false, false}, {Copy, "copy_clipboard", false, false},
        {TypeIn, "typein", false, false},         {Edit, "rename", false, false},
        {Delete, "delete", false, false},         {Add, "new", false, false},
        {5022, "options", false, false},          {sncmd::LockDatabase, "lock", false, false},
        {10123, "lock", false, false},            {5006, "power-off_red", false, false},
        {10107, "hide", false, false},            {Backup, "backup", false, false},
        {Restore, "restore", false, false},       {CopyToDatabase, "copy_database", false, false},
        {ResetFilter, "clear_filter", false, false}, {sncmd::ClearFilter, "locate", false, false},
        {10112, "quick_options", true, false},
    };
    return table;
}

} // namespace

// Can be called again at any time, since it first removes what an earlier call built. The new bar
// is not attached to a frame here; InstallMenuBar does that.
void SNFrame::CreateMenus()
{
    DestroyMenus();
    // Read once for the whole build. A later change of the setting reaches these menus through
    // UpdateMenuIcons or another build.
    const int style = int(Host().Live().ToolbarSettings2);
    auto Item = [style](wxMenu* m, int id, const wxString& label, const wxString& keys, const char* icon) {
        return AppendIconItem(m, id, MenuLabel(label, keys), icon, style);
    };
    m_menuBar = new wxMenuBar;

    auto* file = new wxMenu;
    auto* quick = new wxMenu;
    // The check items are appended without a state; OnUpdateCommand sets their marks from the
    // current options.
    quick->AppendCheckItem(10112, MenuLabel(_("Hide after copying or pasting"), "\tCtrl+F2"));
    quick->AppendCheckItem(CollapseAfterPaste, MenuLabel(_("Collapse tree after copying or pasting"), "\tCtrl+F3"));
    quick->AppendCheckItem(Shortcuts, MenuLabel(_("Shortcuts"), "\tCtrl+F6"));
    quick->AppendCheckItem(10111, _("&Always on top"));
    AppendIconSubMenu(file, quick, _("&Quick Options"), "quick_options", style);
    file->AppendSeparator();
    Item(file, 5022, _("&Options..."), "\tF4", "options");
    file->AppendSeparator();
    // The mnemonic is put in front of the translated text, so the translation itself is looked up
    // without an ampersand.
    Item(file, Backup, "&" + _("Back up"), wxString(), "backup");
    Item(file, Restore, _("&Restore"), wxString(), "restore");
    Item(file, sncmd::LockDatabase, _("&Lock database"), wxString(), "lock");
    Item(file, 10123, _("&Lock all databases"), wxString(), "lock");
    file->AppendSeparator();
    Item(file, 10107, _("&Minimize to tray"), "\tEsc", "hide");
    Item(file, 5006, _("E&xit"), "\tAlt+X", "power-off_red");
    m_menuBar->Append(file, _("&File"));

    auto* snippet = new wxMenu;
    AppendItemGroups(snippet, Item);
    snippet->Append(Sort, _("Sort items..."));
    snippet->AppendSeparator();
    Item(snippet, CopyToDatabase, _("Copy to &another database"), wxString(), "copy_database");
    m_menuBar->Append(snippet, "&" + _("Snippet"));

    auto* help = new wxMenu;
    Item(help, 5009, _("&Help"), "\tF1", "help");
    Item(help, 5014, _("&About Kestrivon..."), "\tAlt+F1", "information");
    Item(help, 10127, _("What's new..."), wxString(), "information");
    Item(help, 10113, _("Run Tutorial..."), wxString(), "tutorial");
    help->AppendSeparator();
    Item(help, 10120, _("Check for &updates..."), wxString(), "updates");
    help->AppendSeparator();
    Item(help, 5122, _("&Visit homepage"), wxString(), "home");
    Item(help, 10117, _("&Send feedback"), wxString(), "mail");
    Item(help, 10118, _("&Community page"), wxString(), "community");
    Item(help, 10119, _("&Share"), wxString(), "share");
    help->AppendSeparator();
    Item(help, 10126, _("Copy version information"), wxString(), "copy_clipboard");
    m_menuBar->Append(help, _("&Help"));

    m_contextMenu = new wxMenu;
    AppendItemGroups(m_contextMenu, Item);
    Item(m_contextMenu, CopyToDatabase, _("Copy to &another database"), wxString(), "copy_database");
    m_contextMenu->AppendSeparator();
    // Relabelled by their update-UI rules.
    AppendIconItem(m_contextMenu, ResetFilter, "!", "clear_filter", style);
    AppendIconItem(m_contextMenu, sncmd::ClearFilter, "!", "locate", style);

    // Set together with the raw pointer, because DestroyMenus asks this reference, not m_menuBar,
    // whether there is a bar to delete.
    m_menuBarRef = m_menuBar;
    CreateToolBar();
}

// Leaves both menu pointers null, which UpdateMenuIcons and InstallMenuBar test for, so a second
// call does no harm.
void SNFrame::DestroyMenus()
{
    if (m_menuBarRef) {
        // The bar is taken off its frame before it is deleted; otherwise the frame would go on
        // using a dead pointer. The comparison leaves alone a bar that another tab has installed
        // in the meantime.
        if (wxFrame* frame = m_menuBar->GetFrame(); frame && frame->GetMenuBar() == m_menuBar)
            frame->SetMenuBar(nullptr);
        delete m_menuBar;
    }
    m_menuBar = nullptr;
    delete m_contextMenu;
    m_contextMenu = nullptr;
    DestroyToolBar();
}

// Does nothing if the top window is not a wxFrame, if no menus have been built, or if this bar is
// already in place, so it can be called on every tab change.
void SNFrame::InstallMenuBar()
{
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
    if (!frame || !m_menuBar || frame->GetMenuBar() == m_menuBar)
        return;
    // The frame does not own a tab's menu bar: the tab deletes its own.
    frame->SetMenuBar(m_menuBar);
    // Works on the frame, so it has to come after the bar has been set.
    ApplyThemeToMenuBar(frame);
}

// The inner lists are the button groups. Labels reuse the menu translations without their
// mnemonics, with the keys in brackets. The tools ask the same OnUpdateCommand as the menu items,
// so a command is enabled or disabled alike in both places.
void SNFrame::CreateToolBar()
{
    BuildToolBar(int(Host().Live().ToolbarSettings2),
                 {{{Paste, "paste_clipboard",
                    NoMnemonic(_("&Paste to active window")) + InBrackets("Enter \\ Space \\ Arrow Right")},
                   {Copy, "copy_clipboard", NoMnemonic(_("&Copy to clipboard")) + InBrackets("Ctrl+C")},
                   {TypeIn, "typein", NoMnemonic(_("&Type in")) + InBrackets("Ctrl+Z")}},
                  {{MoveUp, "up", _("Move up") + InBrackets("Ctrl+Arrow Up")},
                   {MoveDown, "down", _("Move down") + InBrackets("Ctrl+Arrow Down")}},
                  {{Delete, "delete", NoMnemonic(_("&Delete")) + InBrackets("Ctrl+Delete")},
                   {Edit, "rename", NoMnemonic(_("&Edit")) + " (F2)"},
                   {Add, "new", NoMnemonic(_("&Add")) + InBrackets("Ctrl+N")}}},
                 Tree, Sort, [this](wxUpdateUIEvent& event) { OnUpdateCommand(event); });
}

// Changes the icons in place, without a rebuild, so an installed menu bar stays on its frame.
void SNFrame::UpdateMenuIcons()
{
    const int style = int(Host().Live().ToolbarSettings2);
    if (m_menuBar)
        for (size_t i = 0; i < m_menuBar->GetMenuCount(); ++i) {
            SetMenuIconsById(m_menuBar->GetMenu(i), style, IconTable());
            // The Help commands have no rows in IconTable, so they get their icons from this
            // second call, which is made for every menu of the bar.
            SetHelpMenuIcons(m_menuBar->GetMenu(i), style);
        }
    if (m_contextMenu)
        SetMenuIconsById(m_contextMenu, style, IconTable());
}

// ---- Update-UI ------------------------------------------------------------------

sncmd::Context SNFrame::CommandContext()
{
    // A fresh picture of the tab for the command rules. Without a focused row, the focus and
    // sibling fields keep their defaults.
    Context c;
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    if (focused.IsOk()) {
        // A row can lack data; then focusedWithData and the type stay at their defaults, while the
        // siblings are still looked up.
        if (const auto* d = static_cast<SNTreeCtrl::MyItemData*>(m_tree->GetItemData(focused))) {
            c.focusedWithData = true;
            c.focusedType = d->type;
        }
        c.hasPrevSibling = m_tree->GetPrevSibling(focused).IsOk();
        c.hasNextSibling = m_tree->GetNextSibling(focused).IsOk();
    }
    // The root is not an item for the user: a count of 6 with a root gives 5, and an empty tree
    // without a root gives 0. The cast comes first so that the subtraction is signed.
    c.items = int(m_tree->GetCount()) - (m_tree->GetRootItem().IsOk() ? 1 : 0);
    c.open = IsDatabaseOpen();
    c.writable = IsDatabaseWritable();
    c.encrypted = IsDatabaseEncrypted();
    c.storeBusy = IsStoreBusy();
    c.filterActive = IsFilterActive();
    c.otherWritableSnippetTab = !WritableSnippetTabs(Host().AllTabs(), this).empty();
    const LiveOptions& live = Host().Live();
    c.collapseAfterPaste = live.CollapseTreeAfterPasting;
    c.useShortcuts = live.UseShortcutsSN;
    return c;
}

// Answers for the menus and the toolbar alike. The context is gathered anew for each event, so
// nothing has to be notified when focus, filter or options change, but CommandContext has to stay
// cheap.
void SNFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    const auto state = UpdateUi(event.GetId(), CommandContext());
    // No rule for this id: the event is passed on so that another handler can answer it.
    if (!state) {
        event.Skip();
        return;
    }
    event.Enable(state->enabled);
    // The mark and the label are optional. Where the rule gives none, the event is left without
    // one and the item keeps what it has.
    if (state->checked)
        event.Check(*state->checked);
    if (state->label)
        event.SetText(*state->label);
}

// ---- Context menu and toggles -------------------------------------------------

void SNFrame::OnItemMenu(wxTreeEvent& event)
{
    if (Host().TakeSuppressedContextMenu())
        return;
    // Raised only around the selection made by this code and lowered before the menu opens, so
    // commands chosen from the menu do not run with it set.
    m_busy = true;
    if (event.GetItem().IsOk())
        m_tree->SelectItem(event.GetItem());
    m_busy = false;
    // The point is in the tree's client coordinates, while the popup wants this window's, so it is
    // converted by way of the screen. An event without a point, as one from the keyboard may be,
    // opens the menu in the middle: at 200, 150 in an area of 400 by 300.
    wxPoint at = event.GetPoint();
    if (at == wxDefaultPosition)
        at = wxPoint(GetClientSize().x / 2, GetClientSize().y / 2);
    else
        at = ScreenToClient(m_tree->ClientToScreen(at));
    // When this hook is set it takes the place of the real popup, which would block until the user
    // closes the menu.
    if (PopupContextMenu)
        PopupContextMenu(*m_contextMenu, at);
    else
        PopupMenu(m_contextMenu, at);
    Host().UpdateShortcutLabelsState();
}

// Only flips the option. The check mark follows at the next update-UI event, when CommandContext
// reads the option again.
void SNFrame::OnCollapseTreeClick(wxCommandEvent&)
{
    LiveOptions& live = Host().LiveForChange();
    live.CollapseTreeAfterPasting = !live.CollapseTreeAfterPasting;
}

void SNFrame::OnShortcutsClick(wxCommandEvent&)
{
    // The order matters: the icons are reset while the old setting still holds and changed once
    // the new one is in place. Keep the flip between the two calls.
    m_tree->ResetNumberIcon();
    LiveOptions& live = Host().LiveForChange();
    live.UseShortcutsSN = !live.UseShortcutsSN;
    m_tree->ChangeNumberIcon();
    m_tree->Refresh(false);
}

// ---- Keys -------------------------------------------------------------------------

namespace {

// Walks up the parents, with the window itself counted as inside; a null window gives false. The
// search box needs this because its key events come from the editor inside it.
bool Within(wxWindow* window, wxWindow* box)
{
    for (wxWindow* w = window; w; w = w->GetParent())
        if (w == box)
            return true;
    return false;
}

} // namespace

// Works in three steps: collect the state into a KeyInput, let Decide choose an action, carry it
// out. A branch that returns without Skip swallows the key, so neither the focused control nor a
// character event sees it.
void SNFrame::OnKeyDown(wxKeyEvent& event)
{
    using snkeys::Action;
    // Null when the sender is not a window; then none of the tests below matches and the source
    // keeps its default.
    auto* from = dynamic_cast<wxWindow*>(event.GetEventObject());
    snkeys::KeyInput in;
    in.keyCode = event.GetKeyCode();
    in.unicode = int(event.GetUnicodeKey());
    in.modifiers = KeyModifiers(event);
    if (from == m_tree)
        in.source = snkeys::Source::Tree;
    else if (Within(from, m_search))
        in.source = snkeys::Source::SearchEditor;
    else if (from == m_clearButton)
        in.source = snkeys::Source::ClearButton;
    const LiveOptions& live = Host().Live();
    in.useShortcuts = live.UseShortcutsSN;
    in.shortcutList = live.ShortcutList;
    in.pasteAfterShortcut = live.PasteAfterShrortcutSN;
    in.godMode = live.GodMode;
    in.searchPending = IsSearchPending();
    const wxTreeItemId focused = m_tree->GetFocusedItem();
    in.focusedValid = focused.IsOk();
    if (focused.IsOk())
        if (const auto* d = static_cast<SNTreeCtrl::MyItemData*>(m_tree->GetItemData(focused)))
            in.focusedIsFolder = d->type == SNT_FOLDER;

    // Posts the event the tree itself sends for an activated row, so the keyboard takes the same
    // path as a double click. It is queued to run after this key handler has returned, and the
    // queue owns the event, so it is not deleted here.
    auto activate = [this](const wxTreeItemId& item) {
        auto* activated = new wxTreeEvent(wxEVT_TREE_ITEM_ACTIVATED, m_tree->GetId());
        activated->SetEventObject(m_tree);
        activated->SetItem(item);
        GetEventHandler()->QueueEvent(activated);
    };

    const snkeys::KeyResult r = snkeys::Decide(in);
    switch (r.action) {
    case Action::Skip:
    case Action::SwitchLanguage:
    case Action::SwitchTheme:
        // The restarts come with the shell's god-mode commands.
        event.Skip();
        return;
    case Action::Consume:
        return;
    case Action::PasteIntoSearch:
        m_search->GetEditor()->SetFocus();
        m_search->GetEditor()->Paste();
        return;
    case Action::Shortcut: {
        const wxTreeItemId item = m_tree->GetItemForShortcutX(r.shortcut);
        // A shortcut without a row is passed on, not swallowed.
        if (!item.IsOk()) {
            wxFAIL_MSG("Wrong item for shortcut ???");
            event.Skip();
            return;
        }
        m_tree->SelectItem(item);
        m_tree->EnsureVisible(item);
        // Without activation a snippet is merely selected, while a closed folder is also opened.
        if (r.activate)
            activate(item);
        else if (m_tree->ItemHasChildren(item) && !m_tree->IsExpanded(item))
            m_tree->Expand(item);
        return;
    }
    // Sent as a menu event, so a key runs the same handler as the menu item with that id.
    case Action::QueueCommand:
        GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, r.id));
        return;
    case Action::QueueButton: {
        auto* click = new wxCommandEvent(wxEVT_BUTTON, r.id);
        // A real click names its button as the sender, so the queued one does too.
        click->SetEventObject(m_clearButton);
        GetEventHandler()->QueueEvent(click);
        return;
    }
    case Action::HidePreview:
        Host().HidePreview();
        return;
    case Action::ShowPreview:
        ShowTooltipForCurrentItem();
        return;
    case Action::CollapseAll:
        m_tree->CollapseAll();
        Host().HidePreview();
        return;
    case Action::ExpandAll:
        m_tree->ExpandAllFolders();
        return;
    case Action::ApplySearch:
        ApplySearch();
        return;
    case Action::ActivateFocused:
        activate(focused);
        return;
    case Action::FocusTree:
        m_tree->SetFocus();
        return;
    case Action::TypeToSearch:
        // For example "a", code 97, is above the space and waits for its character event. Space
        // itself and control codes such as Backspace go to the search field at once. Delete has
        // code 127, above the space, and so needs its own test.
        if (in.unicode > ' ' && in.unicode != WXK_DELETE) {
            // A character key: the character event that follows carries what
            // the layout and Shift make of it (OnTreeChar).
            event.Skip();
            return;
        }
        TypeKeyInto(m_search->GetEditor(), event);
        return;
    }
}

// The second half of TypeToSearch: the key skipped in OnKeyDown arrives here as a finished
// character and goes into the search field. What the field does not take is passed on to the tree.
void SNFrame::OnTreeChar(wxKeyEvent& event)
{
    if (!TypeCharInto(m_search->GetEditor(), event))
        event.Skip();
}
