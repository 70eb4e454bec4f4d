/*
 * Paints a read-only drop-down itself: OnPaint draws the closed field, OnDrawBackground and
 * OnDrawItem the rows of the open list, with positions and sizes from the shared layout functions.
 * ApplyStyle derives the icons, row height and popup width from font, colours and scaling, and the
 * drawing code uses these stored values. It therefore runs at construction and after a DPI change,
 * and is needed again when changed items should affect the popup width. Hover, focus and popup
 * events mainly ask for a repaint, which reads the current state.
 */
#include "kit/FluentComboBox.h"

#include "core/kit/ComboBoxLayout.h"
#include "kit/FluentIcons.h"
#include "kit/UiThemeSetup.h"
#include "platform/Accessibility.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include <memory>

FluentComboBox::FluentComboBox(wxWindow* parent, int id, const wxArrayString& choices)
    : wxOwnerDrawnComboBox(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, choices,
                           wxCB_READONLY | wxBORDER_NONE, wxDefaultValidator, "comboBox")
{
    // wxAutoBufferedPaintDC needs this style, and it keeps the background from being erased before
    // OnPaint fills the whole area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!choices.empty())
        SetSelection(0);
    // Bound dynamically, so it runs before the generic control's own painting.
    Bind(wxEVT_PAINT, &FluentComboBox::OnPaint, this);
    // One handler serves entering and leaving; the event type tells which. Skipping lets the base
    // control see the mouse too.
    const auto hover = [this](wxMouseEvent& e) {
        m_hovered = e.GetEventType() == wxEVT_ENTER_WINDOW;
        Refresh();
        e.Skip();
    };
    Bind(wxEVT_ENTER_WINDOW, hover);
    Bind(wxEVT_LEAVE_WINDOW, hover);
    const auto refresh = [this](wxEvent& e) {
        Refresh();
        e.Skip();
    };
    Bind(wxEVT_SET_FOCUS, refresh);
    Bind(wxEVT_KILL_FOCUS, refresh);
    Bind(wxEVT_COMBOBOX_DROPDOWN, refresh);
    Bind(wxEVT_COMBOBOX_CLOSEUP, refresh);
    Bind(wxEVT_COMBOBOX, refresh);
    // The dialog around takes Escape as Cancel before the open list sees it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Only an open list swallows Escape. With the list closed the key is skipped and can still
        // cancel the dialog.
        if (e.GetKeyCode() == WXK_ESCAPE && IsPopupShown()) {
            Dismiss();
            return;
        }
        e.Skip();
    });
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
        // Font and colours stay as they are; the call is for the pixel sizes and icons that depend
        // on the scale.
        ApplyStyle(GetFont(), GetBackgroundColour(), GetForegroundColour());
        e.Skip();
    });
    const UiTheme& theme = GetUiTheme();
    ApplyStyle(GetFont(), ToWx(theme.ControlBackground), ToWx(theme.Text));
}

void FluentComboBox::ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground)
{
    SetFont(font);
    SetBackgroundColour(background);
    SetForegroundColour(foreground);
    const int side = FromDIP(16);
    // Values below 100 darken and values above lighten, so the chevron is toned down from the text
    // colour in both themes: 75 for light text on dark, 130 for dark text on light.
    const wxColour chevron = foreground.ChangeLightness(GetUiTheme().dark ? 75 : 130);
    m_chevron = FluentIcons::Get(FLUENT_CHEVRON_DOWN_16_REGULAR, chevron, wxSize(side, side));
    m_disabledChevron =
        FluentIcons::Get(FLUENT_CHEVRON_DOWN_16_REGULAR, ToWx(GetUiTheme().DisabledText), wxSize(side, side));
    // The best size is cached by wx; without this the row height below could still be that of the
    // previous font.
    InvalidateBestSize();
    m_itemHeight = GetBestSize().y;
    // Measured with the font set above. An empty list leaves 0, and ComboDropWidth then works from
    // the scroll bar width and its own rules.
    int widest = 0;
    for (unsigned i = 0; i < GetCount(); ++i)
        widest = std::max(widest, GetTextExtent(GetString(i)).x);
    m_dropWidth = ComboDropWidth(widest, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                                 [this](int v) { return FromDIP(v); });
    SetPopupMinWidth(m_dropWidth);
    // Passes the current height through DoSetSize again, which adjusts it for the field; -1 keeps
    // the width.
    SetSize(wxSize(-1, GetSize().y));
    Refresh();
}

void FluentComboBox::SetAccessibleName(const wxString& name)
{
    platform::SetAccessibleName(GetHandle(), name.utf8_string());
}

wxString FluentComboBox::GetAccessibleName() const
{
    return wxString::FromUTF8(platform::AccessibleName(GetHandle()));
}

wxSize FluentComboBox::DoGetBestSize() const
{
    // Only the font height goes in, so the best width does not follow the item texts.
    const KitRect r = ComboBestSize(GetCharHeight(), [this](int v) { return FromDIP(v); });
    return {r.width, r.height};
}

void FluentComboBox::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    // A height of -1 means unspecified and must pass unchanged; every other height, also one given
    // by a sizer, goes through ComboFieldHeight.
    wxOwnerDrawnComboBox::DoSetSize(x, y, width, height == -1 ? -1 : ComboFieldHeight(height), sizeFlags);
}

// The fixed height serves until ApplyStyle has measured one.
wxCoord FluentComboBox::OnMeasureItem(size_t) const { return m_itemHeight > 0 ? m_itemHeight : FromDIP(32); }

void FluentComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // The closed field is drawn by OnPaint, so requests for it are ignored here and in OnDrawItem.
    if (flags & wxODCB_PAINTING_CONTROL)
        return;
    const bool selected = flags & wxODCB_PAINTING_SELECTED;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(selected ? ToWx(GetUiTheme().Selection) : GetBackgroundColour()));
    dc.DrawRectangle(rect);
    (void)item;
}

void FluentComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    if (item < 0 || unsigned(item) >= GetCount() || (flags & wxODCB_PAINTING_CONTROL))
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : ToWx(GetUiTheme().DisabledText));
    const int pad = FromDIP(10);
    // The padding is taken off both sides: a row of 200 with a padding of 10 leaves 180. A row
    // narrower than its padding gives 0 instead of a negative width.
    const wxString text =
        wxControl::Ellipsize(GetString(unsigned(item)), dc, wxELLIPSIZE_END, std::max(rect.width - 2 * pad, 0));
    dc.DrawText(text, rect.x + pad, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

void FluentComboBox::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    // The parent's colour shows in the corners outside the rounded plate.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxSize cs = GetClientSize();
    // Too small for an outline. The check comes after the paint DC is made, since a paint event
    // has to be answered with one.
    if (cs.x < 2 || cs.y < 2)
        return;
    const auto dip = [this](int v) { return FromDIP(v); };
    const bool enabled = IsEnabled();
    const bool open = IsPopupShown();
    const wxColour bg = GetBackgroundColour();
    const wxColour fill = ComboShowsHover(m_hovered, enabled, open) ? ToWx(theme.StateColour(FromWx(bg), false)) : bg;
    const double r = FromDIP(4);
    // The context ends with this statement, so its drawing is flushed before the underline and
    // text go on top. Without a context the plain DC draws the plate.
    if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)}) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetBrush(wxBrush(fill));
        gc->SetPen(wxPen(ToWx(theme.Border), 1));
        // Puts a one-pixel line on pixel centres where the context does not do so itself. With a
        // width of 200 the outline runs from 0.5 to 199.5 and stays inside the window.
        const double o = gc->OffsetEnabled() ? 0.0 : 0.5;
        gc->DrawRoundedRectangle(o, o, cs.x - 1, cs.y - 1, r);
    } else {
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(ToWx(theme.Border), 1));
        dc.DrawRoundedRectangle(wxPoint(0, 0), cs, r);
    }
    const bool accent = ComboShowsAccent(HasFocus(), open, enabled);
    const int uw = accent ? FromDIP(2) : FromDIP(1);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWx(accent ? theme.Accent : theme.ControlUnderline)));
    // Both thicknesses end at the bottom edge: at normal scale and a height of 32, the thin line
    // fills row 31 and the accent rows 30 and 31.
    dc.DrawRectangle(FromDIP(4), cs.y - FromDIP(1) - (uw - 1), cs.x - 2 * FromDIP(4), uw);

    dc.SetFont(GetFont());
    dc.SetTextForeground(enabled ? GetForegroundColour() : ToWx(theme.DisabledText));
    const KitRect area = ComboTextArea(cs.x, cs.y, dc.GetCharHeight(), dip);
    const wxString text = wxControl::Ellipsize(GetValue(), dc, wxELLIPSIZE_END, area.width);
    dc.DrawText(text, area.x, area.y);

    const wxBitmap chevron = (enabled ? m_chevron : m_disabledChevron).GetBitmapFor(this);
    // An icon that could not be made leaves the field without a chevron. The logical size keeps
    // its position in the same units as the field's.
    if (chevron.IsOk()) {
        const wxSize s = chevron.GetLogicalSize();
        const KitPoint at = ComboChevronOrigin(cs.x, cs.y, s.x, s.y, dip);
        dc.DrawBitmap(chevron, at.x, at.y, true);
    }
}
