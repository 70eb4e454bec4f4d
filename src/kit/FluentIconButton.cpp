/*
 * Paints a flat push button entirely in code and turns raw mouse, key and focus events into the
 * ordinary button command. The event handlers only change three flags (hovered, pressed, Space
 * held) and ask for a repaint; OnPaint works out the whole look from the flags, the focus and the
 * current theme. Mouse and keyboard both end in Click, which sends wxEVT_BUTTON. A press captures
 * the mouse, so its release reaches the button wherever the pointer has gone.
 */
#include "kit/FluentIconButton.h"

#include "core/kit/IconButtonRules.h"
#include "kit/FluentToolTip.h"
#include "kit/UiThemeSetup.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <memory>

namespace {

KitRect Plate(const wxSize& s) { return {0, 0, s.x, s.y}; }

} // namespace

// GTK buttons cannot be owner-drawn; a control of our own paints the whole
// button and produces the same events as the native one.
FluentIconButton::FluentIconButton(wxWindow* parent, int id, const wxBitmapBundle& bitmap, const wxString& text,
                                   const wxSize& size)
    : wxControl(parent, id, wxDefaultPosition, size, wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, wxDefaultValidator,
                "button"),
      m_bitmap(bitmap)
{
    SetName(text);
    SetLabel(text);
    SetFluentToolTip(this, text);
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(ToWx(GetUiTheme().ControlBackground));
    // Parts of the size left at wxDefaultSize are filled in from DoGetBestSize. The call sits in
    // this class's own constructor, so its override is already the one used.
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &FluentIconButton::OnPaint, this);
    m_hoverCheck.SetOwner(this);
    // The poll behind SetHovered. It leaves the hover alone while the mouse is captured, as the
    // press is still going on; otherwise a pointer outside ends the hover, which also stops the
    // timer.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!HasCapture() && !GetScreenRect().Contains(wxGetMousePosition()))
            SetHovered(false);
    });
    Bind(wxEVT_KEY_DOWN, &FluentIconButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &FluentIconButton::OnKeyUp, this);
    Bind(wxEVT_LEFT_DOWN, &FluentIconButton::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &FluentIconButton::OnMouse, this);
    // The second press of a quick pair arrives as a double-click instead of a left-down, so
    // without this binding every other fast click would be lost.
    Bind(wxEVT_LEFT_DCLICK, &FluentIconButton::OnMouse, this);
    Bind(wxEVT_ENTER_WINDOW, &FluentIconButton::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &FluentIconButton::OnMouse, this);
    Bind(wxEVT_MOTION, &FluentIconButton::OnMouse, this);
    // wxWidgets demands this handler from a window that captures the mouse. The capture is already
    // gone, so it must not be released here; clearing the flag keeps a later release from
    // clicking.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_pressed = false;
        Refresh();
    });
    // A Space press counts only while the focus stays: if it moves away and back before the key is
    // released, the release must not click. Skip lets the toolkit finish its own focus handling.
    const auto focusChanged = [this](wxFocusEvent& e) {
        m_spaceDown = false;
        Refresh();
        e.Skip();
    };
    Bind(wxEVT_SET_FOCUS, focusChanged);
    Bind(wxEVT_KILL_FOCUS, focusChanged);
    Refresh();
}

void FluentIconButton::SetBitmap(const wxBitmapBundle& bitmap)
{
    m_bitmap = bitmap;
    InvalidateBestSize();
    Refresh();
}

void FluentIconButton::SetBitmapDisabled(const wxBitmapBundle& bitmap)
{
    m_disabledBitmap = bitmap;
    Refresh();
}

// The colour is also the base from which OnPaint derives the hover and pressed fills and the
// brightness of a greyed icon.
void FluentIconButton::SetButtonBackground(const wxColour& colour)
{
    SetBackgroundColour(colour);
    Refresh(true);
}

wxSize FluentIconButton::DoGetBestSize() const
{
    const KitRect r = IconButtonBestSize([this](int v) { return FromDIP(v); });
    return {r.width, r.height};
}

// Handlers run inside this call, so OnMouse and OnKeyUp reset their flags before they make it.
void FluentIconButton::Click()
{
    wxCommandEvent ev(wxEVT_BUTTON, GetId());
    ev.SetEventObject(this);
    ProcessWindowEvent(ev);
}

void FluentIconButton::SetHovered(bool hovered)
{
    // GTK reports the crossing of a released grab but may not report the
    // leave after it: while hovered, the pointer is checked every 100 ms.
    if (hovered && !m_hoverCheck.IsRunning())
        m_hoverCheck.Start(100);
    else if (!hovered)
        m_hoverCheck.Stop();
    // Motion events call this many times over; repainting only on a real change keeps them cheap.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        Refresh();
    }
}

void FluentIconButton::OnKeyDown(wxKeyEvent& event)
{
    if (!IsEnabled()) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        Click();
        return;
    }
    // A native button clicks when Space is released.
    if (key == WXK_SPACE) {
        m_spaceDown = true;
        return;
    }
    event.Skip();
}

void FluentIconButton::OnKeyUp(wxKeyEvent& event)
{
    // The flag ties the release to a press seen here, so a Space pressed in another window and
    // released over this one does nothing.
    if (event.GetKeyCode() == WXK_SPACE && m_spaceDown && IsEnabled()) {
        m_spaceDown = false;
        Click();
        return;
    }
    event.Skip();
}

void FluentIconButton::OnMouse(wxMouseEvent& event)
{
    const wxEventType t = event.GetEventType();
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    if (t == wxEVT_ENTER_WINDOW || t == wxEVT_LEAVE_WINDOW || t == wxEVT_MOTION) {
        // A captured mouse keeps the hover during motion even outside the button. A leave event
        // ends it unless the mouse is captured and the position is still inside.
        SetHovered(t == wxEVT_LEAVE_WINDOW ? HasCapture() && inside : inside || HasCapture());
    } else if ((t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_DCLICK) && IsEnabled()) {
        if (AcceptsFocus())
            SetFocus();
        m_pressed = true;
        if (!HasCapture())
            CaptureMouse();
        Refresh();
    } else if (t == wxEVT_LEFT_UP) {
        // The flag is read before it is cleared, and the capture is released before Click, since a
        // handler may open a dialog that needs the mouse. Only a press here followed by a release
        // inside clicks.
        const bool wasPressed = m_pressed;
        m_pressed = false;
        if (HasCapture())
            ReleaseMouse();
        SetHovered(inside);
        Refresh();
        if (wasPressed && inside && IsEnabled())
            Click();
    }
    event.Skip();
}

void FluentIconButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    const bool enabled = IsThisEnabled() && IsEnabled();
    const ButtonState state = ResolveButtonState(enabled, m_pressed && m_hovered, m_hovered, HasFocus());
    const wxColour background = GetBackgroundColour();
    const wxColour fill = ToWx(IconButtonFill(theme, FromWx(background), state));
    const wxSize size = GetClientSize();
    const KitRect plate = Plate(size);
    const auto dip = [this](int v) { return FromDIP(v); };

    // Round corners blend into the parent.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : background));
    dc.DrawRectangle(wxPoint(0, 0), size);

    wxBitmap icon;
    // A disabled button prefers its own bitmap and otherwise greys the normal one to suit the
    // background. With neither bitmap the icon stays invalid and only the plate is drawn.
    if (enabled) {
        if (m_bitmap.IsOk())
            icon = m_bitmap.GetBitmapFor(this);
    } else if (m_disabledBitmap.IsOk()) {
        icon = m_disabledBitmap.GetBitmapFor(this);
    } else if (m_bitmap.IsOk()) {
        const wxBitmap normal = m_bitmap.GetBitmapFor(this);
        icon = wxBitmap(normal.ConvertToImage().ConvertToDisabled(
            (unsigned char)DisabledIconBrightness(FromWx(background))));
    }

    const double r = FromDIP(4);
    std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)};
    if (gc) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(fill));
        gc->DrawRoundedRectangle(0, 0, size.x, size.y, r);
        if (state.focused) {
            const KitRect ring = IconButtonFocusRing(plate, dip);
            // A one-pixel line centred on a whole coordinate would smear over two pixels, so it
            // moves by half unless the context already does that. A ring at x 2, 20 wide, runs
            // from 2.5 to 21.5 and covers exactly pixels 2 to 21.
            const double o = gc->OffsetEnabled() ? 0.0 : 0.5;
            gc->SetBrush(*wxTRANSPARENT_BRUSH);
            gc->SetPen(wxPen(ToWx(theme.Accent), std::max(1, FromDIP(1))));
            gc->DrawRoundedRectangle(ring.x + o, ring.y + o, ring.width - 1, ring.height - 1, r);
        }
    } else {
        dc.SetBrush(wxBrush(fill));
        dc.DrawRoundedRectangle(wxPoint(0, 0), size, r);
        if (state.focused) {
            const KitRect ring = IconButtonFocusRing(plate, dip);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(ToWx(theme.Accent), std::max(1, FromDIP(1))));
            dc.DrawRoundedRectangle(ring.x, ring.y, ring.width, ring.height, r);
        }
    }
    if (icon.IsOk()) {
        const wxSize is = icon.GetLogicalSize();
        const KitPoint at = IconButtonIconOrigin(plate, is.x, is.y);
        dc.DrawBitmap(icon, at.x, at.y, true);
    }
}
