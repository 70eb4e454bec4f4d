#include "kit/FitDialogToDisplay.h"

#include "core/layout/WindowFit.h"
#include "platform/WidgetLayout.h"
#include "platform/WidgetSize.h"
#include "platform/WindowState.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wizard.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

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
    // The toolkit gives wxAnyButton no class information of its own: its
    // wxDynamicCast takes every control (an ellipsized title was raised to
    // its whole text).
    if (dynamic_cast<wxAnyButton*>(window) || wxDynamicCast(window, wxCheckBox) ||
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

// A choice dialog's list sized by wx from the text height; GTK's rows are
// taller (padding, a larger font), so the list showed its last row cut.
// Raised to show its rows whole, ten at most as wx has it.
void FitChoiceListToRows(wxDialog* dialog)
{
    if (!dynamic_cast<wxAnyChoiceDialog*>(dialog))
        return;
    for (wxWindow* child : dialog->GetChildren()) {
        auto* list = wxDynamicCast(child, wxListBox);
        if (!list)
            continue;
        const int rows = std::min(int(list->GetCount()), 10);
        const int needed = platform::ListHeightForRows(list->GetHandle(), rows);
        if (needed > list->GetBestSize().y && needed > list->GetMinSize().y)
            list->SetMinSize(wxSize(list->GetMinSize().x, needed));
    }
}

} // namespace

wxRect RoomOf(const wxWindow* window)
{
    const wxRect a = WorkAreaOf(window);
    const LayoutRect room = RoomIn({a.x, a.y, a.width, a.height}, kPlacementMargin);
    return wxRect(room.x, room.y, room.width, room.height);
}

namespace {

// A text's label before WrapLabel wrapped it, the width it was wrapped at
// and what it showed then: a label set since by other means is left alone.
struct Unwrapped : wxClientData
{
    Unwrapped(const wxString& l, int w) : label(l), width(w) {}
    wxString label;
    int width;
    wxString wrapped;
};

Unwrapped* UnwrappedOf(wxStaticText* text)
{
    auto* unwrapped = dynamic_cast<Unwrapped*>(text->GetClientObject());
    return unwrapped && text->GetLabel() == unwrapped->wrapped ? unwrapped : nullptr;
}

void CollectWrapped(wxWindow* window, std::vector<wxStaticText*>& out)
{
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (auto* text = wxDynamicCast(child, wxStaticText); text && UnwrappedOf(text))
            out.push_back(text);
        CollectWrapped(child, out);
    }
}

void WrapWider(const std::vector<wxStaticText*>& texts, int extra)
{
    for (wxStaticText* text : texts) {
        auto* unwrapped = static_cast<Unwrapped*>(text->GetClientObject());
        text->SetLabel(unwrapped->label);
        text->Wrap(unwrapped->width + extra);
        unwrapped->wrapped = text->GetLabel();
    }
}

LayoutRect ToLayout(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }

// What the dialog's frame needs for its contents, unlimited (the sizer's
// own fitting size stops at the display).
wxSize NeededFrame(wxDialog* dialog, wxSizer* sizer)
{
    return dialog->ClientToWindowSize(sizer->GetMinSize());
}

} // namespace

void WrapLabel(wxStaticText* text, int width)
{
    if (!text)
        return;
    Unwrapped* unwrapped = UnwrappedOf(text);
    if (unwrapped) {
        text->SetLabel(unwrapped->label);
        unwrapped->width = width;
    } else {
        unwrapped = new Unwrapped(text->GetLabel(), width);
        text->SetClientObject(unwrapped);
    }
    text->Wrap(width);
    unwrapped->wrapped = text->GetLabel();
}

void GrowDialogToContents(wxDialog* dialog, bool layoutAnyway)
{
    wxSizer* sizer = dialog ? dialog->GetSizer() : nullptr;
    if (!sizer)
        return;
    // GTK measures a widget in a handed-down font only after its next
    // style update.
    platform::ApplyPendingStyle(dialog->GetHandle());
    Remeasure(dialog);
    FitChoiceListToRows(dialog);
    const wxRect area = WorkAreaOf(dialog->GetParent() ? dialog->GetParent() : dialog);
    const LayoutRect room = RoomIn(ToLayout(area), kPlacementMargin);
    wxSize needed = NeededFrame(dialog, sizer);
    if (needed.y > room.height) {
        // Wider, so that its wrapped texts take fewer lines.
        std::vector<wxStaticText*> texts;
        CollectWrapped(dialog, texts);
        if (!texts.empty() && needed.x < room.width) {
            const int extra = WidthForHeight(0, room.width - needed.x, room.height, [&](int e) {
                WrapWider(texts, e);
                return NeededFrame(dialog, sizer).y;
            });
            WrapWider(texts, extra);
            needed = NeededFrame(dialog, sizer);
        }
    }
    if (needed.x > room.width) {
        // Wider than the screen: its long one-line texts wrapped by what
        // is missing (GTK would wrap them itself, in a height it was not
        // given).
        const int excess = needed.x - room.width;
        std::function<void(wxWindow*)> wrap = [&](wxWindow* w) {
            for (wxWindow* child : w->GetChildren()) {
                if (child->IsTopLevel() || !child->IsShown())
                    continue;
                if (auto* text = wxDynamicCast(child, wxStaticText)) {
                    const int width = text->GetBestSize().x;
                    if (width > excess + 50)
                        WrapLabel(text, width - excess);
                }
                wrap(child);
            }
        };
        wrap(dialog);
        needed = NeededFrame(dialog, sizer);
    }
    if (needed.y > room.height || needed.x > room.width) {
        // Cut to the screen: what scrolls says so with its bars.
        std::function<void(wxWindow*)> showBars = [&](wxWindow* w) {
            if (dynamic_cast<wxScrollHelper*>(w))
                platform::ShowScrollBarsAlways(w->GetHandle());
            for (wxWindow* child : w->GetChildren())
                if (!child->IsTopLevel())
                    showBars(child);
        };
        showBars(dialog);
    }
    const wxRect now = dialog->GetRect();
    const LayoutRect placed = PlaceFrame(ToLayout(now), {needed.x, needed.y}, ToLayout(area), kPlacementMargin);
    const wxRect target(placed.x, placed.y, placed.width, placed.height);
    // A minimum larger than the room would hold the frame past the screen's edge.
    const wxSize min = dialog->GetMinSize();
    if (min.x > 0 || min.y > 0) {
        wxSize raised = min;
        raised.IncTo(needed);
        raised.DecTo(wxSize(room.width, room.height));
        if (raised != min)
            dialog->SetMinSize(raised);
    }
    if (target == now) {
        if (layoutAnyway)
            dialog->Layout();
        return;
    }
    dialog->SetSize(target);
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

bool KeepFrameInRoom(wxWindow* window, bool* settled)
{
    if (settled)
        *settled = false;
    if (!window)
        return false;
    const wxRect area = WorkAreaOf(window->GetParent() ? window->GetParent() : window);
    wxRect now = window->GetRect();
    LayoutRect placed = PlaceFrame(ToLayout(now), {}, ToLayout(area), kPlacementMargin);
    const bool toolkitInside = placed == ToLayout(now);
    // The toolkit's position lags behind what the window manager did to
    // the frame, and the server's behind a move the program has asked for
    // (a box placed beside its window): moved only where both lie outside
    // the room, from where the server has it. The size stays the
    // toolkit's, in the terms SetSize below takes.
    bool serverInside = toolkitInside;
    int x = 0, y = 0, width = 0, height = 0;
    if (platform::FrameRect(window->GetHandle(), x, y, width, height)) {
        now.SetPosition({x, y});
        placed = PlaceFrame(ToLayout(now), {}, ToLayout(area), kPlacementMargin);
        serverInside = placed == ToLayout(now);
    }
    if (settled)
        *settled = toolkitInside && serverInside;
    if (toolkitInside || serverInside)
        return false;
    // A minimum larger than the room would hold the frame past the edge.
    wxSize min = window->GetMinSize();
    if (min.x > placed.width || min.y > placed.height) {
        min.DecTo(wxSize(placed.width, placed.height));
        window->SetMinSize(min);
    }
    window->SetSize(wxRect(placed.x, placed.y, placed.width, placed.height));
    return true;
}

void FitDialogToDisplay(wxDialog* dialog, const wxSize& size, const wxSize& minSize)
{
    const wxRect area = RoomOf(dialog->GetParent());
    const wxSize limited = LimitSizeToArea(dialog->FromDIP(size), area);
    const wxSize limitedMin = LimitSizeToArea(dialog->FromDIP(minSize), wxRect(wxPoint(), limited));
    dialog->SetMinSize(limitedMin);
    dialog->SetSize(limited);
    dialog->Centre(wxBOTH);
    dialog->Move(KeepInsideArea(dialog->GetPosition(), dialog->GetSize(), area));
}
