/*
 * Builds the menu bar, context menu and star menu of a history tab and keeps their labels, ticks
 * and icons current. The constructor of HistoryMenuSet makes the fixed entries once; FillLabels
 * then rebuilds the label entries behind them, and the Update methods adjust what is there. A
 * single Labels menu serves both the bar and the context menu: PopupContextMenu lends it to the
 * context menu for one popup and then puts it back. The functions in historymenus work on menus
 * passed to them or build small popups whose ids are counted from a firstId.
 */
#include "history/HistoryMenus.h"

#include "core/history/HistoryCommands.h"
#include "core/history/LabelList.h"
#include "core/hotkeys/HotkeyModel.h"
#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"
#include "kit/ToolbarIcons.h"

#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/menu.h>

namespace historymenus {

namespace {

// Deletes from the end, so the positions of the kept items do not shift. With keep 5 and 8 items,
// positions 7, 6 and 5 go and 0 to 4 stay. A null menu, or one with no more than keep items, is
// left alone.
void DeleteItemsFrom(wxMenu* menu, size_t keep)
{
    while (menu && menu->GetMenuItemCount() > keep)
        menu->Destroy(menu->FindItemByPosition(menu->GetMenuItemCount() - 1));
}

// The menu item that opens the label dialog; its own entry in the
// catalog, since a language may mark the dialog it opens (the dialog's
// caption shares the English words).
wxString ManageLabelsItemText()
{
    // The mnemonic mark is put before the translated text, so it falls on the first letter of
    // whatever the catalog returns.
    return "&" + wxGETTEXT_IN_CONTEXT("menu", "Manage labels");
}

} // namespace

void FillLabelMenus(wxMenu* labelMenu, wxMenu* viewMenu, wxMenu* starMenu, const wxString& storedLabels)
{
    // The numbers count the fixed items, separators included, that the HistoryMenuSet constructor
    // puts at the head of each menu: 5 in Labels, 5 in View and 2 in the star menu. A fixed item
    // added there needs a higher number here, or the refill deletes it.
    DeleteItemsFrom(labelMenu, 5);
    DeleteItemsFrom(viewMenu, 5);
    DeleteItemsFrom(starMenu, 2);
    for (const labels::LabelItems& it : labels::MenuItems(storedLabels)) {
        // The Labels menu and the star menu share giveId, so an entry of either raises the same
        // command. The check item shows whether the clip carries the label; the star menu's entry
        // is a plain one.
        if (labelMenu)
            labelMenu->AppendCheckItem(it.giveId, it.labelMenuText);
        // No separator stands between these and the fixed view entries, so they join the same
        // radio group and choosing a label unticks All clips.
        if (viewMenu)
            viewMenu->AppendRadioItem(it.viewId, it.viewMenuText);
        if (starMenu)
            starMenu->Append(it.giveId, it.starMenuText);
    }
}

bool FillRemoveLabelMenu(wxMenu* removeMenu, const wxString& storedLabels, const wxString& selectedTags)
{
    // A string of one character at most, such as a lone comma, names no label. The menu then keeps
    // its old entries, and the false tells UpdateRemoveLabel to disable it. Past this point
    // removeMenu must not be null, unlike the menus of FillLabelMenus.
    if (selectedTags.length() <= 1)
        return false;
    DeleteItemsFrom(removeMenu, 0);
    removeMenu->Append(labels::kRemoveAll, _("Remove a&ll"));
    removeMenu->AppendSeparator();
    for (const labels::RemoveItem& it : labels::RemoveItems(storedLabels, selectedTags))
        removeMenu->Append(it.id, it.text);
    return true;
}

// Maps the give ids present in the menu to their stored labels. The ids are taken to run without a
// gap from kGiveFirst, so the first one missing ends the search: a menu with entries for the first
// three ids gives three labels.
std::map<int, wxString> LabelsOfMenu(const wxMenu& labelMenu, const wxString& storedLabels)
{
    std::map<int, wxString> out;
    for (int id = labels::kGiveFirst; id <= labels::kGiveLast; ++id) {
        if (!labelMenu.FindItem(id))
            break;
        out[id] = labels::LabelForId(storedLabels, id);
    }
    return out;
}

StarPopup BuildStarPopup(const wxMenu& labelMenu, const wxString& storedLabels, const wxString& tags,
                         int clipCount, int firstId)
{
    // The caller gets the menu to own, and in labelItems the label and tick behind each id, so
    // that a chosen id can be turned into a label to give or take.
    StarPopup p;
    p.menu = new wxMenu;
    p.removeStarId = firstId;
    // GTK takes a picture only on items that have one when they are added.
    auto* remove = new wxMenuItem(p.menu, firstId, _("&Remove star"));
    remove->SetBitmap(ToolbarIcons::Get("unstarred", 16, false));
    p.menu->Append(remove);
    // The label is copied from the Labels menu when it has this item, so both read alike;
    // GetItemLabel keeps the mnemonic and any shortcut.
    const wxMenuItem* manageItem = labelMenu.FindItem(labels::kManage);
    auto* manage = new wxMenuItem(p.menu, labels::kManage,
                                  manageItem ? manageItem->GetItemLabel() : ManageLabelsItemText());
    manage->SetBitmap(ToolbarIcons::Get("labels", 16, false));
    p.menu->Append(manage);
    // firstId itself belongs to Remove star, so the labels start one higher: with firstId 100 and
    // three labels they get 101, 102 and 103.
    int id = firstId + 1;
    bool first = true;
    for (int give = labels::kGiveFirst; give <= labels::kGiveLast; ++give) {
        const wxMenuItem* item = labelMenu.FindItem(give);
        if (!item)
            break;
        // Added only with the first label, so a menu without labels does not end in a separator.
        if (first)
            p.menu->AppendSeparator();
        first = false;
        const wxString label = labels::LabelForId(storedLabels, give);
        // Ticked only if all the clips carry the label: 3 of 3 gives a tick, 2 of 3 none. The test
        // for clipCount > 0 keeps an empty selection from being ticked by 0 == 0.
        const bool checked = clipCount > 0 && labels::CountCarrying(tags, label) == clipCount;
        p.menu->AppendCheckItem(id, item->GetItemLabel())->Check(checked);
        p.labelItems[id] = {label, checked};
        ++id;
    }
    return p;
}

// The ids follow the order of formatNames, so a chosen id minus firstId is the index of the
// format. The menu is the caller's to delete.
wxMenu* BuildFormatMenu(const std::vector<wxString>& formatNames, int current, int firstId)
{
    auto* menu = new wxMenu;
    for (size_t i = 0; i < formatNames.size(); ++i)
        menu->AppendRadioItem(firstId + int(i), labels::MenuText(formatNames[i]))->Check(int(i) == current);
    return menu;
}

// The offsets from firstId identify the entries, not their positions, because the separators take
// a position but no number: Yesterday is firstId + 2 yet stands at position 3. The menu is the
// caller's to delete.
wxMenu* BuildDateMenu(int firstId)
{
    auto* menu = new wxMenu;
    menu->Append(firstId + 0, _("Any date"));
    menu->AppendSeparator();
    menu->Append(firstId + 1, _("Today"));
    menu->Append(firstId + 2, _("Yesterday"));
    menu->Append(firstId + 3, _("Last 7 days"));
    menu->Append(firstId + 4, _("Last month"));
    menu->AppendSeparator();
    menu->Append(firstId + kDateRangeOffset, _("Date range..."));
    return menu;
}

// Drops each ampersand, so "&Add star" becomes "Add star"; a doubled one, which a menu shows as a
// real ampersand, goes too. The text is taken by value and the caller's string stays as it is.
wxString NoMnemonic(wxString text)
{
    text.Replace("&", wxString());
    return text;
}

} // namespace historymenus

// ---- The menu set of a history tab ------------------------------------------

using namespace historycmd;

namespace {

// keys is either empty or begins with the tab that parts a menu text from its shortcut.
wxMenuItem* Item(wxMenu* menu, int id, const wxString& label, const wxString& keys, const char* icon, int style)
{
    return AppendIconItem(menu, id, MenuLabel(label, keys), icon, style);
}

wxMenu* AdvancedMenu(int style)
{
    // Made anew on each call, because a wxMenu can hang in only one place and both the Clip menu
    // and the context menu need this one.
    auto* menu = new wxMenu;
    Item(menu, MultiplePasting, _("&Multiple pasting..."), "\tF6", "multiple_paste", style);
    Item(menu, SaveToFile, _("&Save to file..."), "\tCtrl+Shift+S", "save", style);
    Item(menu, OpenUrl, _("Open original &URL"), "\tCtrl+Shift+G", "link", style);
    Item(menu, OpenInBrowser, _("&Open in browser"), "\tAlt+G", "browser", style);
    auto* snippet = new wxMenu;
    Item(snippet, SnippetText, _("Text"), "\tCtrl+N", "snippet_text", style);
    Item(snippet, SnippetRtf, _("Rich Text (RTF)"), "\tCtrl+Alt+N", "snippet_rtf", style);
    Item(snippet, SnippetClip, _("Clip"), "\tCtrl+Shift+N", "snippet_clip", style);
    AppendIconSubMenu(menu, snippet, _("C&reate snippet"), "create_snippet", style);
    return menu;
}

// The first three groups of the Clip menu, shared with the context menu.
void AppendClipGroups(wxMenu* menu, int style)
{
    Item(menu, Paste, _("&Paste to active window"), "\t " + ShortcutDisplayText("Enter \\ Space \\ Arrow Right"),
         "paste_clipboard", style);
    Item(menu, Copy, _("&Copy to clipboard"), "\t " + ShortcutDisplayText("Ctrl+C \\ Arrow Left"), "copy_clipboard",
         style);
    Item(menu, TypeIn, _("&Type in"), "\tCtrl+Z", "typein", style);
    menu->AppendSeparator();
    Item(menu, PastePlain, _("Pa&ste as plain text"), "\t " + ShortcutDisplayText("Shift+Enter"), "plain_paste", style);
    Item(menu, CopyPlain, _("C&opy as plain text"), "\t " + ShortcutDisplayText("Ctrl+Shift+Insert"), "plain_copy",
         style);
    menu->AppendSeparator();
    Item(menu, Edit, _("&Edit"), "\tF2", "rename", style);
    Item(menu, Delete, _("&Delete"), "\tCtrl+Delete", "delete", style);
}

const std::vector<MenuIconRow>& IconTable()
{
    // The pictures have to match those given when the menus are built, or UpdateIcons would change
    // them. An id may stand twice: a row with true in the third place holds the picture of the
    // submenu that begins with that id. MultiplePasting has "multiple_paste" for itself and
    // "advanced" for the Advanced submenu.
    static const std::vector<MenuIconRow> table = {
        {Paste, "paste_clipboard", false, false}, {Copy, "copy_clipboard", false, false},
        {TypeIn, "typein", false, false},         {Edit, "rename", false, false},
        {Delete, "delete", false, false},         {5022, "options", false, false},
        {historycmd::LockDatabase, "lock", false, false},     {10123, "lock", false, false},
        {historycmd::SetPassword, "lock", false, false},
        {10121, "cleanup", false, false},         {5006, "power-off_red", false, false},
        {SaveToFile, "save", false, false},       {10107, "hide", false, false},
        {AddStar, "starred", false, false},       {RemoveStar, "unstarred", false, false},
        {SnippetText, "snippet_text", false, false}, {SnippetRtf, "snippet_rtf", false, false},
        {SnippetClip, "snippet_clip", false, false}, {PastePlain, "plain_paste", false, false},
        {CopyPlain, "plain_copy", false, false},  {MultiplePasting, "multiple_paste", false, false},
        {OpenUrl, "link", false, false},          {OpenInBrowser, "browser", false, false},
        {ManageLabels, "labels", false, false},   {MultiplePasting, "advanced", true, false},
        {SnippetText, "create_snippet", true, false}, {10109, "quick_options", true, false},
    };
    return table;
}

} // namespace

HistoryMenuSet::HistoryMenuSet(int style)
{
    m_bar = new wxMenuBar;

    auto* file = new wxMenu;
    auto* quick = new wxMenu;
    quick->AppendCheckItem(10109, _("&Monitor clipboard"));
    quick->AppendCheckItem(10112, MenuLabel(_("Hide after copying or pasting"), "\tCtrl+F2"));
    quick->AppendCheckItem(AdvancedSearch, MenuLabel(_("Advanced &search"), "\tCtrl+F5"));
    quick->AppendCheckItem(Shortcuts, MenuLabel(_("Shortcuts"), "\tCtrl+F6"));
    quick->AppendCheckItem(10125, _("Show stars in the list"));
    quick->AppendCheckItem(10110, _("&Show menu after Smart Capture"));
    quick->AppendCheckItem(10111, _("&Always on top"));
    AppendIconSubMenu(file, quick, _("&Quick Options"), "quick_options", style);
    file->AppendSeparator();
    Item(file, 5022, _("&Options..."), "\tF4", "options", style);
    file->AppendSeparator();
    Item(file, 10121, _("&Clean up database..."), wxString(), "cleanup", style);
    Item(file, historycmd::LockDatabase, _("&Lock database"), wxString(), "lock", style);
    Item(file, 10123, _("&Lock all databases"), wxString(), "lock", style);
    Item(file, historycmd::SetPassword, _("Set &password..."), wxString(), "lock", style);
    file->AppendSeparator();
    Item(file, 10107, _("&Minimize to tray"), "\tEsc", "hide", style);
    Item(file, 5006, _("E&xit"), "\tAlt+X", "power-off_red", style);
    m_bar->Append(file, _("&File"));

    auto* clip = new wxMenu;
    AppendClipGroups(clip, style);
    clip->AppendSeparator();
    AppendIconSubMenu(clip, AdvancedMenu(style), _("&Advanced"), "advanced", style);
    m_bar->Append(clip, _("&Clip"));

    m_view = new wxMenu;
    auto* count = new wxMenu;
    // Relabelled with their counts by the row-limit code.
    count->AppendRadioItem(ClipCountLess, " ");
    count->AppendRadioItem(ClipCountMore, " ");
    count->AppendRadioItem(ClipCountAll, _("&All (slow!)"));
    m_view->AppendSubMenu(count, _("&Number of clips"));
    m_view->AppendSeparator();
    m_view->AppendRadioItem(ViewFirst, MenuLabel(_("&All clips"), "\tCtrl+Shift+1"));
    m_view->AppendRadioItem(ViewFirst + 1, MenuLabel(_("&Starred"), "\tCtrl+Shift+2"));
    m_view->AppendRadioItem(ViewFirst + 2, MenuLabel(_("&Unstarred"), "\tCtrl+Shift+3"));
    m_bar->Append(m_view, _("&View"));

    m_labels = new wxMenu;
    Item(m_labels, AddStar, _("&Add star"), "\tAlt+1", "starred", style);
    Item(m_labels, RemoveStar, _("&Remove star"), wxString(), "unstarred", style);
    m_removeLabels = new wxMenu;
    // Fills the submenu until FillRemoveLabelMenu first rebuilds it from its first item on.
    m_removeLabels->Append(RemoveLabelFirst, _("Remove a&ll"));
    // The item is kept as a pointer because it gets no id of its own here to find it by.
    // UpdateRemoveLabel enables it and UpdateIcons renews its picture.
    m_removeLabelItem = AppendIconSubMenu(m_labels, m_removeLabels, _("Remove &label"), "remove_label", style);
    Item(m_labels, ManageLabels, historymenus::ManageLabelsItemText(), wxString(), "labels", style);
    m_labels->AppendSeparator();
    m_bar->Append(m_labels, "&" + _("Labels"));

    auto* help = new wxMenu;
    Item(help, 5009, _("&Help"), "\tF1", "help", style);
    Item(help, 5014, _("&About Kestrivon..."), "\tAlt+F1", "information", style);
    Item(help, 10127, _("What's new..."), wxString(), "information", style);
    Item(help, 10113, _("Run Tutorial..."), wxString(), "tutorial", style);
    help->AppendSeparator();
    Item(help, 10120, _("Check for &updates..."), wxString(), "updates", style);
    help->AppendSeparator();
    Item(help, 5122, _("&Visit homepage"), wxString(), "home", style);
    Item(help, 10117, _("&Send feedback"), wxString(), "mail", style);
    Item(help, 10118, _("&Community page"), wxString(), "community", style);
    Item(help, 10119, _("&Share"), wxString(), "share", style);
    help->AppendSeparator();
    Item(help, 10126, _("Copy version information"), wxString(), "copy_clipboard", style);
    m_bar->Append(help, _("&Help"));

    m_context = new wxMenu;
    AppendClipGroups(m_context, style);
    m_context->AppendSeparator();
    // Must stay the last item: PopupContextMenu counts from the end to put the Labels entry just
    // before it.
    AppendIconSubMenu(m_context, AdvancedMenu(style), _("&Advanced"), "advanced", style);

    m_star = new wxMenu;
    AppendIconItem(m_star, AddStar, "&1  " + historymenus::NoMnemonic(_("&Add star")), "starred", style);
    m_star->AppendSeparator();

    // The destructor asks m_barRef, not m_bar, whether the bar is still there to delete.
    m_barRef = m_bar;
}

HistoryMenuSet::~HistoryMenuSet()
{
    // A bar still shown is taken off its frame first, so the frame is not left with a deleted one.
    // Deleting the bar deletes the menus on it, m_view and m_labels among them.
    if (m_barRef) {
        if (wxFrame* frame = m_bar->GetFrame(); frame && frame->GetMenuBar() == m_bar)
            frame->SetMenuBar(nullptr);
        delete m_bar;
    }
    // These two hang on no bar, so nothing else deletes them.
    delete m_context;
    delete m_star;
}

bool HistoryMenuSet::IsChecked(int id) const
{
    // An id that is not on the bar counts as unchecked.
    const wxMenuItem* item = m_bar->FindItem(id);
    return item && item->IsChecked();
}

void HistoryMenuSet::InstallOn(wxWindow* window)
{
    // Any window inside the frame will do. Nothing happens if the top-level window is not a
    // wxFrame or already shows this bar.
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(window));
    if (!frame || frame->GetMenuBar() == m_bar)
        return;
    // The frame does not own a tab's menu bar: the set deletes its own.
    frame->SetMenuBar(m_bar);
    ApplyThemeToMenuBar(frame);
}

void HistoryMenuSet::UpdateIcons(int style)
{
    for (size_t i = 0; i < m_bar->GetMenuCount(); ++i) {
        // The Help menu is known by its translated title, so the text here must stay the same as
        // the one the constructor appends it with. It goes its own way because IconTable has no
        // rows for its ids.
        if (m_bar->GetMenuLabel(i) == _("&Help"))
            SetHelpMenuIcons(m_bar->GetMenu(i), style);
        else
            SetMenuIconsById(m_bar->GetMenu(i), style, IconTable());
    }
    SetMenuIconsById(m_context, style, IconTable());
    SetMenuIconsById(m_star, style, IconTable());
    // IconTable has no row for this submenu either, so its picture is set through the kept
    // pointer.
    SetItemPicture(m_removeLabelItem, ToolbarIcons::GetMenuBitmap("remove_label", style, false));
}

void HistoryMenuSet::FillLabels(const wxString& storedLabels)
{
    historymenus::FillLabelMenus(m_labels, m_view, m_star, storedLabels);
}

void HistoryMenuSet::UpdateLabelItems(size_t selected, const wxString& tags, const wxString& storedLabels)
{
    // The label ids run without a gap, so the first one missing from the bar ends the loop.
    for (int id = GiveLabelFirst; id <= GiveLabelLast; ++id) {
        wxMenuItem* item = m_bar->FindItem(id);
        if (!item)
            break;
        item->Enable(selected > 0);
        const wxString label = labels::LabelForId(storedLabels, id);
        // The commas on both sides make this a match of whole labels: ",work," is not found in
        // ",homework,". The tick is for a single clip only; with several selected the items can be
        // used but show none.
        item->Check(selected == 1 && tags.Contains("," + label + ","));
    }
}

void HistoryMenuSet::UpdateRemoveLabel(const wxString& storedLabels, const std::optional<wxString>& selectedTags)
{
    // Without a value the fill is skipped, and with tags that name no label it returns false.
    // Either way the entry is disabled and the submenu keeps what it held.
    const bool any =
        selectedTags && historymenus::FillRemoveLabelMenu(m_removeLabels, storedLabels, *selectedTags);
    m_removeLabelItem->Enable(any);
}

int HistoryMenuSet::PopupContextMenu(const std::function<int(wxMenu& menu)>& popup, int style)
{
    // Looked up by pointer, since the title is translated. If m_labels is not found, barIndex ends
    // at the menu count and the bar is left alone.
    size_t barIndex = 0;
    for (; barIndex < m_bar->GetMenuCount(); ++barIndex)
        if (m_bar->GetMenu(barIndex) == m_labels)
            break;
    const bool onBar = barIndex < m_bar->GetMenuCount();
    const wxString title = onBar ? m_bar->GetMenuLabel(barIndex) : "&" + _("Labels");
    // m_labels cannot hang in two places at once, so an empty menu holds its place on the bar
    // while it is away, and the other menus keep their positions.
    if (onBar)
        ReplaceBarMenu(m_bar, barIndex, new wxMenu, title);
    auto* sub = new wxMenuItem(m_context, wxID_ANY, "&" + _("Labels"), wxString(), wxITEM_NORMAL, m_labels);
    sub->SetBitmap(ToolbarIcons::GetMenuBitmap("labels", style, false));
    // The constructor leaves 11 items, separators included, so this goes in at position 10,
    // between the last separator and Advanced.
    m_context->Insert(m_context->GetMenuItemCount() - 1, sub);
    const int chosen = popup(*m_context);
    // The order matters. The item is taken out of the context menu, then parted from m_labels, and
    // only then deleted, because a wxMenuItem deletes the submenu it still holds.
    TakeMenuItem(m_context, sub);
    sub->SetSubMenu(nullptr);
    delete sub;
    // m_labels returns to its old position under its old title. The call gives back the empty menu
    // that held the place, and that one is deleted.
    if (onBar)
        delete ReplaceBarMenu(m_bar, barIndex, m_labels, title);
    return chosen;
}
