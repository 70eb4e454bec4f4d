// The main frame's hotkeys, taps and mouse activation: what each action
// does, and the frame's side of the dispatcher.

#include "shell/MainFrameShellLinks.h"

#include "core/hotkeys/HotkeyModel.h"
#include "core/util/Clock.h"
#include "core/shell/FrameCommands.h"
#include "core/shell/ModifierReleaseWait.h"
#include "history/ClipMenu.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/WindowControl.h"
#include "tabs/HistoryTabActions.h"
#include "shell/HotkeyInput.h"
#include "tabs/MyTabFrameBase.h"
#include "updates/AppUpdater.h"
#include "tabs/TabList.h"

#include <wx/aui/auibook.h>
#include <wx/config.h>
#include <wx/log.h>

#include <chrono>
#include <thread>

namespace keys = platform::keys;

// Turns actions down during start-up, while the frame closes or is being deleted, and while the
// updater's dialog is open. A frame without an updater passes the last test.
bool MainFrame::ShellLinks::AcceptsHotkeyActions()
{
    return m_frame.m_initialized && !m_frame.IsBeingDeleted() && !m_frame.m_closing &&
           !(m_frame.m_updater && m_frame.m_updater->DialogOpen());
}

bool MainFrame::ShellLinks::OpenOfferedUpdate()
{
    return m_frame.m_updater && m_frame.m_updater->OpenOfferedUpdate();
}

bool MainFrame::ShellLinks::IsOwnWindow(std::uint64_t topLevel)
{
    // Zero is refused before the comparison, so a missing window id can't match a main window that
    // has no id either.
    return topLevel != 0 && topLevel == MainWindowId();
}

void MainFrame::ShellLinks::ShowMainWindowAtMouse(bool suppressContextMenu)
{
    // Set before the window is shown, so that a context menu event that comes with the showing
    // already finds it.
    if (suppressContextMenu)
        m_frame.m_suppressNextContextMenu = true;
    m_frame.ShowMainWindow(true, nullptr);
}

platform::WindowId MainFrame::ShellLinks::MainWindowId() const
{
    return platform::WindowIdOfNativeHandle(m_frame.GetHandle());
}

void MainFrame::DispatchHotkeyAction(int action, int tapKey)
{
    if (m_hotKeys)
        m_hotKeys->Dispatch(action, tapKey);
}

bool MainFrame::IsForegroundAppExcluded()
{
    return m_hotKeys && m_hotKeys->IsForegroundAppExcluded();
}

MyTabFrameBase* MainFrame::GetSNTabX(int n) const
{
    return ::GetSNTabX(m_tabs, n);
}

// The excluded programs are read from the config, the mouse settings from the live options. The
// options dialog gets here too, through ReloadMouseActivation, so the method must stay fit for
// repeated calls.
void MainFrame::LoadHotkeyFilters()
{
    if (!m_hotKeys)
        return;
    const wxConfigBase* config = wxConfigBase::Get();
    m_hotKeys->SetExcludedApps(config->Read("/Options/HotKeyAppsFilter", wxString()));
    const LiveOptions& live = m_options.Live;
    MouseActivationOptions mouse;
    mouse.MouseMode = live.MouseMode;
    mouse.MouseDelay = live.MouseDelay;
    mouse.MouseCornerDelay = live.MouseCornerDelay;
    mouse.MouseMoveDelta = live.MouseMoveDelta;
    mouse.MouseSendKeyUp = live.MouseSendKeyUp;
    mouse.MouseCorner = {live.MouseCorner1, live.MouseCorner2, live.MouseCorner3, live.MouseCorner4};
    m_hotKeys->SetMouseOptions(mouse);
}

void MainFrame::WhenModifiersUp(unsigned modifiers, std::function<void()> then)
{
    // Our keystroke would otherwise go out together with the user's keys.
    if (!m_modifierWait)
        m_modifierWait = std::make_unique<ModifierReleaseWait>(&platform::input::ModifiersDown, SystemClock());
    // The callback may run after the caller has returned, so it must not hold references to the
    // caller's locals. One wait object serves all calls.
    m_modifierWait->Run(modifiers, std::move(then));
}

// Does the work of a hotkey action on the main thread's windows and tabs. Actions that send keys
// or paste go through WhenModifiersUp and finish later; the others are done on return.
void MainFrame::RunHotkeyAction(int action)
{
    HistoryTabActions* history = HistoryOf(m_catchTab);
    auto selectPage = [this](MyTabFrameBase* tab) {
        if (!tab || tab == m_currentTab)
            return;
        // The index is checked before the cast, since wxNOT_FOUND is -1 and would turn into a huge
        // page number.
        const int page = m_notebook->GetPageIndex(tab);
        if (page != wxNOT_FOUND)
            m_notebook->SetSelection(size_t(page));
    };

    switch (action) {
    case HotkeyShowMainWindow: {
        // Below zero means not read so far. The setting is then held as 0 or 1, so a later change
        // in the config isn't seen by this frame.
        if (m_oldSwitchShow < 0)
            m_oldSwitchShow = wxConfigBase::Get()->ReadBool("/Options/OldSwichShow", false) ? 1 : 0;
        // With the setting on, the key hides a window that is visible and active, or that
        // m_trayHoverWindow names. A window that is on screen but behind another one fails this
        // test and is brought forward instead.
        if (m_oldSwitchShow && IsShownOnScreen() && !IsIconized() &&
            (IsActive() || m_trayHoverWindow == platform::WindowIdOfNativeHandle(GetHandle()))) {
            HideMainWindow();
            return;
        }
        ShowMainWindow(false, nullptr);
        return;
    }
    case HotkeyShowHistory: {
        selectPage(m_catchTab);
        ShowMainWindow(false, nullptr); // where the user types
        return;
    }
    case HotkeyShowSnippets1:
    case HotkeyShowSnippets2:
    case HotkeyShowSnippets3: {
        const int n = action == HotkeyShowSnippets1 ? 1 : action == HotkeyShowSnippets2 ? 2 : 3;
        // The page is chosen before the window is shown, so it comes up on the right tab. If there
        // is no such snippet tab, selectPage does nothing and the window is shown as it was.
        selectPage(GetSNTabX(n));
        ShowMainWindow(false, nullptr);
        return;
    }
    case HotkeyPrevClip:
    case HotkeyNextClip:
    case HotkeyPrevClipPlain:
    case HotkeyNextClipPlain:
        // The first flag is the direction, the second asks for plain text: HotkeyPrevClipPlain
        // gives false, true and HotkeyNextClip gives true, false.
        if (history)
            history->QuickPaste(action == HotkeyNextClip || action == HotkeyNextClipPlain,
                                action == HotkeyPrevClipPlain || action == HotkeyNextClipPlain);
        return;
    case HotkeyPastePlain:
        // The tab is looked up again when the keys are up: it may be gone.
        WhenModifiersUp(keys::ModAlt | keys::ModCtrl, [this] {
            if (HistoryTabActions* tab = HistoryOf(m_catchTab))
                tab->PasteClipboardAsPlainText();
        });
        return;
    case HotkeySmartCapture:
        // Tested here so that no wait starts in vain, and again in the callback, because the tab
        // or its database can go while the user still holds the keys.
        if (!history || !m_catchTab->IsDatabaseOpen())
            return;
        WhenModifiersUp(keys::ModAlt | keys::ModShift | keys::ModCtrl, [this] {
            HistoryTabActions* tab = HistoryOf(m_catchTab);
            if (!tab || !m_catchTab->IsDatabaseOpen())
                return;
            // Armed before the keys are sent, so that the clipboard change they bring about finds
            // the capture waiting.
            tab->ArmSmartCapture(SystemClock().TickMs());
            platform::input::SendKeyDown(keys::vk::Control);
            // Sends Ctrl+C or Ctrl+Insert, as the live option says. The Ctrl key pressed above
            // must be let go below, or it would stay down for the user's next keys.
            platform::input::SendKeyPress(m_options.Live.CopyWithCtrlC ? int('C') : keys::vk::Insert);
            platform::input::SendKeyUp(keys::vk::Control);
        });
        return;
    case HotkeyClipMenu: {
        CClipMenu* menu = nullptr;
        // The menu is a child of the frame and is searched for each time, so no pointer to it can
        // go stale. An existing one is used again.
        for (wxWindow* child : GetChildren())
            if ((menu = dynamic_cast<CClipMenu*>(child)) != nullptr)
                break;
        if (!menu) {
            CClipMenu::Links links;
            // These links look up the tab, the tab list and the options when called, so a menu
            // that is kept sees later changes. The one for the options names its return type
            // because a plain lambda would return a copy.
            links.historyTab = [this] { return HistoryOf(m_catchTab) ? m_catchTab : nullptr; };
            links.tabs = [this] { return m_tabs; };
            links.live = [this]() -> const LiveOptions& { return m_options.Live; };
            links.hotkeyWhileOpen = [this](int key, unsigned modifiers) {
                // Only the combination now assigned to the clip menu is taken here; for other keys
                // the answer is false and they are left to the menu.
                const WindowsHotKey pressed{std::uint16_t(key), std::uint16_t(modifiers)};
                if (!m_hotKeys || m_hotKeys->Hotkeys().FindAction(pressed) != HotkeyClipMenu)
                    return false;
                // Pressed again while the menu is open: the main window
                // instead, once the menu has let the keyboard go.
                CallAfter([this] { ShowMainWindow(false, nullptr); });
                return true;
            };
            menu = new CClipMenu(this, std::move(links));
        }
        // Pressed again while the menu is open: the main window instead.
        if (menu->IsShowing())
            ShowMainWindow(false, nullptr);
        else
            menu->ShowMenu();
        return;
    }
    case HotkeyToggleMonitoring:
        OnMonitorClipboard();
        m_lastUpdatedSN = nullptr;
        // The text is chosen after OnMonitorClipboard has run, so it tells the state that call
        // left behind.
        ShowNotification(framecmd::MonitoringNotificationText(m_options.Live.MonitorClipBoard));
        return;
    default:
        return; // reserved numbers
    }
}
