// The history tab's menus (HistoryMenuSet) on its frame, and its toolbar.

#include "history/CHFrame.h"

#include "core/LiveOptions.h"
#include "core/history/HistoryCommands.h"
#include "history/HistoryMenus.h"
#include "kit/FluentToolTip.h"
#include "kit/MenuIcons.h"
#include "kit/ThemedMenus.h"
#include "kit/ToolbarIcons.h"

#include <wx/sizer.h>
#include <wx/toolbar.h>

using namespace historycmd;
using historymenus::NoMnemonic;

namespace {

wxBitmapBundle LoadToolbarIcon(const wxString& name, int style)
{
    const int size = ToolbarIconSize(style);
    if (IsFluentToolbarStyle(style))
        return ToolbarIcons::Get(name, size, false);
    return ToolbarIcons::GetMenuBitmap(name, style, false);
}

} // namespace

void CHFrame::CreateToolBar()
{
    if (m_toolBarRef)
        m_toolBarRef->Destroy();
    ToolBar = nullptr;
    const int style = int(Host().Live().ToolbarSettings2);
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
        bar->AddTool(id, wxString(), LoadToolbarIcon(icon, style), disabled, wxITEM_NORMAL, help, wxString());
    };
    add(Paste, "paste_clipboard", NoMnemonic(_("&Paste to active window")) + " (Enter \\ Space \\ Arrow Right)");
    add(Copy, "copy_clipboard", NoMnemonic(_("&Copy to clipboard")) + " (Ctrl+C \\ Arrow Left)");
    add(TypeIn, "typein", NoMnemonic(_("&Type in")) + " (Ctrl+Z)");
    bar->AddSeparator();
    add(MoveUp, "up", _("Move up") + " (Ctrl+Arrow Up)");
    add(MoveDown, "down", _("Move down") + " (Ctrl+Arrow Down)");
    bar->AddSeparator();
    add(Delete, "delete", NoMnemonic(_("&Delete")) + " (Ctrl+Delete)");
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
    m_menus->UpdateIcons(int(Host().Live().ToolbarSettings2));
}
