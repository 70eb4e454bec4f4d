/*
 * Keeps the View menu, the window title and the row-limit items in step with what the search
 * shows. A view command asks the search first and changes the menu and title only if it accepts. A
 * count command stores the mode, checks its item and then hands the limit to the search.
 * BindCommands also writes the item labels and check marks, so the menus have to exist before it
 * is called.
 */
#include "history/HistoryViews.h"

#include "core/history/HistoryCommands.h"
#include "core/hotkeys/HotkeyModel.h"
#include "core/history/LabelList.h"
#include "history/CHFrame.h"

#include <wx/config.h>
#include <wx/menu.h>

using namespace historycmd;

namespace {

uint64_t ConfiguredCount(bool less)
{
    return HistorySearchRow::ConfiguredCount(less);
}

bool StoredModeIsLess()
{
    return HistorySearchRow::StoredModeIsLess();
}

} // namespace

HistoryViews::HistoryViews(CHFrame& tab, HistoryMenuSet& menus, HistorySearch& search)
    : m_tab(tab), m_menus(menus), m_search(search)
{
}

void HistoryViews::BindCommands()
{
    m_tab.Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            if (m_tab.SearchProvider())
                SetViewStarred(event.GetId(), true);
        },
        ViewFirst, ViewLast);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent& event) { SetClipCount(event.GetId()); }, ClipCountLess,
               ClipCountAll);

    // At this point only the labels are written; passing false keeps the list from being searched
    // again.
    UpdateLessMenuItem(false);
    UpdateMoreMenuItem(false);
    // All is not a stored mode, so a new session starts with Less or More checked.
    if (wxMenuBar* bar = m_menus.Bar())
        if (wxMenuItem* item = bar->FindItem(StoredModeIsLess() ? ClipCountLess : ClipCountMore))
            item->Check();
}

void HistoryViews::ShowViewOfAllClips()
{
    if (wxMenuItem* all = m_menus.ViewMenu()->FindItem(HistorySearch::kViewAllId))
        all->Check();
    // The name is kept even when another tab is in front; only the window title is reserved for
    // the current tab.
    m_tab.viewName = wxStripMenuCodes(_("&All clips"));
    if (m_tab.Host().IsCurrentTab(&m_tab))
        m_tab.Host().SetViewTitle(m_tab.viewName);
}

void HistoryViews::SetClipCount(int id)
{
    // Zero stands for no limit and is what All passes on. With a configured Less count of 50, Less
    // would pass 50.
    uint64_t limit = 0;
    wxConfigBase* config = wxConfigBase::Get();
    if (id == ClipCountLess || id == ClipCountMore) {
        const bool less = id == ClipCountLess;
        limit = ConfiguredCount(less);
        // All leaves the stored mode alone, so the last choice between Less and More survives it.
        if (config)
            config->Write("/Options/countClipsToShowMode", less ? 1L : 2L);
    } else if (id != ClipCountAll) {
        return;
    }
    // Keys and the command table reach here without a click on the radio item.
    if (wxMenuBar* bar = m_menus.Bar())
        if (wxMenuItem* item = bar->FindItem(id))
            item->Check();
    // The mode and the check mark are already updated by now; only the row limit needs a store to
    // work on.
    if (!m_tab.SearchProvider())
        return;
    m_search.SetRowLimit(limit);
}

void HistoryViews::UpdateLessMenuItem(bool apply)
{
    if (wxMenuBar* bar = m_menus.Bar())
        if (wxMenuItem* item = bar->FindItem(ClipCountLess))
            item->SetItemLabel(MenuLabel(wxString::Format(_("&Less (%i)"), int(ConfiguredCount(true))),
                                         "\t " + ShortcutDisplayText("Ctrl+F1")));
    // The list is searched again only if a limit is in force and Less is the stored mode. While
    // More or All is in use, a new Less count changes the label alone.
    if (apply && m_tab.RowLimit() != 0 && StoredModeIsLess()) {
        m_search.InitRowLimit(ConfiguredCount(true));
        m_search.UpdateList();
    }
}

void HistoryViews::UpdateMoreMenuItem(bool apply)
{
    if (wxMenuBar* bar = m_menus.Bar())
        if (wxMenuItem* item = bar->FindItem(ClipCountMore))
            item->SetItemLabel(MenuLabel(wxString::Format(_("&More (%i)"), int(ConfiguredCount(false))),
                                         "\t " + ShortcutDisplayText("Ctrl+F1")));
    // The counterpart of the test in UpdateLessMenuItem: with All in use the row limit is 0, and
    // the list stays as it is.
    if (apply && m_tab.RowLimit() != 0 && !StoredModeIsLess()) {
        m_search.InitRowLimit(ConfiguredCount(false));
        m_search.UpdateList();
    }
}

// Works for a click and for a call from code. If the menu has no item for the id, the name stays
// empty except for the view of all clips, which has a fixed name.
void HistoryViews::SetViewStarred(int id, bool fromCommand)
{
    wxMenuItem* item = m_menus.ViewMenu()->FindItem(id);
    wxString text;
    // A label's name is taken from labelsText because stripping menu codes from the item could
    // remove an ampersand that belongs to the name. The fixed views have no such source, so their
    // menu text is stripped of mnemonic and shortcut.
    if (item)
        text = id >= HistorySearch::kFirstLabelViewId ? labels::LabelForId(m_tab.labelsText, id)
                                                      : wxStripMenuCodes(item->GetItemLabel(),
                                                                         wxStrip_Mnemonics | wxStrip_Accel);
    else if (id == HistorySearch::kViewAllId)
        text = wxStripMenuCodes(_("&All clips"));
    // If the search refuses the view, the old check mark, name and title stay, as they still
    // describe the list.
    if (!m_search.SetView(id, text, fromCommand))
        return;
    // wxWidgets asserts when Check is called on an item that isn't checkable.
    if (item && item->IsCheckable())
        item->Check();
    m_tab.viewName = text;
    if (m_tab.Host().IsCurrentTab(&m_tab))
        m_tab.Host().SetViewTitle(m_tab.viewName);
}
