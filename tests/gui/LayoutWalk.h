#pragma once

// What a window on the screen shows, collected for the layout check: every
// shown control with its place, where its children can be seen and what its
// scroll bars reach, and each text it draws with the box it has and the size
// it needs. Native widgets tell their texts as GTK laid them out; the kit's
// own drawn controls are measured the way they draw.

#include "core/kit/KitGeometry.h"
#include "core/kit/TabGeometry.h"
#include "core/kit/ToggleLayout.h"
#include "core/layout/LayoutFaults.h"
#include "kit/FluentNotebook.h"
#include "kit/FluentToggle.h"
#include "kit/MyTreeBase.h"
#include "kit/NoticeBar.h"
#include "kit/UiThemeSetup.h"
#include "platform/DrawnTexts.h"
#include "platform/WindowControl.h"

#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/hyperlink.h>
#include <wx/statbox.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>
#include <wx/vscroll.h>

#include <string>
#include <vector>

namespace layoutwalk {

inline LayoutRect ToLayout(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }
inline LayoutRect ToLayout(const platform::ScreenRect& r) { return {r.x, r.y, r.width, r.height}; }

// A window drawn with a border of the toolkit's reports the place inside
// the border and the size with it.
inline LayoutRect ScreenRectOf(const wxWindow* w)
{
    wxPoint at = w->GetScreenPosition();
    if (w->GetBorder() != wxBORDER_NONE && !w->IsTopLevel()) {
        const wxSize border = (w->GetSize() - w->GetClientSize()) / 2;
        at -= wxPoint(border.x, border.y);
    }
    return ToLayout(wxRect(at, w->GetSize()));
}

inline LayoutRect ClientRectOf(const wxWindow* w)
{
    return ToLayout(wxRect(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize()));
}

inline std::string NameOf(const wxWindow* w)
{
    std::string name = wxString(w->GetClassInfo()->GetClassName()).utf8_string();
    const wxString label = wxControl::RemoveMnemonics(w->GetLabel());
    if (!label.empty() && !w->IsTopLevel())
        name += " \"" + label.BeforeFirst('\n').Left(40).utf8_string() + "\"";
    else if (w->GetName() != "panel" && !w->GetName().empty())
        name += " (" + w->GetName().utf8_string() + ")";
    return name;
}

// Lists and trees draw their rows cut at their own edges by design.
inline bool DrawsRows(const wxWindow* w)
{
    return wxDynamicCast(w, wxTreeCtrl) || wxDynamicCast(w, wxListBox) || wxDynamicCast(w, wxVScrolledWindow) ||
           dynamic_cast<const MyTreeBase*>(w) ||
           w->GetClassInfo()->IsKindOf(wxCLASSINFO(wxControlWithItems));
}

inline int TextWidth(wxDC& dc, const wxString& s) { return dc.GetTextExtent(s).x; }

// The kit's switch: its label wrapped into the room left of the track.
inline void AddToggleText(FluentToggle* toggle, LayoutItem& item)
{
    wxClientDC dc(toggle);
    dc.SetFont(toggle->GetFont());
    const wxSize cs = toggle->GetClientSize();
    const DipFn s = [toggle](int v) { return FromDIPScaled(toggle, v); };
    const ToggleParts parts = LayoutToggle(cs.x, cs.y, toggle->GetValue(), false, s);
    const wxString label = wxControl::RemoveMnemonics(toggle->GetLabel());
    const std::vector<wxString> lines =
        WrapWords(label, std::max(parts.label.width, 1), [&dc](const wxString& t) { return TextWidth(dc, t); });
    LayoutText text;
    text.text = label.utf8_string();
    for (const wxString& line : lines)
        text.width = std::max(text.width, TextWidth(dc, line));
    text.height = int(lines.size()) * dc.GetCharHeight();
    const wxPoint at = toggle->ClientToScreen(wxPoint(parts.label.x, parts.label.y));
    text.box = {at.x, at.y, std::max(parts.label.width, 0), parts.label.height};
    item.texts.push_back(text);
}

// The notebook's tab strip: each caption in its tab's caption area, cut
// with an ellipsis and shown whole in the tab's tooltip.
inline void AddTabTexts(wxAuiTabCtrl* strip, LayoutItem& item)
{
    auto* art = dynamic_cast<FluentTabArt*>(strip->GetArtProvider());
    if (!art)
        return;
    const DipFn dip = [strip](int v) { return wxWindow::FromDIP(v, strip); };
    wxClientDC dc(strip);
    for (size_t i = 0; i < strip->GetPageCount(); ++i) {
        const wxAuiNotebookPage& page = strip->GetPage(i);
        // A tab partly past the strip's end is drawn as far as it shows.
        if (page.rect.IsEmpty() || i < strip->GetTabOffset())
            continue;
        const KitRect plate = TabPlate({page.rect.x, page.rect.y, page.rect.width, page.rect.height}, dip);
        const KitRect area = TabCaptionArea(plate, dip);
        dc.SetFont(page.active ? art->SelectedFont() : art->NormalFont());
        const auto measure = [&dc](const wxString& s) { return TextWidth(dc, s); };
        const EllipsizedText shown = EllipsizeEnd(page.caption, std::max(area.width, 0), measure);
        LayoutText text;
        text.text = page.caption.utf8_string();
        const wxPoint at = strip->ClientToScreen(wxPoint(area.x, area.y));
        text.box = {at.x, at.y, std::max(area.width, 0), area.height};
        text.width = std::min(TextWidth(dc, shown.text), std::max(area.width, 0));
        text.height = dc.GetCharHeight();
        text.ellipsized = shown.cut;
        // Cut to its own width cap, the tab shows the whole caption in its
        // tooltip; cut by the strip's end, it is out of sight, not shortened.
        text.ellipsisAllowed = page.rect.width >= art->TabWidthFor(strip, page.caption);
        item.texts.push_back(text);
    }
}

// A link that draws its own label on one line.
inline void AddDrawnLabel(wxWindow* w, LayoutItem& item)
{
    const wxString label = wxControl::RemoveMnemonics(w->GetLabel());
    if (label.empty())
        return;
    wxClientDC dc(w);
    dc.SetFont(w->GetFont());
    LayoutText text;
    text.text = label.utf8_string();
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(label, &width, &height);
    text.width = width;
    text.height = height;
    text.box = ClientRectOf(w);
    item.texts.push_back(text);
}

// The texts GTK draws in a native control; with pictures beside them (a
// button's icon), each text and picture is a part of its own, so that an
// icon over the text shows as an overlap.
inline void AddNativeTexts(wxWindow* w, LayoutItem& item, std::vector<LayoutRect>& pictures)
{
    std::vector<void*> children;
    for (wxWindow* c : w->GetChildren())
        children.push_back(c->GetHandle());
    for (const platform::ScreenRect& r : platform::PicturesIn(w->GetHandle(), children))
        pictures.push_back(ToLayout(r));
    const wxToolTip* tip = w->GetToolTip();
    for (const platform::DrawnText& d : platform::DrawnTextsIn(w->GetHandle(), children)) {
        LayoutText text;
        text.text = d.text;
        text.box = ToLayout(d.box);
        // A text view shows the rest of its text through its scroll bars.
        text.width = d.scrollsX ? std::min(d.width, d.box.width) : d.width;
        text.height = d.scrollsY ? std::min(d.height, d.box.height) : d.height;
        text.ellipsized = d.ellipsized;
        text.ellipsisAllowed = tip && tip->GetTip().utf8_string() == d.text;
        item.texts.push_back(text);
    }
}

inline void Walk(wxWindow* w, int parent, std::vector<LayoutItem>& items)
{
    LayoutItem item;
    item.name = NameOf(w);
    item.parent = parent;
    item.rect = ScreenRectOf(w);
    item.view = ClientRectOf(w);
    // What a sizer lays out asks for a least size; the inner windows of a
    // composite control are the control's own business.
    const wxWindow* parentWindow = w->GetParent();
    if (!wxDynamicCast(parentWindow, wxControl) || dynamic_cast<const wxStaticBox*>(parentWindow)) {
        item.minWidth = std::max(w->GetMinSize().x, 0);
        item.minHeight = std::max(w->GetMinSize().y, 0);
    }
    if (auto* scrolled = dynamic_cast<wxScrollHelper*>(w)) {
        const platform::ShownScrollBars bars = platform::ScrollBarsOf(w->GetHandle());
        int ux = 0, uy = 0;
        scrolled->GetScrollPixelsPerUnit(&ux, &uy);
        const wxPoint origin = w->ClientToScreen(scrolled->CalcScrolledPosition(wxPoint(0, 0)));
        item.scrollArea = ToLayout(wxRect(origin, w->GetVirtualSize()));
        item.scrollsX = bars.x && ux > 0;
        item.scrollsY = bars.y && uy > 0;
    }
    std::vector<LayoutRect> pictures;
    bool hasShownChildren = false;
    for (wxWindow* c : w->GetChildren())
        hasShownChildren = hasShownChildren || (c->IsShown() && !c->IsTopLevel());
    if (auto* toggle = dynamic_cast<FluentToggle*>(w))
        AddToggleText(toggle, item);
    else if (auto* strip = dynamic_cast<wxAuiTabCtrl*>(w))
        AddTabTexts(strip, item);
    else if (auto* bar = dynamic_cast<NoticeBar*>(w); bar && !bar->GetMessage().empty()) {
        // Wrapped to its width by the bar itself; every line must show.
        LayoutText text;
        text.text = bar->GetMessage().utf8_string();
        text.box = ClientRectOf(bar);
        text.height = bar->TextBottom();
        item.texts.push_back(text);
    } else if (dynamic_cast<wxGenericHyperlinkCtrl*>(w)) {
        AddDrawnLabel(w, item);
    } else if (!DrawsRows(w)) {
        AddNativeTexts(w, item, pictures);
    }
    // A group box draws its title over its top edge; the toolkit's frame
    // lies a little off the place the box reports.
    if (dynamic_cast<wxStaticBox*>(w)) {
        for (LayoutText& text : item.texts)
            text.overEdge = true;
        if (const platform::ScreenRect drawn = platform::DrawnRectOf(w->GetHandle()); drawn.width > 0)
            item.rect = ToLayout(drawn);
    }
    // A list draws its rows over all of itself, whatever it holds (its own
    // scroll bars, a line that says it is empty).
    item.content = DrawsRows(w) || (!hasShownChildren && (wxDynamicCast(w, wxControl) || !item.texts.empty()));
    // A list keeps the row the keyboard is on in view.
    LayoutItem focusedRow;
    if (auto* list = dynamic_cast<MyTreeBase*>(w)) {
        wxRect row;
        const wxTreeItemId focused = list->GetFocusedItem();
        if (focused.IsOk() && list->GetBoundingRect(focused, row)) {
            focusedRow.name = item.name + " focused row \"" + list->GetItemText(focused).utf8_string() + "\"";
            focusedRow.rect = ToLayout(wxRect(list->ClientToScreen(row.GetPosition()), row.GetSize()));
            focusedRow.mustBeSeen = true;
        }
    }
    std::vector<LayoutText> parts;
    if (!pictures.empty())
        parts = std::move(item.texts);
    items.push_back(std::move(item));
    const int self = int(items.size()) - 1;
    for (const LayoutText& text : parts) {
        LayoutItem part;
        part.name = items[size_t(self)].name + " text";
        part.parent = self;
        part.rect = text.box;
        part.texts.push_back(text);
        part.content = true;
        items.push_back(std::move(part));
    }
    if (!focusedRow.name.empty()) {
        focusedRow.parent = self;
        items.push_back(std::move(focusedRow));
    }
    for (const LayoutRect& picture : pictures) {
        LayoutItem part;
        part.name = items[size_t(self)].name + " picture";
        part.parent = self;
        part.rect = picture;
        part.content = true;
        items.push_back(std::move(part));
    }
    for (wxWindow* c : w->GetChildren())
        if (c->IsShown() && !c->IsTopLevel())
            Walk(c, self, items);
}

struct Collected
{
    std::vector<LayoutItem> items;
    LayoutRect window;
};

inline Collected Collect(wxTopLevelWindow* top)
{
    Collected out;
    // What the window's own X window shows.
    if (const auto shown = platform::WindowRect(platform::WindowIdOfNativeHandle(top->GetHandle())))
        out.window = ToLayout(*shown);
    else
        out.window = ClientRectOf(top);
    for (wxWindow* c : top->GetChildren())
        if (c->IsShown() && !c->IsTopLevel())
            Walk(c, -1, out.items);
    return out;
}

} // namespace layoutwalk
