#include "kit/FitDialogToDisplay.h"

#include "platform/WidgetSize.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/wizard.h>

#include <algorithm>
#include <memory>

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

wxRect GrowAboutCentre(const wxRect& now, const wxSize& needed, const wxRect& area)
{
    wxSize size = now.GetSize();
    size.IncTo(LimitSizeToArea(needed, area));
    const wxPoint at(now.x - (size.x - now.width) / 2, now.y - (size.y - now.height) / 2);
    return wxRect(size == now.GetSize() ? now.GetPosition() : KeepInsideArea(at, size, area), size);
}

namespace {

wxRect WorkAreaOf(const wxWindow* window)
{
    int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        index = 0;
    return wxDisplay(unsigned(index)).GetClientArea();
}

// Measured again; a button or box given a minimum size for the font it
// had keeps at least that and gets what its label needs now: a minimum
// size otherwise wins over the best size.
void Remeasure(wxWindow* window)
{
    window->InvalidateBestSize();
    if (wxDynamicCast(window, wxAnyButton) || wxDynamicCast(window, wxCheckBox) ||
        wxDynamicCast(window, wxRadioButton)) {
        const wxSize min = window->GetMinSize();
        if (min != wxDefaultSize) {
            wxSize raised = min;
            raised.IncTo(window->GetBestSize());
            window->SetMinSize(wxSize(min.x == wxDefaultCoord ? min.x : raised.x,
                                      min.y == wxDefaultCoord ? min.y : raised.y));
        }
    }
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            Remeasure(child);
}

} // namespace

void GrowDialogToContents(wxDialog* dialog, bool layoutAnyway)
{
    wxSizer* sizer = dialog ? dialog->GetSizer() : nullptr;
    if (!sizer)
        return;
    // GTK measures a widget in a handed-down font only after its next
    // style update.
    platform::ApplyPendingStyle(dialog->GetHandle());
    Remeasure(dialog);
    const wxSize needed = sizer->ComputeFittingWindowSize(dialog);
    const wxRect now = dialog->GetRect();
    if (needed.x <= now.width && needed.y <= now.height) {
        if (layoutAnyway)
            dialog->Layout();
        return;
    }
    const wxRect area = WorkAreaOf(dialog->GetParent() ? dialog->GetParent() : dialog);
    const wxSize min = dialog->GetMinSize();
    if (min.x > 0 || min.y > 0) {
        wxSize raised = min;
        raised.IncTo(LimitSizeToArea(needed, area));
        dialog->SetMinSize(raised);
    }
    dialog->SetSize(GrowAboutCentre(now, needed, area));
    dialog->Layout();
}

void GrowDialogToContentsWhenShown(wxDialog* dialog)
{
    if (!dialog)
        return;
    // Before GTK first lays it out at the old size (which it reports as
    // negative sizes of the controls that do not fit).
    auto once = std::make_shared<bool>(false);
    dialog->Bind(wxEVT_SHOW, [dialog, once](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !*once) {
            *once = true;
            GrowDialogToContents(dialog);
        }
    });
    if (wxDynamicCast(dialog, wxWizard))
        dialog->Bind(wxEVT_WIZARD_PAGE_CHANGED, [dialog](wxWizardEvent& event) {
            event.Skip();
            dialog->CallAfter([dialog] { GrowDialogToContents(dialog); });
        });
}

void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minSize)
{
    wxWindow* parent = dialog->GetParent();
    const wxRect area = parent ? WorkAreaOf(parent) : wxDisplay(0u).GetClientArea();
    const wxSize limited = LimitSizeToArea(dialog->FromDIP(size), area);
    const wxSize limitedMin = LimitSizeToArea(dialog->FromDIP(minSize), wxRect(wxPoint(), limited));
    dialog->SetMinSize(limitedMin);
    dialog->SetSize(limited);
    dialog->Centre(wxBOTH);
    dialog->Move(KeepInsideArea(dialog->GetPosition(), dialog->GetSize(), area));
}
