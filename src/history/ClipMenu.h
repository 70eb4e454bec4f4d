#pragma once

// The popup clip menu of hotkey action 10: the newest clips of the history
// tab that captures and, as submenus, the snippet tabs' folders; the chosen
// one is pasted into the window in front without showing the main window.
// The menu belongs to a frame that is never seen: override-redirect, at
// the focused window's corner (X11 has no caret). GTK's menu takes the
// keyboard and pointer while it is open, so the window in front keeps its
// focus and gets the paste once the menu is gone.

#include "core/history/HistorySinks.h"
#include "core/capture/CaptureTimer.h"
#include "core/snippets/SnippetSinks.h"
#include "tabs/HistoryPasteHost.h"
#include "platform/DesktopServices.h"
#include "tabs/TabHost.h"

#include <wx/frame.h>

#include <functional>
#include <memory>
#include <vector>

class CHFrame;
class MyTabFrameBase;
class wxMenu;

// Pops `menu` up at the focused window from a passive frame of its own and
// gives the chosen id (wxID_NONE when dismissed); the window in front keeps
// its focus. `showPosition`: the options' menu position.
int PopupMenuAtFocusedWindow(wxWindow* parent, wxMenu& menu, int showPosition);

class CClipMenu : public wxFrame, public ClipMenuSink, public SnippetMenuSink
{
public:
    struct Links
    {
        // The history tab that receives captures (null: none, or locked).
        std::function<MyTabFrameBase*()> historyTab;
        // The main window's tabs in page order.
        std::function<std::vector<MyTabFrameBase*>()> tabs;
        // A key combination pressed while the menu has the keyboard (the
        // program's grabs do not see it then): true when it was one of the
        // program's hotkeys, taken care of; the menu then closes.
        std::function<bool(int key, unsigned modifiers)> hotkeyWhileOpen;
        // The main window's live options (unset: those of a window-less tab).
        std::function<const LiveOptions&()> live;
    };

    // The parent (the main window) destroys it with itself. `timers`: the
    // timers the wait for the window in front runs on.
    CClipMenu(wxWindow* parent, Links links, platform::WindowService& windows = platform::DesktopWindows(),
              const capture::TimerFactory& timers = capture::MakeEventLoopTimer);
    ~CClipMenu() override;

    // Builds and pops up the menu; returns once it is closed, with the
    // chosen item's paste under way (it waits on the loop for the window in
    // front). Nothing while it is open already (false).
    bool ShowMenu();
    bool IsShowing() const { return m_showing; }

    // A new menu from the current databases (also what tests look at).
    wxMenu* BuildMenu();
    wxMenu* GetMenu() const { return m_menu.get(); }
    // The number of Down presses the open menu gets.
    int PreselectedItems() const { return m_preselect; }

    // Called with the open menu (tests read and close it; a real run never
    // sets it).
    void SetWhileOpen(std::function<void(wxMenu& menu)> value) { whileOpen = std::move(value); }

    // ClipMenuSink
    void AddHistoryItem(int id, int type, const wxString& title) override;
    // SnippetMenuSink
    SnippetMenu AddSnippetItem(SnippetMenu menu, int64_t id, int type, const wxString& name,
                               const wxString& group) override;

    // What a chosen item does (public for tests): the help text of the item.
    // False when there is nothing to paste; else true, the paste going on
    // once the window in front holds the keyboard (the result is the
    // paste's own when it already does).
    bool ActOnChoice(const wxString& help);

private:
    std::function<void(wxMenu& menu)> whileOpen;
    const LiveOptions& Live() const;
    void AddSnippetTabMenus(wxMenu& menu);
    void WatchHotkeys(wxMenu& menu);
    void OnMenuOpen(wxMenuEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    // Pastes into the window that was in front when the menu opened. The
    // paste waits for the window in front to hold the keyboard; when another
    // came to the front meanwhile, the one that was there is asked back and
    // waited for instead, within the same bound, and `paste` runs from the
    // loop once it has the keyboard.
    bool PasteInPreviousWindow(std::function<bool(CHFrame&)> paste);

    // The window the menu pastes into is the one in front when it opened,
    // not the main window's paste target.
    struct PreviousWindow : NullTabHost
    {
        std::uint64_t PasteTarget() const override { return window; }
        platform::WindowId window = 0;
    };

    Links m_links;
    platform::WindowService& m_windows;
    std::unique_ptr<wxMenu> m_menu;
    bool m_showing = false;
    int m_itemCounter = 0;
    size_t m_firstHistoryIndex = 0;
    int m_preselect = 0;
    platform::WindowId m_previous = 0;
    PreviousWindow m_target;
    // Only its waits are used; a pending one goes with the menu.
    HistoryPasteHost m_waits;
};
