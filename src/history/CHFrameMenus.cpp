// The history tab's menus (HistoryMenuSet) on its frame, and its toolbar.

#include "history/CHFrame.h"

#include "core/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "history/HistoryMenus.h"
#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"


using namespace historycmd;
using historymenus::NoMnemonic;

void CHFrame::CreateToolBar()
{
    BuildToolBar(int(Host().Live().ToolbarSettings2),
                 {{{Paste, "paste_clipboard", NoMnemonic(_("&Paste to active window")) + " (Enter \\ Space \\ Arrow Right)"},
                   {Copy, "copy_clipboard", NoMnemonic(_("&Copy to clipboard")) + " (Ctrl+C \\ Arrow Left)"},
                   {TypeIn, "typein", NoMnemonic(_("&Type in")) + " (Ctrl+Z)"}},
                  {{MoveUp, "up", _("Move up") + " (Ctrl+Arrow Up)"},
                   {MoveDown, "down", _("Move down") + " (Ctrl+Arrow Down)"}},
                  {{Delete, "delete", NoMnemonic(_("&Delete")) + " (Ctrl+Delete)"}}},
                 Nothing, FilterDate, [this](wxUpdateUIEvent& event) { OnUpdateCommand(event); });
}

void CHFrame::UpdateMenuIcons()
{
    m_menus->UpdateIcons(int(Host().Live().ToolbarSettings2));
}
