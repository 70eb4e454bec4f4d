#include "kit/FitDialogToDisplay.h"

#include <wx/dialog.h>
#include <wx/display.h>

#include <algorithm>

wxSize LimitSizeToArea(const wxSize& size, const wxRect& area)
{
    return wxSize(std::min(size.x, area.width), std::min(size.y, area.height));
}

wxPoint KeepInsideArea(const wxPoint& pos, const wxSize& size, const wxRect& area)
{
    // Right edge first, then left, so a window wider than the area keeps its left edge visible.
    const int x = std::max(std::min(pos.x, area.GetRight() + 1 - size.x), area.x);
    const int y = std::max(std::min(pos.y, area.GetBottom() + 1 - size.y), area.y);
    return wxPoint(x, y);
}

void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minSize)
{
    wxWindow* parent = dialog->GetParent();
    int index = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        index = 0;
    const wxRect area = wxDisplay(unsigned(index)).GetClientArea();
    const wxSize limited = LimitSizeToArea(dialog->FromDIP(size), area);
    const wxSize limitedMin = LimitSizeToArea(dialog->FromDIP(minSize), wxRect(wxPoint(), limited));
    dialog->SetMinSize(limitedMin);
    dialog->SetSize(limited);
    dialog->Centre(wxBOTH);
    dialog->Move(KeepInsideArea(dialog->GetPosition(), dialog->GetSize(), area));
}
