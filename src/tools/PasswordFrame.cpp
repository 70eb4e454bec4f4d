#include "tools/PasswordFrame.h"

#include "core/history/DataProviderBase.h"
#include "core/history/MyDataProvider.h"
#include "kit/FluentToolTip.h"
#include "kit/GuiHelpers.h"
#include "kit/UiThemeSetup.h"
#include "tabs/MyTabFrameBase.h"
#include "kit/MessageBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

wxIMPLEMENT_DYNAMIC_CLASS(PasswordFrame, wxPanel);

wxBEGIN_EVENT_TABLE(PasswordFrame, wxPanel)
    EVT_TEXT_ENTER(PasswordFrame::ID_PASSWORD, PasswordFrame::OnEnter)
    EVT_CHECKBOX(PasswordFrame::ID_SHOW_PASSWORD, PasswordFrame::OnShowPassword)
    EVT_BUTTON(PasswordFrame::ID_UNLOCK, PasswordFrame::OnEnter)
wxEND_EVENT_TABLE()

PasswordFrame::PasswordFrame() = default;

PasswordFrame::PasswordFrame(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, id, pos, size, style);
}

bool PasswordFrame::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    if (!wxPanel::Create(parent, id, pos, size, style, "panel"))
        return false;
    ShowError = [this](const wxString& message) {
        ShowMessageBox(message, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
    };
    CreateControls();
    ApplyTheme();
    return true;
}

void PasswordFrame::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    top->Add(5, 5, 1);
    m_hint = new wxStaticText(this, wxID_ANY,
                              _("The database is locked. Type its password, then press Enter or click Unlock."));
    top->Add(m_hint, 0, wxEXPAND | wxLEFT | wxRIGHT, 50);
    top->AddSpacer(15);
    m_group = new wxStaticBoxSizer(wxVERTICAL, this, _("Password"));
    m_group->GetStaticBox()->SetName("groupBox");
    top->Add(m_group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 50);
    m_field = MakeField(wxString(), true);
    m_group->Add(m_field, 1, wxEXPAND | wxALL, 15);
    m_showBox = new wxCheckBox(m_group->GetStaticBox(), ID_SHOW_PASSWORD, _("&Show password"), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "check");
    m_unlock = new wxButton(m_group->GetStaticBox(), ID_UNLOCK, _("&Unlock"));
    m_row = new wxBoxSizer(wxHORIZONTAL);
    FillRow(false);
    m_group->Add(m_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);
    top->Add(5, 5, 2);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (Arrange(e.GetSize().x))
            CallAfter([this] { Layout(); });
    });
    m_field->SetFocus();
}

namespace {

// Between the check box and the button, beside or under each other.
constexpr int kGap = 12;
// Each side of the hint and the box, and within the box.
constexpr int kWideMargin = 50;
constexpr int kNarrowMargin = 12;
constexpr int kInner = 15;

} // namespace

void PasswordFrame::FillRow(bool stacked)
{
    m_stacked = stacked;
    m_row->Clear(false);
    m_row->SetOrientation(stacked ? wxVERTICAL : wxHORIZONTAL);
    if (stacked) {
        m_row->Add(m_showBox, 0);
        m_row->AddSpacer(kGap);
        m_row->Add(m_unlock, 0, wxALIGN_RIGHT);
    } else {
        m_row->Add(m_showBox, 0, wxALIGN_CENTER_VERTICAL);
        m_row->AddStretchSpacer();
        m_row->AddSpacer(kGap);
        m_row->Add(m_unlock, 0, wxALIGN_CENTER_VERTICAL);
    }
}

bool PasswordFrame::Arrange(int panelWidth)
{
    if (panelWidth <= 0)
        return false;
    // A narrow panel (a narrow window, a large scale, a long translation)
    // gives up the wide margins first, then puts the button under the
    // check box: both keep their whole text.
    int boxTop = 0, boxSide = 0;
    m_group->GetStaticBox()->GetBordersForSizer(&boxTop, &boxSide);
    const int rowWidth = m_showBox->GetBestSize().x + kGap + m_unlock->GetBestSize().x;
    const auto room = [&](int margin) { return panelWidth - 2 * margin - 2 * boxSide - 2 * kInner; };
    const int margin = room(kWideMargin) >= rowWidth ? kWideMargin : kNarrowMargin;
    const bool stacked = room(margin) < rowWidth;
    bool changed = false;
    if (margin != m_margin) {
        m_margin = margin;
        GetSizer()->GetItem(m_hint)->SetBorder(margin);
        GetSizer()->GetItem(m_group)->SetBorder(margin);
        changed = true;
    }
    if (stacked != m_stacked) {
        FillRow(stacked);
        changed = true;
    }
    // The hint wraps to the width the panel gives it.
    const int width = panelWidth - 2 * margin;
    if (width > 50 && width != m_hintWidth) {
        m_hintWidth = width;
        m_hint->SetLabel(_("The database is locked. Type its password, then press Enter or click Unlock."));
        m_hint->Wrap(width);
        changed = true;
    }
    return changed;
}

wxTextCtrl* PasswordFrame::MakeField(const wxString& text, bool masked)
{
    return new wxTextCtrl(m_group->GetStaticBox(), ID_PASSWORD, text, wxDefaultPosition, wxDefaultSize,
                          wxTE_PROCESS_ENTER | (masked ? wxTE_PASSWORD : 0), wxDefaultValidator, "text");
}

void PasswordFrame::ApplyTheme()
{
    const UiTheme& theme = GetUiTheme();
    SetBackgroundColour(ToWx(theme.WindowBackground));
    SetForegroundColour(ToWx(theme.Text));
    // The controls were measured in the font they had: each takes the
    // interface font and is measured again, or a larger scale cuts off
    // their texts.
    const wxFont font = GetInterfaceFont();
    SetFont(font);
    for (wxWindow* w : {static_cast<wxWindow*>(m_group->GetStaticBox()), static_cast<wxWindow*>(m_field),
                        static_cast<wxWindow*>(m_showBox), static_cast<wxWindow*>(m_unlock),
                        static_cast<wxWindow*>(m_hint)}) {
        w->SetFont(font);
        w->InvalidateBestSize();
    }
    m_group->GetStaticBox()->SetForegroundColour(ToWx(theme.Text));
    m_showBox->SetForegroundColour(ToWx(theme.Text));
    m_hint->SetForegroundColour(ToWx(theme.Text));
    // Measured by the toolkit in the new font, not in the one it had: given
    // less, the check box complains and cuts its text at a larger scale.
    KeepNativeWidth(m_showBox);
    m_hintWidth = 0;
    Arrange(GetClientSize().x);
    Layout();
    Refresh();
}

void PasswordFrame::SetFocus()
{
    if (m_field)
        m_field->SetFocus();
    else
        wxPanel::SetFocus();
}

void PasswordFrame::ClearPassword()
{
    if (m_field)
        m_field->Clear();
}

bool PasswordFrame::Show(bool show)
{
    if (show) {
        // A lock hides what the clips say, and the next password is typed
        // masked again.
        ToolTipManager::Get().HideAndSuppress();
        ClearPassword();
        if (m_showBox && m_showBox->IsChecked()) {
            m_showBox->SetValue(false);
            RemakeField();
        }
    }
    return wxPanel::Show(show);
}

MyTabFrameBase* PasswordFrame::Tab() const
{
    return dynamic_cast<MyTabFrameBase*>(GetParent());
}

void PasswordFrame::OnEnter(wxCommandEvent&)
{
    MyTabFrameBase* tab = Tab();
    if (!tab)
        return;
    MyDataProviderBase* provider = tab->GetDataProvider();
    const wxString password = m_field->GetValue();
    // Held by another program, the password is not known to be wrong: the
    // tab opens with it once the file is free. A file that the password
    // decrypts but that is damaged is told as such by the tab.
    const auto* history = dynamic_cast<const MyDataProvider*>(provider);
    if (provider && (provider->Open(tab->GetDatabasePath(), password) || provider->OpenMetLock() ||
                     (history && history->IsDamaged()))) {
        tab->LoadDatabase(password);
        ClearPassword();
        return;
    }
    TellIncorrectPassword();
}

void PasswordFrame::TellIncorrectPassword()
{
    ShowError(_("Incorrect password!"));
    // Kept and selected: a slip is mended, a wrong guess typed over.
    m_field->SetFocus();
    m_field->SelectAll();
}

void PasswordFrame::OnShowPassword(wxCommandEvent&)
{
    RemakeField();
}

void PasswordFrame::RemakeField()
{
    wxWindowUpdateLocker freeze(this);
    const wxString text = m_field->GetValue();
    m_group->Detach(m_field);
    m_field->Destroy();
    m_field = MakeField(text, !m_showBox->IsChecked());
    m_field->SetFont(GetFont());
    m_group->Insert(0, m_field, 1, wxEXPAND | wxALL, 15);
    Layout();
    m_field->SetFocus();
    m_field->SetInsertionPointEnd();
}
