#pragma once

// The kit's single-line text box: a borderless editor on a rounded plate
// with an underline that turns into an accent line while the box has the
// focus, and an icon slot on each side (a button with an action, else a
// painted icon). Callers read and write the text through the editor.

#include <wx/bmpbndl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>

class FluentIconButton;
class FluentTextCtrl;

class FluentTextEditor : public wxTextCtrl
{
public:
    FluentTextEditor(FluentTextCtrl* owner, int id, long style);
    void ChangeValue(const wxString& value) override;

protected:
    void DoEnable(bool enable) override;

private:
    FluentTextCtrl* m_owner;
};

class FluentTextCtrl : public wxPanel
{
    friend class FluentTextEditor;

public:
    FluentTextCtrl(wxWindow* parent, int id, const wxString& hint, long style = 0);

    wxTextCtrl* GetEditor() const { return m_editor; }
    void ApplyStyle(const wxFont& font, const wxColour& background, const wxColour& foreground);
    void SetLeftButton(const wxBitmapBundle& bitmap, const wxString& toolTip, std::function<void()> action);
    void SetRightButton(const wxBitmapBundle& bitmap, const wxString& toolTip, std::function<void()> action);
    void ShowRightButton(bool show);

    void SetFocus() override;
    // A click on the plate focuses the editor, not the plate; Tab reaches
    // the box (its SetFocus hands the focus to the editor).
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return m_editor && m_editor->IsEnabled(); }

    // After every change of the editor's text, typed or set.
    virtual void OnTextChanged();

    FluentIconButton* LeftButton() const { return m_left.button; }
    FluentIconButton* RightButton() const { return m_right.button; }
    // The size the left picture is drawn at (the search box's magnifier);
    // 0 x 0 without one.
    wxSize LeftIconSize() const;
    bool HasFocusInside() const;

    // The editor's text colour as enabled or disabled: the toolkit's colour
    // of a widget holds in every state. A window around the box that is
    // enabled or disabled tells the box nothing (the toolkit passes the state
    // on by itself), and a box out of view gets no repaint where this is
    // checked again: who disables a window around boxes calls this.
    void ColourEditorText();
    // The same for every box inside `root`.
    static void ColourEditorTexts(wxWindow* root);

protected:
    wxSize DoGetBestClientSize() const override;
    // Derived boxes rebuild their icons here.
    virtual void OnAppearanceChanged() {}

private:
    struct ButtonSlot
    {
        wxBitmapBundle bitmap;
        FluentIconButton* button = nullptr;
        std::function<void()> action;
        bool allowed = true;
    };

    void SetSlot(ButtonSlot& slot, const wxBitmapBundle& bitmap, const wxString& toolTip,
                 std::function<void()> action);
    void UpdateSlot(ButtonSlot& slot);
    void LayoutChildren();
    void ApplyStyleOnly(const wxFont& font, const wxColour& background, const wxColour& foreground);
    void OnPaint(wxPaintEvent& event);
    void OnButton(wxCommandEvent& event);

    FluentTextEditor* m_editor = nullptr;
    ButtonSlot m_left, m_right;
    wxColour m_textColour;
    bool m_textShowsEnabled = true;
};
