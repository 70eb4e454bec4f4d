/*
 * Builds settings pages from a scrolled page, painted cards, and rows or toggles stacked in each
 * card's sizer. InitPage comes first, because cards take their font from the page and rows take
 * theirs from the card. A label wraps its text to the width it is given and then sends a layout
 * event to the page, which answers a burst of them with one relayout. That relayout narrows the
 * labels if the page is too small, lays out the sizers and updates the scroll area.
 */
#include "kit/SettingsUi.h"

#include "core/kit/SettingsLayout.h"
#include "core/kit/ToggleLayout.h"
#include "kit/FluentToggle.h"
#include "kit/UiThemeSetup.h"
#include "platform/WidgetSize.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <algorithm>
#include <memory>
#include <vector>

FluentSettingsCard::FluentSettingsCard(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL, "panel")
{
    // wxAutoBufferedPaintDC in OnPaint needs this style, which leaves all the drawing to that
    // handler.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(ToWx(GetUiTheme().SurfaceBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    Bind(wxEVT_PAINT, &FluentSettingsCard::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh(false);
        e.Skip();
    });
}

void FluentSettingsCard::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // The parent's colour fills the area first, so it shows outside the rounded corners.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxSize cs = GetClientSize();
    if (cs.x <= 1 || cs.y <= 1)
        return;
    const wxPen border(ToWx(GetUiTheme().Border), 1);
    const double radius = FromDIP(10);
    if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)}) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetPen(border);
        gc->SetBrush(wxBrush(GetBackgroundColour()));
        // A one-pixel line is sharp when centred on a pixel. Unless the context shifts by itself,
        // the outline of a 200-pixel card runs from 0.5 to 199.5.
        const double o = gc->OffsetEnabled() ? 0.0 : 0.5;
        gc->DrawRoundedRectangle(o, o, cs.x - 1, cs.y - 1, radius);
    } else {
        dc.SetPen(border);
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.DrawRoundedRectangle(wxPoint(0, 0), cs, radius);
    }
    dc.SetPen(border);
    for (wxWindow* row : rows) {
        // Drawn on the pixel just below the row, for which AddRow and AddToggle add a spacer of 1:
        // a row at 50 with height 48 gets its line at 98.
        const wxRect r = row->GetRect();
        dc.DrawLine(r.x, r.y + r.height, r.x + r.width, r.y + r.height);
    }
}

namespace SettingsUi {

namespace {

int S(const wxWindow* w, int v) { return FromDIPScaled(w, v); }

// Runs queued, so the focus may have left the page or the window by now; it acts only on a shown
// control at some depth inside this page.
void ScrollFocusIntoView(wxScrolledWindow* page)
{
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || !focus->IsShownOnScreen() || wxGetTopLevelParent(focus) != wxGetTopLevelParent(page))
        return;
    bool inside = false;
    for (wxWindow* w = focus; w && !inside; w = w->GetParent())
        inside = w == page;
    if (!inside)
        return;
    const wxSize size = focus->GetSize();
    const wxPoint pos = page->ScreenToClient(focus->GetScreenPosition());
    int vx = 0, vy = 0, ux = 0, uy = 0;
    page->GetViewStart(&vx, &vy);
    page->GetScrollPixelsPerUnit(&ux, &uy);
    const wxSize client = page->GetClientSize();
    // Mostly in view (a clicked toggle whose row reaches below the edge) is
    // seen: scrolling would move the page, its toolbar with it, for nothing.
    const int seenX = std::min(pos.x + size.x, client.x) - std::max(pos.x, 0);
    const int seenY = std::min(pos.y + size.y, client.y) - std::max(pos.y, 0);
    // Half visible in both directions is enough: of a 48-pixel control, 24 seen pixels leave the
    // page still. A control out of view gives a zero or negative count and goes on to scroll.
    if (2 * seenX >= size.x && 2 * seenY >= size.y)
        return;
    page->Scroll(ScrollUnitsToShow(pos.x, size.x, client.x, vx, ux),
                 ScrollUnitsToShow(pos.y, size.y, client.y, vy, uy));
}

// Keeps the unwrapped text in m_text, since the control's label holds the line breaks of the last
// wrap and could not be wrapped anew from there.
class WrappedLabel : public wxStaticText
{
public:
    WrappedLabel(wxWindow* parent, wxScrolledWindow* page, const wxString& text)
        : wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE, "staticText"),
          m_page(page), m_text(text)
    {
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            const int w = e.GetSize().x;
            // Wrapping can change the height and so bring another size event. Its width is the
            // same, and this test ends the cycle there.
            if (w > 0 && w != m_lastWidth) {
                m_lastWidth = w;
                WrapToFit(w);
                wxCommandEvent ev(EVT_SETTINGS_LAYOUT_CHANGED, 0);
                ev.SetInt(0);
                ev.SetEventObject(this);
                m_page->GetEventHandler()->ProcessEvent(ev);
            }
            e.Skip();
        });
    }

public:
    // Wraps the text to `width` as the toolkit measures it: wx measures
    // in a font a little off the drawn one, and not at all before the
    // page is first shown (the options build most pages hidden), which
    // left a label one line of any length. Returns the widest line.
    int WrapToFit(int width)
    {
        // Measured without mnemonic marks, the way SetLabelText will show it.
        const wxString text = wxControl::RemoveMnemonics(m_text);
        void* widget = GetHandle();
        platform::ApplyPendingStyle(widget);
        const auto measure = [widget](const wxString& s) {
            return platform::TextExtentIn(widget, s.utf8_string(), false).width;
        };
        int widest = 0;
        wxString wrapped;
        for (const wxString& line : WrapWords(text, std::max(width, 1), measure)) {
            widest = std::max(widest, measure(line));
            wrapped << (wrapped.empty() ? "" : "\n") << line;
        }
        SetLabelText(wrapped);
        // The fixed-size style keeps the toolkit from doing this.
        InvalidateBestSize();
        return widest;
    }

    // The least width it asked for first (its wrap at the preferred
    // width, or the cap its row gave it).
    int PreferredMinWidth()
    {
        // Read before FitLabelsToPage first changes the minimum size; a later read would take a
        // narrowed width for the preferred one.
        if (m_preferred < 0)
            m_preferred = GetMinSize().x;
        return m_preferred;
    }

private:
    wxScrolledWindow* m_page;
    int m_preferred = -1;
    wxString m_text;
    int m_lastWidth = 0;
};

void CollectLabels(wxWindow* window, std::vector<WrappedLabel*>& out)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<WrappedLabel*>(child))
            out.push_back(label);
        CollectLabels(child, out);
    }
}

// A page with less room than its rows like (a narrow screen at a large
// scale) has its labels wrap narrower: each gives up the overflow, down to
// a floor, so that no row reaches past the page's edge, which would need
// sideways scrolling. With room again they take their width back.
void FitLabelsToPage(wxScrolledWindow* page)
{
    wxSizer* sizer = page->GetSizer();
    const int room = page->GetClientSize().x;
    if (!sizer || room <= 1)
        return;
    std::vector<WrappedLabel*> labels;
    CollectLabels(page, labels);
    // Restores the labels first, so that the overflow is measured at their preferred widths and
    // not at those left by the last narrowing.
    for (WrappedLabel* label : labels)
        label->SetMinSize(wxSize(label->PreferredMinWidth(), -1));
    const int overflow = sizer->GetMinSize().x - room;
    if (overflow <= 0)
        return;
    const int floor = S(page, 120);
    for (WrappedLabel* label : labels) {
        const int preferred = label->PreferredMinWidth();
        // With a floor of 120, a preferred 240 becomes 190 for an overflow of 50 and stops at 120
        // for an overflow of 200. A label that prefers 90 stays at 90.
        label->SetMinSize(wxSize(std::max(std::min(floor, preferred), preferred - overflow), -1));
    }
}

// Label widths must be settled before Layout places the rows; FitInside then sets the scrollable
// size from the sizer.
void RelayoutPage(wxScrolledWindow* page)
{
    FitLabelsToPage(page);
    page->Layout();
    page->FitInside();
}

} // namespace

void InitPage(wxScrolledWindow* page)
{
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.1);
    page->SetFont(font);
    page->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    page->SetForegroundColour(ToWx(GetUiTheme().Text));
    page->SetScrollRate(page->FromDIP(20), page->FromDIP(20));
    // Shared by the handler and the queued call, which may outlive a burst.
    auto pending = std::make_shared<bool>(false);
    page->Bind(EVT_SETTINGS_LAYOUT_CHANGED, [page, pending](wxCommandEvent& e) {
        // A relayout at once also covers a queued one, which finds the flag cleared and does
        // nothing.
        if (e.GetInt() != 0) {
            *pending = false;
            RelayoutPage(page);
            return;
        }
        if (*pending)
            return;
        *pending = true;
        // Later events of the burst return above while this is queued. The call is queued on the
        // page's own event handler, so it goes away with the page.
        page->CallAfter([page, pending] {
            if (!*pending || !page->IsShown())
                return;
            *pending = false;
            RelayoutPage(page);
        });
    });
    // A new width may leave the rows more or less room than they like.
    page->Bind(wxEVT_SIZE, [page](wxSizeEvent& e) {
        e.Skip();
        // Sent through the handler above, so the many sizes of a window being dragged are batched
        // too.
        wxCommandEvent changed(EVT_SETTINGS_LAYOUT_CHANGED, 0);
        changed.SetInt(0);
        changed.SetEventObject(page);
        page->GetEventHandler()->ProcessEvent(changed);
    });
    page->Bind(wxEVT_CHILD_FOCUS, [page](wxChildFocusEvent& e) {
        e.Skip();
        page->CallAfter([page] { ScrollFocusIntoView(page); });
    });
}

wxStaticText* Label(wxWindow* parent, wxScrolledWindow* page, const wxString& text, bool secondary)
{
    auto* label = new WrappedLabel(parent, page, text);
    label->SetForegroundColour(ToWx(secondary ? GetUiTheme().SecondaryText : GetUiTheme().Text));
    // The minimum is the widest line of a wrap at 240 scaled pixels, so a short text asks for
    // less. It becomes the preferred width unless the caller sets another before the first
    // relayout.
    label->SetMinSize(wxSize(label->WrapToFit(S(label, 240)), -1));
    return label;
}

FluentSettingsCard* AddCard(wxScrolledWindow* page, wxSizer* pageSizer, const wxString& title, bool boldTitle)
{
    auto* card = new FluentSettingsCard(page);
    card->SetFont(page->GetFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    card->SetSizer(sizer);
    sizer->AddSpacer(S(card, 8));
    pageSizer->Add(card, 0, wxEXPAND | wxALL, page->FromDIP(4));
    if (!title.empty()) {
        wxStaticText* label = Label(card, page, title, false);
        wxFont font = card->GetFont();
        font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.1);
        if (boldTitle)
            font.SetNumericWeight(wxFONTWEIGHT_BOLD);
        label->SetFont(font);
        sizer->Add(label, 0, wxEXPAND | wxALL, S(card, 16));
    }
    return card;
}

Row AddRow(FluentSettingsCard* card, wxScrolledWindow* page, const wxString& title, const wxString& description)
{
    auto* row = new wxPanel(card, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL,
                            "panel");
    row->SetFont(card->GetFont());
    row->SetBackgroundColour(card->GetBackgroundColour());
    auto* outer = new wxBoxSizer(wxVERTICAL);
    // A minimum, not a fixed height: wrapped texts can make the row taller.
    outer->SetMinSize(wxSize(-1, S(row, 48)));
    row->SetSizer(outer);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(line, 1, wxEXPAND | wxTOP | wxBOTTOM, S(row, 10));
    auto* texts = new wxBoxSizer(wxVERTICAL);
    // The texts have proportion 1 and take the spare width, which pushes whatever the caller adds
    // to the returned sizer to the right edge.
    line->Add(texts, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, S(row, 16));
    wxStaticText* titleLabel = Label(row, page, title, false);
    texts->Add(titleLabel, 0, wxEXPAND);
    if (!description.empty()) {
        wxStaticText* desc = Label(row, page, description, true);
        wxFont font = titleLabel->GetFont();
        font.SetFractionalPointSize(font.GetFractionalPointSize() * 0.9);
        desc->SetFont(font);
        texts->Add(desc, 0, wxEXPAND | wxTOP, S(row, 4));
    }
    card->GetSizer()->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, S(card, 16));
    card->AddSeparatedRow(row);
    card->GetSizer()->AddSpacer(1);
    return {row, line};
}

FluentToggle* AddToggle(FluentSettingsCard* card, int id, const wxString& label, const wxString& name)
{
    auto* toggle = new FluentToggle(card, id, label);
    toggle->SetFont(card->GetFont());
    toggle->SetName(name);
    card->GetSizer()->Add(toggle, 0, wxEXPAND | wxLEFT | wxRIGHT, S(card, 16));
    // The toggle is itself the row, with its label inside, so it is registered for the separator
    // directly.
    card->AddSeparatedRow(toggle);
    card->GetSizer()->AddSpacer(1);
    return toggle;
}

} // namespace SettingsUi
