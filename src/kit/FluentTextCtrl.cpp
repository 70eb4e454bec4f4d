/*
 * Paints a plate, border and underline around a borderless native editor and manages an icon slot
 * on each side. A slot holds a bitmap, an action and an allowed flag, which SlotOf condenses for
 * the layout code to tell a visible button from a painted icon. Slot changes go through
 * UpdateSlot, which shows or hides the button and lays out the children again. Typed text arrives
 * as wxEVT_TEXT and ChangeValue reports directly, and both end in OnTextChanged. The text colour
 * follows the editor's enabled state through ColourEditorText, and painting checks that the two
 * still agree.
 */
#include "kit/FluentTextCtrl.h"

#include "core/kit/TextBoxLayout.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentToolTip.h"
#include "kit/UiThemeSetup.h"
#include "platform/FlatEntry.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <memory>

namespace {

TextBoxSlot SlotOf(bool allowed, const wxBitmapBundle& bitmap, const std::function<void()>& action)
{
    return {allowed, bitmap.IsOk(), bool(action)};
}

} // namespace

FluentTextEditor::FluentTextEditor(FluentTextCtrl* owner, int id, long style)
    : wxTextCtrl(owner, id, wxString(), wxDefaultPosition, wxDefaultSize, style | wxBORDER_NONE, wxDefaultValidator,
                 "text"),
      m_owner(owner)
{
}

void FluentTextEditor::ChangeValue(const wxString& value)
{
    // ChangeValue sends no text event, so the owner is told by hand. SetValue needs no such
    // override, because its event reaches the owner's wxEVT_TEXT handler.
    wxTextCtrl::ChangeValue(value);
    m_owner->OnTextChanged();
}

void FluentTextEditor::DoEnable(bool enable)
{
    // The base call comes first, since ColourEditorText reads the new state from IsEnabled.
    wxTextCtrl::DoEnable(enable);
    m_owner->ColourEditorText();
}

void FluentTextCtrl::ColourEditorText()
{
    // No colour is stored until ApplyStyleOnly has run, so an earlier call has nothing to apply.
    if (!m_textColour.IsOk())
        return;
    // Remembers which state the colour stands for; OnPaint compares it with the editor's real
    // state.
    m_textShowsEnabled = m_editor->IsEnabled();
    m_editor->SetForegroundColour(m_textShowsEnabled ? m_textColour : ToWx(GetUiTheme().DisabledText));
}

void FluentTextCtrl::ColourEditorTexts(wxWindow* root)
{
    if (auto* box = dynamic_cast<FluentTextCtrl*>(root))
        box->ColourEditorText();
    for (wxWindow* child : root->GetChildren())
        ColourEditorTexts(child);
}

FluentTextCtrl::FluentTextCtrl(wxWindow* parent, int id, const wxString& hint, long style)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel")
{
    wxASSERT_MSG(!(style & wxTE_MULTILINE), "FluentTextCtrl supports single-line editors");
    // wxAutoBufferedPaintDC needs this style: the background is then drawn only in OnPaint and not
    // erased separately beforehand.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_editor = new FluentTextEditor(this, id, style);
    platform::MakeEntryFlat(m_editor->GetHandle());
    m_editor->SetHint(hint);
    m_editor->SetName(hint);
    // The underline depends on HasFocusInside, so a focus change in the editor or either button
    // has to repaint the panel.
    const auto focusRepaint = [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    };
    // Both buttons exist for the life of the box and are only shown or hidden. They must be
    // created before ApplyStyleOnly and LayoutChildren, which use them unchecked.
    for (ButtonSlot* slot : {&m_left, &m_right}) {
        slot->button = new FluentIconButton(this, wxID_ANY, wxBitmapBundle(), wxString());
        slot->button->Hide();
        slot->button->Bind(wxEVT_SET_FOCUS, focusRepaint);
        slot->button->Bind(wxEVT_KILL_FOCUS, focusRepaint);
    }
    m_editor->Bind(wxEVT_SET_FOCUS, focusRepaint);
    m_editor->Bind(wxEVT_KILL_FOCUS, focusRepaint);

    Bind(wxEVT_PAINT, &FluentTextCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        LayoutChildren();
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
        InvalidateBestSize();
        LayoutChildren();
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { SetFocus(); });
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        // Command events climb from child to parent, so the sender is checked. Skipping lets the
        // windows around the box see the event too.
        if (e.GetEventObject() == m_editor)
            OnTextChanged();
        e.Skip();
    });
    Bind(wxEVT_BUTTON, &FluentTextCtrl::OnButton, this);

    const UiTheme& theme = GetUiTheme();
    // ApplyStyle is not used here because it calls the virtual OnAppearanceChanged, and during
    // this constructor a derived override would not be reached.
    ApplyStyleOnly(GetFont(), ToWx(theme.ControlBackground), ToWx(theme.Text));
    InvalidateBestSize();
    LayoutChildren();
    Refresh();
}

void FluentTextCtrl::ApplyStyleOnly(const wxFont& font, const wxColour& background, const wxColour& foreground)
{
    SetFont(font);
    SetBackgroundColour(background);
    m_editor->SetFont(font);
    m_editor->SetBackgroundColour(background);
    m_textColour = foreground;
    ColourEditorText();
    for (ButtonSlot* slot : {&m_left, &m_right}) {
        slot->button->SetFont(font);
        slot->button->SetButtonBackground(background);
    }
}

void FluentTextCtrl::ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground)
{
    ApplyStyleOnly(font, background, foreground);
    // Runs after the new colours are in place, because a derived box may compute its icon colour
    // from the editor's foreground, as FluentSearchBox does.
    OnAppearanceChanged();
    InvalidateBestSize();
    LayoutChildren();
    Refresh();
}

void FluentTextCtrl::SetSlot(ButtonSlot& slot, const wxBitmapBundle& bitmap, const wxString& toolTip,
                             std::function<void()> action)
{
    slot.bitmap = bitmap;
    slot.action = std::move(action);
    slot.button->SetName(toolTip);
    slot.button->SetLabel(toolTip);
    SetFluentToolTip(slot.button, toolTip);
    // An invalid bitmap is not handed to the button but stays recorded in the slot, so SlotOf
    // reports that there is no picture.
    if (bitmap.IsOk())
        slot.button->SetBitmap(bitmap);
    UpdateSlot(slot);
}

wxSize FluentTextCtrl::LeftIconSize() const
{
    return m_left.bitmap.IsOk() ? m_left.bitmap.GetBitmapFor(this).GetLogicalSize() : wxSize();
}

void FluentTextCtrl::SetLeftButton(const wxBitmapBundle& bitmap, const wxString& toolTip,
                                   std::function<void()> action)
{
    SetSlot(m_left, bitmap, toolTip, std::move(action));
}

void FluentTextCtrl::SetRightButton(const wxBitmapBundle& bitmap, const wxString& toolTip,
                                    std::function<void()> action)
{
    SetSlot(m_right, bitmap, toolTip, std::move(action));
}

void FluentTextCtrl::ShowRightButton(bool show)
{
    // Only the flag changes. Bitmap and action stay in the slot, so showing the button again needs
    // no new SetRightButton call.
    m_right.allowed = show;
    UpdateSlot(m_right);
}

void FluentTextCtrl::UpdateSlot(ButtonSlot& slot)
{
    const bool visible = SlotOf(slot.allowed, slot.bitmap, slot.action).ButtonVisible();
    // Hiding the focused button would take the keyboard focus out of the box, so the editor
    // receives it first.
    if (!visible && slot.button->HasFocus())
        m_editor->SetFocus();
    slot.button->Show(visible);
    LayoutChildren();
    Refresh();
}

void FluentTextCtrl::SetFocus() { m_editor->SetFocus(); }

bool FluentTextCtrl::HasFocusInside() const
{
    return m_editor->HasFocus() || m_left.button->HasFocus() || m_right.button->HasFocus();
}

void FluentTextCtrl::OnTextChanged() { Refresh(); }

wxSize FluentTextCtrl::DoGetBestClientSize() const
{
    const KitRect r = TextBoxBestClientSize(m_editor->GetBestSize().y, [this](int v) { return FromDIP(v); });
    return {r.width, r.height};
}

void FluentTextCtrl::LayoutChildren()
{
    if (!m_editor)
        return;
    const wxSize cs = GetClientSize();
    const TextBoxLayout l = LayoutTextBox(cs.x, cs.y, m_editor->GetBestSize().y,
                                          SlotOf(m_left.allowed, m_left.bitmap, m_left.action),
                                          SlotOf(m_right.allowed, m_right.bitmap, m_right.action),
                                          [this](int v) { return FromDIP(v); });
    m_editor->SetSize(l.editor.x, l.editor.y, l.editor.width, l.editor.height);
    // Hidden buttons are placed as well, since OnPaint centres a static icon in its button's
    // rectangle.
    m_left.button->SetSize(l.left.x, l.left.y, l.left.width, l.left.height);
    m_right.button->SetSize(l.right.x, l.right.y, l.right.width, l.right.height);
}

void FluentTextCtrl::OnButton(wxCommandEvent& event)
{
    for (ButtonSlot* slot : {&m_left, &m_right}) {
        // A click that runs an action ends here and does not travel on to the parent; other button
        // events are skipped on.
        if (event.GetEventObject() == slot->button && slot->action && slot->allowed && slot->bitmap.IsOk()) {
            const auto action = slot->action; // the action may replace the slot
            action();
            return;
        }
    }
    event.Skip();
}

void FluentTextCtrl::OnPaint(wxPaintEvent&)
{
    // Catches a state change that came from a surrounding window and so bypassed DoEnable. The
    // recolouring is deferred because it would alter the editor in the middle of painting.
    if (m_editor->IsEnabled() != m_textShowsEnabled)
        CallAfter([this] { ColourEditorText(); });
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    // The parent's colour fills the corners that the rounded plate leaves open.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxSize cs = GetClientSize();
    if (cs.x < 2 || cs.y < 2)
        return;
    const auto dip = [this](int v) { return FromDIP(v); };
    const Underline u = TextBoxUnderline(cs.x, cs.y, HasFocusInside(), dip);
    const wxColour fill = m_editor->GetBackgroundColour();
    const double r = FromDIP(4);
    if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)}) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetBrush(wxBrush(fill));
        gc->SetPen(wxPen(ToWx(theme.Border), 1));
        // A 1 pixel line centred on a whole coordinate would blur over two pixels. With the half
        // offset, a box 100 wide is outlined from 0.5 to 99.5, which fills pixels 0 to 99 exactly.
        // A context with its own offset enabled needs no shift.
        const double o = gc->OffsetEnabled() ? 0.0 : 0.5;
        gc->DrawRoundedRectangle(o, o, cs.x - 1, cs.y - 1, r);
    } else {
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(ToWx(theme.Border), 1));
        dc.DrawRoundedRectangle(wxPoint(0, 0), cs, r);
    }
    // Drawn as a filled band so that its pixels are exact at any width.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWx(u.accent ? theme.Accent : theme.ControlUnderline)));
    // The y of the underline is its lowest row and extra width grows upwards: y 31 with width 2
    // fills rows 30 and 31.
    dc.DrawRectangle(u.from.x, u.from.y - (u.width - 1), u.to.x - u.from.x, u.width);

    for (const ButtonSlot* slot : {&m_left, &m_right}) {
        if (!SlotOf(slot->allowed, slot->bitmap, slot->action).StaticIcon())
            continue;
        const wxBitmap bmp = slot->bitmap.GetBitmapFor(this);
        const wxRect br = slot->button->GetRect();
        const wxSize bs = bmp.GetLogicalSize();
        dc.DrawBitmap(bmp, int(br.x + (br.width - bs.x) / 2.0), int((cs.y - bs.y) / 2.0), true);
    }
}
