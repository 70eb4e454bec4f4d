// The history tab's menu bar, list context menu, star menu and toolbar.

#include "history/CHFrame.h"

#include "core/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "core/history/LabelList.h"
#include "history/CHTreeCtrl.h"
#include "kit/FluentToolTip.h"
#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"
#include "kit/ToolbarIcons.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

using namespace historycmd;

namespace {

int Style()
{
    return int(GetLiveOptions().ToolbarSettings2);
}

wxString NoMnemonic(wxString text)
{
    text.Replace("&", wxString());
    return text;
}

wxMenuItem* Item(wxMenu* menu, int id, const wxString& label, const wxString& keys, const char* icon)
{
    return AppendIconItem(menu, id, MenuLabel(label, keys), icon, Style());
}

wxMenu* AdvancedMenu()
{
    auto* menu = new wxMenu;
    Item(menu, MultiplePasting, _("&Multiple pasting..."), "\tF6", "multiple_paste");
    Item(menu, SaveToFile, _("&Save to file..."), "\tCtrl+Shift+S", "save");
    Item(menu, OpenUrl, _("Open original &URL"), "\tCtrl+Shift+G", "link");
    Item(menu, OpenInBrowser, _("&Open in browser"), "\tAlt+G", "browser");
    auto* snippet = new wxMenu;
    Item(snippet, SnippetText, _("Text"), "\tCtrl+N", "snippet_text");
    Item(snippet, SnippetRtf, _("Rich Text (RTF)"), "\tCtrl+Alt+N", "snippet_rtf");
    Item(snippet, SnippetClip, _("Clip"), "\tCtrl+Shift+N", "snippet_clip");
    AppendIconSubMenu(menu, snippet, _("C&reate snippet"), "create_snippet", Style());
    return menu;
}

// The first three groups of the Clip menu, shared with the context menu.
void AppendClipGroups(wxMenu* menu)
{
    Item(menu, Paste, _("&Paste to active window"), "\t Enter \\ Space \\ Arrow Right", "paste_clipboard");
    Item(menu, Copy, _("&Copy to clipboard"), "\t Ctrl+C \\ Arrow Left", "copy_clipboard");
    Item(menu, TypeIn, _("&Type in"), "\tCtrl+Z", "typein");
    menu->AppendSeparator();
    Item(menu, PastePlain, _("Pa&ste as plain text"), "\t Shift + Enter", "plain_paste");
    Item(menu, CopyPlain, _("C&opy as plain text"), "\t Ctrl + Shift + Insert", "plain_copy");
    menu->AppendSeparator();
    Item(menu, Edit, _("&Edit"), "\tF2", "rename");
    Item(menu, Delete, _("&Delete"), "\tCtrl+Delete", "delete");
}

const std::vector<MenuIconRow>& IconTable()
{
    static const std::vector<MenuIconRow> table = {
        {Paste, "paste_clipboard", false, false}, {Copy, "copy_clipboard", false, false},
        {TypeIn, "typein", false, false},         {Edit, "rename", false, false},
        {Delete, "delete", false, false},         {5022, "options", false, false},
        {historycmd::LockDatabase, "lock", false, false},     {10123, "lock", false, false},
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

void CHFrame::CreateMenus()
{
    DestroyMenus();
    m_menuBar = new wxMenuBar;

    auto* file = new wxMenu;
    auto* quick = new wxMenu;
    quick->AppendCheckItem(10109, _("&Monitor clipboard"));
    quick->AppendCheckItem(10112, MenuLabel(_("Hide after copying or pasting"), "\tCtrl+F2"));
    quick->AppendCheckItem(AdvancedSearch, MenuLabel(_("Advanced &search"), "\tCtrl+F5"));
    quick->AppendCheckItem(Shortcuts, MenuLabel(_("Shortcuts"), "\tCtrl+F6"));
    quick->AppendCheckItem(10125, _("Show stars in the list"));
    quick->AppendCheckItem(10110, _("&Show menu after Smart Capture"));
    quick->AppendCheckItem(10111, _("&Always on top"));
    AppendIconSubMenu(file, quick, _("&Quick Options"), "quick_options", Style());
    file->AppendSeparator();
    Item(file, 5022, _("&Options..."), "\tF4", "options");
    file->AppendSeparator();
    Item(file, 10121, _("&Clean up database..."), wxString(), "cleanup");
    Item(file, historycmd::LockDatabase, _("&Lock database"), wxString(), "lock");
    Item(file, 10123, _("&Lock all databases"), wxString(), "lock");
    Item(file, historycmd::SetPassword, _("Set &password..."), wxString(), "lock");
    file->AppendSeparator();
    Item(file, 10107, _("&Minimize to tray"), "\tEsc", "hide");
    Item(file, 5006, _("E&xit"), "\tAlt+X", "power-off_red");
    m_menuBar->Append(file, _("&File"));

    auto* clip = new wxMenu;
    AppendClipGroups(clip);
    clip->AppendSeparator();
    AppendIconSubMenu(clip, AdvancedMenu(), _("&Advanced"), "advanced", Style());
    m_menuBar->Append(clip, _("&Clip"));

    m_viewMenu = new wxMenu;
    auto* count = new wxMenu;
    // Relabelled with their counts by the row-limit code.
    count->AppendRadioItem(ClipCountLess, " ");
    count->AppendRadioItem(ClipCountMore, " ");
    count->AppendRadioItem(ClipCountAll, _("&All (slow!)"));
    m_viewMenu->AppendSubMenu(count, _("&Number of clips"));
    m_viewMenu->AppendSeparator();
    m_viewMenu->AppendRadioItem(ViewFirst, MenuLabel(_("&All clips"), "\tCtrl+Shift+1"));
    m_viewMenu->AppendRadioItem(ViewFirst + 1, MenuLabel(_("&Starred"), "\tCtrl+Shift+2"));
    m_viewMenu->AppendRadioItem(ViewFirst + 2, MenuLabel(_("&Unstarred"), "\tCtrl+Shift+3"));
    m_menuBar->Append(m_viewMenu, _("&View"));

    m_labelMenu = new wxMenu;
    Item(m_labelMenu, AddStar, _("&Add star"), "\tAlt+1", "starred");
    Item(m_labelMenu, RemoveStar, _("&Remove star"), wxString(), "unstarred");
    m_removeLabelMenu = new wxMenu;
    m_removeLabelMenu->Append(RemoveLabelFirst, _("Remove a&ll"));
    m_removeLabelItem = AppendIconSubMenu(m_labelMenu, m_removeLabelMenu, _("Remove &label"), "remove_label", Style());
    Item(m_labelMenu, ManageLabels, "&" + _("Manage labels"), wxString(), "labels");
    m_labelMenu->AppendSeparator();
    m_menuBar->Append(m_labelMenu, "&" + _("Labels"));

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

    m_clipContextMenu = new wxMenu;
    AppendClipGroups(m_clipContextMenu);
    m_clipContextMenu->AppendSeparator();
    AppendIconSubMenu(m_clipContextMenu, AdvancedMenu(), _("&Advanced"), "advanced", Style());

    m_starMenu = new wxMenu;
    AppendIconItem(m_starMenu, AddStar, "&1  " + NoMnemonic(_("&Add star")), "starred", Style());
    m_starMenu->AppendSeparator();

    m_menuBarRef = m_menuBar;
    CreateToolBar();
}

void CHFrame::DestroyMenus()
{
    // A frame deletes the menu bar and toolbar it still holds when it goes
    // first; the weak references tell.
    if (m_menuBarRef) {
        if (wxFrame* frame = m_menuBar->GetFrame(); frame && frame->GetMenuBar() == m_menuBar)
            frame->SetMenuBar(nullptr);
        delete m_menuBar;
    }
    m_menuBar = nullptr;
    m_labelMenu = m_viewMenu = m_removeLabelMenu = nullptr;
    m_removeLabelItem = nullptr;
    delete m_clipContextMenu;
    m_clipContextMenu = nullptr;
    delete m_starMenu;
    m_starMenu = nullptr;
    if (m_toolBarRef)
        m_toolBarRef->Destroy();
    ToolBar = nullptr;
}

void CHFrame::InstallMenuBar()
{
    auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
    if (!frame || !m_menuBar || frame->GetMenuBar() == m_menuBar)
        return;
    // The frame does not own a tab's menu bar: the tab deletes its own.
    frame->SetMenuBar(m_menuBar);
    ApplyThemeToMenuBar(frame);
}

wxBitmapBundle CHFrame::LoadToolbarIcon(const wxString& name) const
{
    const int style = Style();
    const int size = ToolbarIconSize(style);
    if (IsFluentToolbarStyle(style))
        return ToolbarIcons::Get(name, size, false);
    return ToolbarIcons::GetMenuBitmap(name, style, false);
}

void CHFrame::CreateToolBar()
{
    if (m_toolBarRef)
        m_toolBarRef->Destroy();
    ToolBar = nullptr;
    const int style = Style();
    if (style == 0 || !IsValidToolbarStyle(style))
        return;
    wxWindow* top = wxGetTopLevelParent(this);
    if (!top)
        return;
    auto* bar = new wxToolBar(top, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER, "toolbar");
    EnableFluentToolBarToolTips(bar);
    const bool fluent = IsFluentToolbarStyle(style);
    if (fluent)
        StyleToolBar(bar, ToolbarIconSize(style));
    auto add = [&](int id, const char* icon, const wxString& help) {
        const wxBitmapBundle disabled = fluent ? ToolbarIcons::Get(icon, ToolbarIconSize(style), true) : wxBitmapBundle();
        bar->AddTool(id, wxString(), LoadToolbarIcon(icon), disabled, wxITEM_NORMAL, help, wxString());
    };
    add(Paste, "paste_clipboard", NoMnemonic(_("&Paste to active window")) + " (Enter \\ Space \\ Arrow Right)");
    add(Copy, "copy_clipboard", NoMnemonic(_("&Copy to clipboard")) + " (Ctrl + C \\ Arrow Left)");
    add(TypeIn, "typein", NoMnemonic(_("&Type in")) + " (Ctrl + Z)");
    bar->AddSeparator();
    add(MoveUp, "up", _("Move up") + " (Ctrl + Arrow Up)");
    add(MoveDown, "down", _("Move down") + " (Ctrl + Arrow Down)");
    bar->AddSeparator();
    add(Delete, "delete", NoMnemonic(_("&Delete")) + " (Ctrl + Delete)");
    bar->Realize();
    bar->Hide();
    ToolBar = bar;
    m_toolBarRef = bar;
    if (wxSizer* sizer = top->GetSizer())
        sizer->Insert(0, bar, 0, wxEXPAND);
    // The tool events reach this tab whichever window the toolbar's parent is.
    bar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) { GetEventHandler()->ProcessEvent(event); });
    bar->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        if (event.GetId() >= Nothing && event.GetId() <= FilterDate)
            OnUpdateCommand(event);
        else
            event.Skip();
    });
}

void CHFrame::UpdateMenuIcons()
{
    const int style = Style();
    if (m_menuBar)
        for (size_t i = 0; i < m_menuBar->GetMenuCount(); ++i) {
            if (m_menuBar->GetMenuLabel(i) == _("&Help"))
                SetHelpMenuIcons(m_menuBar->GetMenu(i), style);
            else
                SetMenuIconsById(m_menuBar->GetMenu(i), style, IconTable());
        }
    if (m_clipContextMenu)
        SetMenuIconsById(m_clipContextMenu, style, IconTable());
    if (m_starMenu)
        SetMenuIconsById(m_starMenu, style, IconTable());
    if (m_removeLabelItem)
        m_removeLabelItem->SetBitmap(ToolbarIcons::GetMenuBitmap("remove_label", style, false));
}
