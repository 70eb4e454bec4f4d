#include "history/HistoryMenus.h"

#include "core/history/LabelList.h"
#include "kit/ToolbarIcons.h"

#include <wx/intl.h>
#include <wx/menu.h>

namespace historymenus {

namespace {

void DeleteItemsFrom(wxMenu* menu, size_t keep)
{
    while (menu && menu->GetMenuItemCount() > keep)
        menu->Destroy(menu->FindItemByPosition(menu->GetMenuItemCount() - 1));
}

} // namespace

void FillLabelMenus(wxMenu* labelMenu, wxMenu* viewMenu, wxMenu* starMenu, const wxString& storedLabels)
{
    DeleteItemsFrom(labelMenu, 5);
    DeleteItemsFrom(viewMenu, 5);
    DeleteItemsFrom(starMenu, 2);
    for (const labels::LabelItems& it : labels::MenuItems(storedLabels)) {
        if (labelMenu)
            labelMenu->AppendCheckItem(it.giveId, it.labelMenuText);
        if (viewMenu)
            viewMenu->AppendRadioItem(it.viewId, it.viewMenuText);
        if (starMenu)
            starMenu->Append(it.giveId, it.starMenuText);
    }
}

bool FillRemoveLabelMenu(wxMenu* removeMenu, const wxString& storedLabels, const wxString& selectedTags)
{
    if (selectedTags.length() <= 1)
        return false;
    DeleteItemsFrom(removeMenu, 0);
    removeMenu->Append(labels::kRemoveAll, _("Remove a&ll"));
    removeMenu->AppendSeparator();
    for (const labels::RemoveItem& it : labels::RemoveItems(storedLabels, selectedTags))
        removeMenu->Append(it.id, it.text);
    return true;
}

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
    StarPopup p;
    p.menu = new wxMenu;
    p.removeStarId = firstId;
    // GTK takes a picture only on items that have one when they are added.
    auto* remove = new wxMenuItem(p.menu, firstId, _("&Remove star"));
    remove->SetBitmap(ToolbarIcons::Get("unstarred", 16, false));
    p.menu->Append(remove);
    const wxMenuItem* manageItem = labelMenu.FindItem(labels::kManage);
    auto* manage = new wxMenuItem(p.menu, labels::kManage,
                                  manageItem ? manageItem->GetItemLabel() : "&" + _("Manage labels"));
    manage->SetBitmap(ToolbarIcons::Get("labels", 16, false));
    p.menu->Append(manage);
    int id = firstId + 1;
    bool first = true;
    for (int give = labels::kGiveFirst; give <= labels::kGiveLast; ++give) {
        const wxMenuItem* item = labelMenu.FindItem(give);
        if (!item)
            break;
        if (first)
            p.menu->AppendSeparator();
        first = false;
        const wxString label = labels::LabelForId(storedLabels, give);
        const bool checked = clipCount > 0 && labels::CountCarrying(tags, label) == clipCount;
        p.menu->AppendCheckItem(id, item->GetItemLabel())->Check(checked);
        p.labelItems[id] = {label, checked};
        ++id;
    }
    return p;
}

wxMenu* BuildFormatMenu(const std::vector<wxString>& formatNames, int current, int firstId)
{
    auto* menu = new wxMenu;
    for (size_t i = 0; i < formatNames.size(); ++i)
        menu->AppendRadioItem(firstId + int(i), labels::MenuText(formatNames[i]))->Check(int(i) == current);
    return menu;
}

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

} // namespace historymenus
