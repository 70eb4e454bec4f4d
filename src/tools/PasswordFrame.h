#pragma once

// The lock panel of a database tab: it stands in the list's place while the
// tab's database is closed, asks for the password and has the tab load its
// database with it. It keeps no password of its own.

#include <wx/panel.h>

#include <functional>

class MyTabFrameBase;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxCommandEvent;
class wxBoxSizer;
class wxStaticBoxSizer;
class wxTextCtrl;

class PasswordFrame : public wxPanel
{
public:
    enum
    {
        ID_PASSWORD = 10007,
        ID_SHOW_PASSWORD = 10008,
        ID_UNLOCK = 10009,
    };

    PasswordFrame();
    // `parent` must be the tab.
    PasswordFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(100, 100), long style = wxTAB_TRAVERSAL);
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(100, 100), long style = wxTAB_TRAVERSAL);

    // The caret goes into the password field.
    void SetFocus() override;
    // Shown: tooltips go, the field is empty and masked again.
    bool Show(bool show = true) override;

    wxTextCtrl* GetPasswordField() const { return m_field; }
    wxCheckBox* GetShowPasswordBox() const { return m_showBox; }
    wxButton* GetUnlockButton() const { return m_unlock; }
    wxStaticText* GetHint() const { return m_hint; }
    // Empties the field (after an unlock, and when the tab locks again).
    void ClearPassword();
    // Colours and font of the current theme.
    void ApplyTheme();

    // Says "Incorrect password!" and empties the field for the next try.
    void TellIncorrectPassword();
    // Shows "Incorrect password!"; tests replace it.
    void SetShowError(std::function<void(const wxString& message)> value) { ShowError = std::move(value); }

private:
    std::function<void(const wxString& message)> ShowError;
    void CreateControls();
    wxTextCtrl* MakeField(const wxString& text, bool masked);
    void OnEnter(wxCommandEvent& event);
    void OnShowPassword(wxCommandEvent& event);
    // Made again masked or not, as the box says, keeping the text.
    void RemakeField();
    // Fits the panel to this width: the margins, the hint's wrap, and the
    // box's check box and button beside or under each other; false when
    // nothing changed.
    bool Arrange(int panelWidth);
    void FillRow(bool stacked);
    MyTabFrameBase* Tab() const;

    wxTextCtrl* m_field = nullptr;
    wxCheckBox* m_showBox = nullptr;
    wxButton* m_unlock = nullptr;
    wxStaticText* m_hint = nullptr;
    int m_hintWidth = 0;
    int m_margin = -1;
    bool m_stacked = false;
    wxStaticBoxSizer* m_group = nullptr;
    wxBoxSizer* m_row = nullptr;

    wxDECLARE_DYNAMIC_CLASS(PasswordFrame);
    wxDECLARE_EVENT_TABLE();
};
