/*
 * Extends FluentTextCtrl so that its right slot clears the text and its left slot shows a
 * magnifier or a chevron that opens a popup list. OpenChoices creates the popup, which measures
 * its rows, asks PlaceChoicesPopup for a rectangle and gives the list the focus. The popup ends
 * through Pick or Close; both set m_closed, hide the window, clear the box's m_popup and call
 * Destroy, so m_popup is set only while a list is open.
 */
#include "kit/FluentSearchBox.h"

#include "core/kit/ChoicesPopupLayout.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentIcons.h"
#include "kit/UiThemeSetup.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace {

int L(const wxWindow* w, int n) { return ChoiceLength(n, w->GetDPIScaleFactor(), GetInterfaceFontScale()); }

} // namespace

// ---------------------------------------------------------------------------

SearchChoicesList::SearchChoicesList(wxWindow* parent, const wxArrayString& choices)
    : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxALWAYS_SHOW_SB | wxBORDER_NONE,
                 "listBox"),
      m_choices(choices)
{
    SetFont(ScaleInterfaceFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)));
    SetBackgroundColour(ToWx(GetUiTheme().SurfaceBackground));
    SetItemCount(m_choices.size());
    // Hovering moves the selection itself, so mouse and keyboard share one highlighted row. The
    // comparison skips motion within the row that is already selected.
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        const int item = VirtualHitTest(e.GetPosition().y);
        if (item != wxNOT_FOUND && item != GetSelection())
            SetSelection(item);
        e.Skip();
    });
}

int SearchChoicesList::ItemHeight() const
{
    wxClientDC dc(const_cast<SearchChoicesList*>(this));
    dc.SetFont(GetFont());
    // Text height plus padding, but never below the minimum: if L returns its lengths unchanged, a
    // 15 pixel font gives max(23, 24) = 24 and a 20 pixel font gives 28.
    return std::max(dc.GetCharHeight() + L(this, 8), L(this, 24));
}

wxCoord SearchChoicesList::OnMeasureItem(size_t) const { return ItemHeight(); }

void SearchChoicesList::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const
{
    const UiTheme& theme = GetUiTheme();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(IsSelected(n) ? ToWx(theme.Hover) : GetBackgroundColour()));
    dc.DrawRectangle(rect);
}

void SearchChoicesList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    if (n >= m_choices.size())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWx(GetUiTheme().Text));
    dc.SetBackgroundMode(wxTRANSPARENT);
    // The text starts 30 units in, part of the 56 that PlaceAndShow adds to the widest text;
    // changing one calls for a look at the other.
    dc.DrawText(m_choices[n], rect.x + L(this, 30), rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

// ---------------------------------------------------------------------------

SearchChoicesPopup::SearchChoicesPopup(FluentSearchBox* box, const wxArrayString& choices)
    : wxPopupTransientWindow(box, wxBORDER_SIMPLE | wxPU_CONTAINS_CONTROLS), m_box(box)
{
    m_list = new SearchChoicesList(this, choices);
    std::vector<wxString> all(choices.begin(), choices.end());
    const int initial = InitialChoice(all, box->GetEditor()->GetValue());
    if (initial >= 0)
        m_list->SetSelection(initial);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
    // The row is chosen on release, by where the pointer is then. A release on no row is passed on
    // and leaves the popup open.
    m_list->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        const int item = m_list->VirtualHitTest(e.GetPosition().y);
        if (item == wxNOT_FOUND) {
            e.Skip();
            return;
        }
        Pick(item);
    });
    m_list->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // Enter is consumed even with no row selected, and the popup then stays open. Keys
            // without a case here are skipped on, so the list still gets its arrow keys.
            if (m_list->GetSelection() != wxNOT_FOUND)
                Pick(m_list->GetSelection());
            return;
        case WXK_ESCAPE:
            Close(true);
            return;
        default:
            e.Skip();
        }
    });
}

void SearchChoicesPopup::PlaceAndShow()
{
    // A box on no display yields wxNOT_FOUND, a negative value that cannot serve as an index, so
    // display 0 is used.
    const int displayIndex = wxDisplay::GetFromWindow(m_box);
    const wxRect wa = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetClientArea();
    const wxRect br = m_box->GetScreenRect();
    ChoicesPopupInput in;
    in.box = {br.x, br.y, br.width, br.height};
    in.workArea = {wa.x, wa.y, wa.width, wa.height};
    in.count = int(m_list->GetItemCount());
    in.itemHeight = m_list->ItemHeight();
    in.frame = m_box->FromDIP(4);
    wxClientDC dc(m_list);
    dc.SetFont(m_list->GetFont());
    for (size_t i = 0; i < m_list->GetItemCount(); ++i)
        in.widestText = std::max(in.widestText, dc.GetTextExtent(m_list->GetChoice(i)).x);
    in.textExtra = L(m_list, 56);
    in.scrollBar = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list), 0);
    const ChoicesPopupPlace place = PlaceChoicesPopup(in);
    SetSize(place.rect.x, place.rect.y, place.rect.width, place.rect.height);
    Layout();
    Popup(m_list);
    // Scrolling waits until the list has its final size, which decides how many rows fit.
    if (m_list->GetSelection() != wxNOT_FOUND)
        m_list->ScrollToRow(size_t(m_list->GetSelection()));
}

void SearchChoicesPopup::Pick(int item)
{
    if (m_closed)
        return;
    // Set before hiding and moving the focus, so that an OnDismiss arriving during those steps
    // returns at once and does not close the popup a second time.
    m_closed = true;
    const wxString text = m_list->GetChoice(size_t(item));
    Hide();
    wxTextCtrl* editor = m_box->GetEditor();
    // SetValue sends a text event, through which the box shows its clear button.
    editor->SetValue(text);
    editor->SetInsertionPointEnd();
    m_box->SetFocus();
    m_box->m_popup = nullptr;
    Destroy();
}

void SearchChoicesPopup::Close(bool focusBox)
{
    if (m_closed)
        return;
    m_closed = true;
    Hide();
    if (focusBox)
        m_box->SetFocus();
    m_box->m_popup = nullptr;
    Destroy();
}

// A dismissal must not pull the focus back to the box from wherever it went.
void SearchChoicesPopup::OnDismiss() { Close(false); }

// ---------------------------------------------------------------------------

FluentSearchBox::FluentSearchBox(wxWindow* parent, int id, const wxString& hint, bool showSearchIcon, long style)
    : FluentTextCtrl(parent, id, hint, style), m_showSearchIcon(showSearchIcon)
{
    OnAppearanceChanged();
    // Slots start out allowed, so the clear button has to be switched off for an empty editor.
    ShowRightButton(!GetEditor()->IsEmpty());
    Refresh();
}

wxColour FluentSearchBox::IconColour() const
{
    // 100 would keep the text colour. Dark themes darken it to 75 and light ones lighten it to
    // 130.
    return GetEditor()->GetForegroundColour().ChangeLightness(GetUiTheme().dark ? 75 : 130);
}

void FluentSearchBox::SetChoices(const wxArrayString& choices)
{
    // GetChoices returns a reference to m_choices, so a caller may hand the same array back.
    if (&choices != &m_choices)
        m_choices = choices;
    // The mode is never switched off again: an empty array later empties the left slot and does
    // not bring back the magnifier.
    m_choicesMode = true;
    OnAppearanceChanged();
}

void FluentSearchBox::OnAppearanceChanged()
{
    const wxColour colour = IconColour();
    // Beside text at the interface scale, as every picture of the program.
    const int side = FromDIPScaled(this, 16);
    const auto icon = [&](int id) { return FluentIcons::Get(id, colour, wxSize(side, side)); };
    if (m_choicesMode && !m_choices.empty())
        SetLeftButton(icon(FLUENT_CHEVRON_DOWN_16_REGULAR), _("Application"), [this] { OpenChoices(); });
    else if (m_choicesMode)
        SetLeftButton(wxBitmapBundle(), wxString(), nullptr);
    else if (m_showSearchIcon)
        SetLeftButton(icon(FLUENT_SEARCH_16_REGULAR), wxString(), nullptr);
    SetRightButton(icon(FLUENT_DISMISS_16_REGULAR), _("Clear text"), [this] {
        SetFocus();
        GetEditor()->Clear();
        SetFocus();
    });
}

void FluentSearchBox::OnTextChanged()
{
    ShowRightButton(!GetEditor()->IsEmpty());
    FluentTextCtrl::OnTextChanged();
}

void FluentSearchBox::OpenChoices()
{
    if (m_choices.empty() || m_popup)
        return;
    // Stored before showing, so that a dismissal during PlaceAndShow can still reset it.
    m_popup = new SearchChoicesPopup(this, m_choices);
    m_popup->PlaceAndShow();
}
