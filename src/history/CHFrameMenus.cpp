// The history tab's menus (HistoryMenuSet) on its frame, and its toolbar.

#include "history/CHFrame.h"

#include "core/options/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "core/hotkeys/HotkeyModel.h"
#include "history/HistoryMenus.h"
#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"


using namespace historycmd;
using historymenus::NoMnemonic;

namespace {

// A tool's shortcut after its name, with the key names of the interface
// language.
wxString InBrackets(const char* keys) { return " (" + ShortcutDisplayText(keys) + ")"; }

} // namespace

// Each tool's id is a history command; Paste, Copy and TypeIn are the ids that BindPasteCommands
// ties to the list's actions. The keys in brackets are label text only, so changing one here
// changes no hotkey.
void CHFrame::CreateToolBar()
{
    // The inner braces form three groups of three, two and one tools. "Move up" and "Move down"
    // skip NoMnemonic because their texts hold no ampersand.
    BuildToolBar(int(Host().Live().ToolbarSettings2),
                 {{{Paste, "paste_clipboard",
                    NoMnemonic(_("&Paste to active window")) + InBrackets("Enter \\ Space \\ Arrow Right")},
                   {Copy, "copy_clipboard", NoMnemonic(_("&Copy to clipboard")) + InBrackets("Ctrl+C \\ Arrow Left")},
                   {TypeIn, "typein", NoMnemonic(_("&Type in")) + InBrackets("Ctrl+Z")}},
                  {{MoveUp, "up", _("Move up") + InBrackets("Ctrl+Arrow Up")},
                   {MoveDown, "down", _("Move down") + InBrackets("Ctrl+Arrow Down")}},
                  {{Delete, "delete", NoMnemonic(_("&Delete")) + InBrackets("Ctrl+Delete")}}},
                 Nothing, FilterDate, [this](wxUpdateUIEvent& event) { OnUpdateCommand(event); });
}

// Reads ToolbarSettings2 afresh at each call, the same option CreateToolBar passes on, so menus
// and toolbar follow one setting.
void CHFrame::UpdateMenuIcons()
{
    m_menus->UpdateIcons(int(Host().Live().ToolbarSettings2));
}
