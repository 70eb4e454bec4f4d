/*
 * Builds a popup menu of stored clips and snippets, shows it from a one-pixel frame and pastes the
 * chosen item into the window that was in front. BuildMenu has the stores fill the menu; they call
 * back into AddHistoryItem and AddSnippetItem, which write into each item's help text what it
 * stands for. ShowMenu notes the front window before it shows its own frame. A choice then runs
 * from OnMenuCommand through ActOnChoice, which reads that help text back, to
 * PasteInPreviousWindow.
 */
#include "history/ClipMenu.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/ClipMenuModel.h"
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/ClipMacroEnvironment.h"
#include "history/CHFrame.h"
#include "kit/GuiHelpers.h"
#include "kit/MyTreeBase.h"
#include "kit/ThemedMenus.h"
#include "platform/GtkTheme.h"
#include "platform/PassivePopup.h"
#include "platform/WindowControl.h"
#include "tabs/MyTabFrameBase.h"
#include "tabs/SnippetTabActions.h"
#include "tabs/TabList.h"

#include <wx/log.h>
#include <wx/menu.h>

#include <optional>

namespace {

// The links name the capturing tab by its base; the menu pastes through
// the history panel itself.
CHFrame* CapturingHistoryTab(const CClipMenu::Links& links)
{
    // Null stays null through the cast and a tab of another class becomes null, so callers test a
    // single pointer.
    return dynamic_cast<CHFrame*>(links.historyTab ? links.historyTab() : nullptr);
}

// GTK paints item pictures only when they are set before the item is
// appended.
wxMenuItem* NewItem(wxMenu* menu, int id, const wxString& label, const wxString& help, int iconKind, int style,
                    wxMenu* sub = nullptr)
{
    auto* item = new wxMenuItem(menu, id, label, help, wxITEM_NORMAL, sub);
    item->SetBitmap(MyTreeBase::GetClipTypeIcon(iconKind, style));
    // The menu owns the item from here on, and with it the submenu, so callers must not delete
    // either.
    return menu->Append(item);
}

// An unknown type falls back to picture 0, as AddHistoryItem does for clip types outside 1 to 5.
int SnippetIconKind(int type)
{
    switch (type) {
    case SNT_FOLDER:
        return 6;
    case SNT_RTF:
        return 2;
    case SNT_TEXT:
        return 1;
    case SNT_CLIP:
        return 7;
    default:
        return 0;
    }
}

} // namespace

namespace {

// Without a focused window the anchor is (0, 0). The centred case stops 100 pixels short of the
// middle both ways: a work area of 1920 x 1080 at the origin gives (860, 440).
wxPoint AnchorAtFocusedWindow(int menuShowPosition)
{
    const std::optional<wxPoint> corner = FocusedWindowCorner();
    const wxPoint anchor = corner.value_or(wxPoint(0, 0));
    const clipmenu::Placement place = clipmenu::PopupPlacement(menuShowPosition, corner ? anchor.y : 0);
    if (place.centreOnScreen) {
        const wxRect screen = WorkAreaAt(anchor);
        return wxPoint(screen.x + screen.width / 2 - 100, screen.y + screen.height / 2 - 100);
    }
    // A corner at (300, 200) with a placement of (5, 30) gives (325, 230).
    return anchor + wxPoint(20 + place.x, place.y);
}

// The store of a snippet tab when it is open; null for any other tab.
SNDataProvider* OpenSnippetStore(MyTabFrameBase* tab)
{
    SnippetTabActions* snippets = SnippetsOf(tab);
    SNDataProvider* store = snippets ? snippets->GetProvider() : nullptr;
    return store && store->IsOpen() ? store : nullptr;
}

} // namespace

int PopupMenuAtFocusedWindow(wxWindow* parent, wxMenu& menu, int showPosition)
{
    auto* anchor = new wxFrame(parent, wxID_ANY, wxString(), AnchorAtFocusedWindow(showPosition),
                               wxSize(1, 1), wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | wxBORDER_NONE);
    // This has to come before Show: X11 looks at override-redirect when a window is mapped.
    platform::MakePopupPassive(anchor->GetHandle());
    anchor->Show();
    ApplyThemeToMenu(&menu);
    // Blocks until the menu is closed. The point is relative to the anchor frame, so (0, 0) is the
    // position worked out above.
    const int chosen = anchor->GetPopupMenuSelectionFromUser(menu, wxPoint(0, 0));
    anchor->Destroy();
    return chosen;
}

CClipMenu::CClipMenu(wxWindow* parent, Links links, platform::WindowService& windows,
                     const capture::TimerFactory& timers)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(1, 1),
              wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | wxBORDER_NONE, "frame"),
      m_links(std::move(links)), m_windows(windows), m_waits(platform::DesktopInput(), windows, timers)
{
    // The waits read their paste target from m_target, which PasteInPreviousWindow sets. It is
    // declared before m_waits and therefore outlives it on destruction.
    m_waits.SetTabHost(&m_target);
    // Never seen and never focused: the window in front keeps the focus.
    platform::MakePopupPassive(GetHandle());
    Bind(wxEVT_MENU_OPEN, &CClipMenu::OnMenuOpen, this);
    Bind(wxEVT_MENU, &CClipMenu::OnMenuCommand, this);
}

CClipMenu::~CClipMenu() = default;

const LiveOptions& CClipMenu::Live() const
{
    return m_links.live ? m_links.live() : NullTabHost::Instance().Live();
}

// The layout hangs on MenuCountCHItem. Non-zero asks for that many clips, with the snippet
// submenus before them in mode 1, after them in mode 2 and left out otherwise; zero gives snippets
// alone. The frame keeps the menu, and the next call destroys it, so a returned pointer must not
// be held across builds.
wxMenu* CClipMenu::BuildMenu()
{
    m_menu = std::make_unique<wxMenu>();
    m_itemCounter = 0;
    m_firstHistoryIndex = 0;
    const LiveOptions& live = Live();
    CHFrame* history = CapturingHistoryTab(m_links);
    if (live.MenuCountCHItem != 0) {
        if (live.MenuSnippetsMode == 1) {
            AddSnippetTabMenus(*m_menu);
            if (m_menu->GetMenuItemCount() > 0)
                m_menu->AppendSeparator();
        }
        // Taken after the separator, so that clip rows count from 0: two submenus and a separator
        // make this 3, and the first clip gets index 3 - 3 = 0.
        m_firstHistoryIndex = m_menu->GetMenuItemCount();
        // Without a capturing history (none, or locked) there are no clips.
        if (history && history->GetProvider() && history->IsDatabaseOpen())
            history->GetProvider()->FillClipMenu(*this, int(live.MenuCountCHItem));
        if (live.MenuSnippetsMode == 2) {
            // The separator is wanted only between two non-empty groups. With 5 clips and 2
            // submenus it goes in at position 5, just ahead of the first submenu.
            const size_t before = m_menu->GetMenuItemCount();
            AddSnippetTabMenus(*m_menu);
            if (m_menu->GetMenuItemCount() > before && before > 0)
                m_menu->InsertSeparator(before);
        }
    } else {
        std::vector<MyTabFrameBase*> snippetTabs;
        for (MyTabFrameBase* tab : m_links.tabs ? m_links.tabs() : std::vector<MyTabFrameBase*>())
            if (tab->GetKind() == MyTabFrameBase::MFB_SN)
                snippetTabs.push_back(tab);
        // A single snippet tab with an open store is laid straight into the menu, which saves the
        // user one level; several tabs, or a closed store, get submenus.
        if (auto* store = snippetTabs.size() == 1 ? OpenSnippetStore(snippetTabs[0]) : nullptr)
            store->FillClipMenu(*this, m_menu.get(), 0);
        else
            AddSnippetTabMenus(*m_menu);
    }
    return m_menu.get();
}

void CClipMenu::AddSnippetTabMenus(wxMenu& menu)
{
    for (MyTabFrameBase* tab : m_links.tabs ? m_links.tabs() : std::vector<MyTabFrameBase*>()) {
        if (tab->GetKind() != MyTabFrameBase::MFB_SN)
            continue;
        // A tab whose store is not open still gets its entry, with an empty submenu.
        auto* sub = new wxMenu;
        if (auto* store = OpenSnippetStore(tab))
            store->FillClipMenu(*this, sub, 0);
        NewItem(&menu, wxID_ANY, "(&C)  " + clipmenu::ItemLabel(tab->GetTabTitle(), SIZE_MAX, wxString()),
                wxString(), 6, int(Live().ToolbarSettings2), sub);
    }
}

// The position used for the label and the menu id count differently: m_itemCounter also runs over
// snippets, which keeps ids unique across submenus. After 4 snippets the first clip has id
// kFirstItemId + 4 but index 0.
void CClipMenu::AddHistoryItem(int id, int type, const wxString& title)
{
    const size_t index = m_menu->GetMenuItemCount() - m_firstHistoryIndex;
    NewItem(m_menu.get(), clipmenu::kFirstItemId + m_itemCounter++,
            clipmenu::ItemLabel(title, index, Live().ShortcutList), clipmenu::ClipHelp(id),
            type >= 1 && type <= 5 ? type : 0, int(Live().ToolbarSettings2));
}

// Gives back the submenu for a folder, to be filled with its children, and null for a plain
// snippet or when there is no menu to add to.
SnippetMenu CClipMenu::AddSnippetItem(SnippetMenu menu, int64_t id, int type, const wxString& name,
                                      const wxString& group)
{
    auto* parent = static_cast<wxMenu*>(menu);
    if (!parent)
        return nullptr;
    const wxString label = clipmenu::ItemLabel(name, parent->GetMenuItemCount(), Live().ShortcutList);
    if (type != SNT_FOLDER) {
        NewItem(parent, clipmenu::kFirstItemId + m_itemCounter++, label, clipmenu::SnippetHelp(group, id),
                SnippetIconKind(type), int(Live().ToolbarSettings2));
        return nullptr;
    }
    // Appended while still empty; the parent menu owns it, so the returned handle is good only as
    // long as that menu.
    auto* sub = new wxMenu;
    NewItem(parent, wxID_ANY, label, wxString(), SnippetIconKind(type), int(Live().ToolbarSettings2), sub);
    return sub;
}

bool CClipMenu::ShowMenu()
{
    // PopupMenu runs an event loop, so a second call can arrive while the menu is open; rebuilding
    // then would destroy the menu on screen.
    if (m_showing)
        return false;
    // A paste of the last choice still waiting would land in this menu.
    m_waits.CancelWaits();
    m_showing = true;
    BuildMenu();
    // Nothing to choose from (no history, no snippets): no menu at all.
    if (m_menu->GetMenuItemCount() == 0) {
        m_showing = false;
        return false;
    }
    ApplyThemeToMenu(m_menu.get());
    platform::gtk::ShowMenuImages(m_menu->m_menu);
    if (m_links.hotkeyWhileOpen)
        WatchHotkeys(*m_menu);
    // Read before Show and PopupMenu, while the user's window is still the one in front.
    m_previous = m_windows.ForegroundWindow();

    SetPosition(AnchorAtFocusedWindow(int(Live().MenuShowPosition)));
    Show();
    PopupMenu(m_menu.get(), wxPoint(0, 0));
    Hide();
    m_showing = false;
    return true;
}

// Calls itself for each submenu, so it must run after BuildMenu has completed the tree.
void CClipMenu::WatchHotkeys(wxMenu& menu)
{
    // The key reaches whichever of the open menus is deepest.
    platform::gtk::SetMenuChordHandler(menu.m_menu, [this](int key, unsigned modifiers) {
        if (!m_links.hotkeyWhileOpen(key, modifiers))
            return false;
        // Closes the root menu, even when the key arrived in a submenu.
        if (m_menu)
            platform::gtk::PopdownMenu(m_menu->m_menu);
        return true;
    });
    for (wxMenuItem* item : menu.GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu())
            WatchHotkeys(*sub);
}

void CClipMenu::OnMenuOpen(wxMenuEvent& event)
{
    event.Skip();
    // Submenus send this event too; only the root menu gets a preselected row.
    if (!m_showing || event.GetMenu() != m_menu.get())
        return;
    int enabled = 0;
    for (wxMenuItem* item : m_menu->GetMenuItems())
        enabled += !item->IsSeparator() && item->IsEnabled() ? 1 : 0;
    m_preselect = clipmenu::PreselectDownPresses(int(Live().MenuSnippetsMode), enabled);
    // Presses count from 1 and rows from 0: one Down press selects row 0.
    if (m_preselect > 0)
        platform::gtk::SelectMenuItem(m_menu->m_menu, m_preselect - 1);
    if (whileOpen) {
        wxMenu* menu = m_menu.get();
        // Runs after this handler has returned. The pointer is compared again because the menu may
        // have been rebuilt by then.
        CallAfter([this, menu] {
            if (whileOpen && m_menu.get() == menu)
                whileOpen(*menu);
        });
    }
}

void CClipMenu::OnMenuCommand(wxCommandEvent& event)
{
    const wxMenuItem* item = m_menu ? m_menu->FindItem(event.GetId()) : nullptr;
    // Entries that open a submenu carry no help text and so do nothing here.
    if (!item || item->GetHelp().empty())
        return;
    ActOnChoice(item->GetHelp());
}

bool CClipMenu::PasteInPreviousWindow(std::function<bool(CHFrame&)> paste)
{
    // GTK's grab is gone once the menu closed: the window that was in front
    // holds the keyboard again, and the paste's own wait for the window in
    // front is all it takes, unless something took the front meanwhile.
    const bool taken = m_previous && m_windows.IsWindow(m_previous) &&
                       m_windows.TopLevelWindow(m_windows.ForegroundWindow()) != m_previous;
    // Also the way taken when the remembered window no longer exists: the paste then goes ahead
    // without asking for it back.
    if (!taken) {
        CHFrame* history = CapturingHistoryTab(m_links);
        return history && paste(*history);
    }
    m_windows.ActivateWindow(m_previous);
    // Must be set before AfterKeyboard, which waits for the window that m_target names.
    m_target.window = m_previous;
    // Shared with the callback, which may run after this method has returned. If it has already
    // run, its result is returned; if it is still waiting, the answer is true.
    auto result = std::make_shared<std::optional<bool>>();
    const int bound = HistoryPaster::KeyboardWaitBound(PasteOptionsOf(Live()).pasteDelayMs);
    m_waits.AfterKeyboard(true, bound, [this, paste = std::move(paste), result] {
        // The tab is asked again: it may have gone or been locked meanwhile.
        CHFrame* history = CapturingHistoryTab(m_links);
        *result = history && paste(*history);
    });
    return result->value_or(true);
}

bool CClipMenu::ActOnChoice(const wxString& help)
{
    const clipmenu::Choice choice = clipmenu::ParseHelp(help);
    CHFrame* history = CapturingHistoryTab(m_links);
    switch (choice.kind) {
    case clipmenu::Choice::Clip: {
        if (!history)
            return false;
        // Copied into the callback, since a delayed paste outlives this call.
        const int id = choice.clipId;
        return PasteInPreviousWindow([id](CHFrame& tab) { return tab.PasteClipFromMenu(id); });
    }
    case clipmenu::Choice::Snippet: {
        MyTabFrameBase* tab = nullptr;
        for (MyTabFrameBase* t : m_links.tabs ? m_links.tabs() : std::vector<MyTabFrameBase*>())
            if (t->GetConfigPath() == choice.group && t->GetKind() == MyTabFrameBase::MFB_SN)
                tab = t;
        auto* store = OpenSnippetStore(tab);
        // A snippet needs the history tab as well, because the paste itself goes through it.
        if (!store || !history)
            return false;
        SNDataPtr item = store->GetSnippetData(choice.snippetId);
        // The same clipboard and history values as a paste from the snippet tab.
        const MacroEnvironment env = ClipMacroEnvironment([this]() -> MyDataProvider* {
            CHFrame* capturing = CapturingHistoryTab(m_links);
            return capturing ? capturing->GetProvider() : nullptr;
        });
        // The content, macros included, is made before any waiting, so an empty result can still
        // be reported as false.
        const auto clip = item ? item->GetMCContentDataBase(env) : nullptr;
        if (!clip || clip->IsEmpty())
            return false;
        return PasteInPreviousWindow([clip](CHFrame& tab) { return tab.PasteClipContentFromMenu(clip); });
    }
    default:
        return false;
    }
}
