/*
 * Draws a switch with a wrapping label and gives it the value and event of a check box. Mouse and
 * keyboard both end in Toggle, which flips m_value and sends wxEVT_CHECKBOX, while SetValue
 * changes the value silently. The height depends on the width: each size event measures the
 * wrapped label again and, if the height differs, sets a new minimum and notifies the surrounding
 * layout. Measuring and painting must use the same font, scaling and mnemonic-free label, or the
 * lines would not fit the measured height.
 */
#include "kit/FluentToggle.h"

#include "core/kit/ToggleLayout.h"
#include "kit/SettingsLayoutEvent.h"
#include "kit/UiThemeSetup.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/renderer.h>

#include <memory>

namespace {

// A lightness of 100 keeps the colour, lower values darken it and higher ones lighten it.
wxColour Shade(const ToggleColour& c) { return ToWx(c.colour).ChangeLightness(c.lightness); }

} // namespace

// GTK check boxes cannot be owner-drawn: a control of our own with the
// check box's value and event.
FluentToggle::FluentToggle(wxWindow* parent, int id, const wxString& label)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
                wxDefaultValidator, "check")
{
    SetLabel(label);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(parent->GetBackgroundColour());
    SetForegroundColour(parent->GetForegroundColour());
    Bind(wxEVT_PAINT, &FluentToggle::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &FluentToggle::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &FluentToggle::OnMouse, this);
    Bind(wxEVT_LEFT_DOWN, &FluentToggle::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &FluentToggle::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &FluentToggle::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        // Once the capture is lost, the release may never arrive here, so the press is dropped
        // without toggling.
        m_pressed = false;
        Refresh(false);
    });
    Bind(wxEVT_KEY_DOWN, &FluentToggle::OnKey, this);
    const auto refresh = [this](wxFocusEvent& e) {
        Refresh(false);
        e.Skip();
    };
    Bind(wxEVT_SET_FOCUS, refresh);
    Bind(wxEVT_KILL_FOCUS, refresh);
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
        InvalidateBestSize();
        e.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        const int h = WrappedHeight(e.GetSize().x);
        // The comparison ends the cycle of resizing: the new minimum leads to another layout,
        // whose size event finds the same height and stops. The -1 sets no minimum width, so the
        // control can still be narrowed.
        if (h != GetMinSize().y) {
            SetMinSize(wxSize(-1, h));
            NotifySettingsLayoutChanged(this, 0);
        }
        e.Skip();
    });
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
        // These colours are copies of the parent's from construction and have to be fetched again
        // when the system colours change.
        SetBackgroundColour(GetParent()->GetBackgroundColour());
        SetForegroundColour(GetParent()->GetForegroundColour());
        Refresh(false);
        e.Skip();
    });
    InvalidateBestSize();
}

int FluentToggle::S(int v) const { return FromDIPScaled(this, v); }

void FluentToggle::SetValue(bool value)
{
    // An unchanged value costs no repaint. As no event is sent, a wxEVT_CHECKBOX handler can call
    // this without triggering itself.
    if (value != m_value) {
        m_value = value;
        Refresh(false);
    }
}

void FluentToggle::Toggle()
{
    m_value = !m_value;
    Refresh(false);
    wxCommandEvent ev(wxEVT_CHECKBOX, GetId());
    ev.SetEventObject(this);
    // The value is already flipped when handlers run, and the int is what
    // wxCommandEvent::IsChecked reads.
    ev.SetInt(m_value ? 1 : 0);
    ProcessWindowEvent(ev);
}

int FluentToggle::WrappedHeight(int width) const
{
    wxClientDC dc(const_cast<FluentToggle*>(this));
    dc.SetFont(GetFont());
    // The mnemonic mark is not drawn, so it must not count: "&Wrap" is measured as "Wrap".
    const wxString text = wxControl::RemoveMnemonics(GetLabel());
    return ToggleWrappedHeight(
        text, width, dc.GetCharHeight(), [&dc](const wxString& s) { return dc.GetTextExtent(s).x; },
        [this](int v) { return S(v); });
}

wxSize FluentToggle::DoGetBestClientSize() const
{
    wxClientDC dc(const_cast<FluentToggle*>(this));
    dc.SetFont(GetFont());
    const int w = ToggleBestWidth(dc.GetTextExtent(wxControl::RemoveMnemonics(GetLabel())).x,
                                  [this](int v) { return S(v); });
    // The width comes first, because the height is the label's wrapped height at that width.
    return {w, WrappedHeight(w)};
}

void FluentToggle::OnMouse(wxMouseEvent& event)
{
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_ENTER_WINDOW || t == wxEVT_LEAVE_WINDOW) {
        m_hovered = t == wxEVT_ENTER_WINDOW;
        Refresh(false);
    } else if ((t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_DCLICK) && IsEnabled()) {
        if (AcceptsFocus())
            SetFocus();
        // The second press of a quick pair arrives as a double click, not as another LEFT_DOWN.
        // Treating it as a press lets two fast clicks toggle twice.
        m_pressed = true;
        // The capture delivers the release even when the pointer has left the control.
        if (!HasCapture())
            CaptureMouse();
        Refresh(false);
    } else if (t == wxEVT_LEFT_UP) {
        // Kept in a local because m_pressed is cleared before the decision to toggle.
        const bool wasPressed = m_pressed;
        m_pressed = false;
        if (HasCapture())
            ReleaseMouse();
        // Releasing outside cancels the click. The hover state is taken from the same test, so the
        // next painting matches where the pointer is.
        const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
        m_hovered = inside;
        Refresh(false);
        if (wasPressed && inside && IsEnabled())
            Toggle();
    }
    event.Skip();
}

void FluentToggle::OnKey(wxKeyEvent& event)
{
    if (IsEnabled() && event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
        Toggle();
        return;
    }
    // wxWANTS_CHARS makes Tab arrive as an ordinary key, so moving to the next or previous control
    // has to be done here.
    if (event.GetKeyCode() == WXK_TAB) {
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
    }
    event.Skip();
}

void FluentToggle::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    const wxSize cs = GetClientSize();
    const bool enabled = IsEnabled();
    // Dragging off the control while holding the button removes the pressed look, since a release
    // there would not toggle.
    const bool pressed = enabled && m_pressed && m_hovered;
    const bool hovered = enabled && m_hovered;
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const auto s = [this](int v) { return S(v); };
    const ToggleParts parts = LayoutToggle(cs.x, cs.y, m_value, pressed, s);
    const ToggleColours colours = ToggleColoursFor(theme, enabled, m_value, pressed, hovered);
    const KitRect& tr = parts.track;
    const KitRect& kn = parts.knob;
    if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)}) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(Shade(colours.track)));
        // A radius of half the height makes the ends full semicircles, so a track 20 high gets
        // radius 10.
        gc->DrawRoundedRectangle(tr.x, tr.y, tr.width, tr.height, tr.height / 2.0);
        gc->SetBrush(wxBrush(ToWx(colours.knob)));
        gc->DrawEllipse(kn.x, kn.y, kn.width, kn.height);
    } else {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(Shade(colours.track)));
        dc.DrawRoundedRectangle(tr.x, tr.y, tr.width, tr.height, tr.height / 2);
        dc.SetBrush(wxBrush(ToWx(colours.knob)));
        dc.DrawEllipse(kn.x, kn.y, kn.width, kn.height);
    }

    dc.SetFont(GetFont());
    dc.SetTextForeground(enabled ? GetForegroundColour() : ToWx(theme.DisabledText));
    const auto measure = [&dc](const wxString& t) { return dc.GetTextExtent(t).x; };
    // The wrap width stays at least 1 even when the layout leaves the label no room.
    const std::vector<wxString> lines =
        WrapWords(wxControl::RemoveMnemonics(GetLabel()), std::max(parts.label.width, 1), measure);
    const int lineHeight = dc.GetCharHeight();
    // Centres the block of lines: two lines of 16 in a height of 40 start at y 4 and 20. A block
    // taller than the control starts at 0, so its first line is not cut off at the top.
    int y = std::max((cs.y - int(lines.size()) * lineHeight) / 2, 0);
    for (const wxString& line : lines) {
        dc.DrawText(line, 0, y);
        y += lineHeight;
    }
    if (enabled && HasFocus()) {
        const KitRect& f = parts.focus;
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(f.x, f.y, f.width, f.height));
    }
}
