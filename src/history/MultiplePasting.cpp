/*
 * Asks how several clips are to be pasted together and gives the answer as a MultiPasteSettings.
 * Create builds the controls, fills them from the config and then binds the handlers; the
 * destructor writes the state of the controls back. ShowSettings and GetControlData are each
 * other's reverse and have to agree on the separator numbers. UpdateEnabled turns the images box
 * and the separator field on or off to match the radio buttons.
 */
#include "history/MultiplePasting.h"

#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(MultiplePasting, wxDialog);

// Meant for two-step construction, as the dynamic class macro needs: Create has to be called
// before the dialog is shown or read.
MultiplePasting::MultiplePasting() = default;

MultiplePasting::MultiplePasting(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
{
    Create(parent, id, title, pos, size, style);
}

bool MultiplePasting::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                             const wxSize& size, long style)
{
    // When this fails no control is built, and the destructor then leaves the stored settings as
    // they were.
    if (!wxDialog::Create(parent, id, title, pos, size, style, "dialog"))
        return false;
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);
    CreateControls();
    // Without a config object the dialog shows the defaults of MultiPasteSettings.
    MultiPasteSettings s;
    if (const wxConfigBase* config = wxConfigBase::Get())
        s.Load(*config);
    ShowSettings(s);
    GetSizer()->SetSizeHints(this);
    Centre();
    Bind(wxEVT_CHAR_HOOK, &MultiplePasting::OnCharHook, this);
    // One handler serves a range of ids, so a new radio button needs an id between these two or it
    // won't refresh the enabled states.
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateEnabled(); }, ID_PLAIN_TEXT, ID_OTHER);
    return true;
}

// The controls can still be read here, because child windows are deleted by the base class
// destructors, which run after this body.
MultiplePasting::~MultiplePasting()
{
    // Cancel keeps the choices too: the next use starts from them.
    if (m_plainText)
        if (wxConfigBase* config = wxConfigBase::Get())
            GetControlData().Save(*config);
}

void MultiplePasting::CreateControls()
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->SetMinSize(wxSize(FromDIP(360), -1));
    outer->Add(inner, 1, wxEXPAND | wxALL, FromDIP(16));

    auto* pasteAs = new wxStaticBoxSizer(wxVERTICAL, this, _("Paste as:"));
    wxWindow* box = pasteAs->GetStaticBox();
    // wxRB_GROUP starts a group, and the radio buttons created after it join until the next such
    // flag. The creation order therefore decides which choices exclude each other; the separators
    // start a group of their own with Enter.
    m_plainText = new wxRadioButton(box, ID_PLAIN_TEXT, _("One &plain text clip"), wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    m_originals = new wxRadioButton(box, ID_ORIGINALS, _("&Set of original clips"));
    m_reverse = new wxCheckBox(box, ID_REVERSE, _("In &reverse order"));
    pasteAs->Add(m_plainText, 0, wxALL, FromDIP(8));
    pasteAs->Add(m_originals, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    pasteAs->AddSpacer(FromDIP(12));
    pasteAs->Add(m_reverse, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    inner->Add(pasteAs, 0, wxEXPAND);
    inner->AddSpacer(FromDIP(12));

    auto* separate = new wxStaticBoxSizer(wxVERTICAL, this, _("Separate by:"));
    box = separate->GetStaticBox();
    m_enter = new wxRadioButton(box, ID_ENTER, _("&Enter"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_twoEnters = new wxRadioButton(box, ID_TWO_ENTERS, _("&2*Enter"));
    m_tab = new wxRadioButton(box, ID_TAB, _("&TAB"));
    m_other = new wxRadioButton(box, ID_OTHER, _("&Other"));
    // The field has several lines so that a separator can contain line breaks; OnCharHook lets
    // Enter through to it for that reason.
    m_separator = new wxTextCtrl(box, ID_SEPARATOR, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(60)),
                                 wxTE_MULTILINE | wxTE_DONTWRAP | wxTE_NOHIDESEL);
    m_separator->Disable();
    separate->Add(m_enter, 0, wxALL, FromDIP(8));
    for (wxRadioButton* r : {m_twoEnters, m_tab, m_other})
        separate->Add(r, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    separate->Add(m_separator, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    inner->Add(separate, 1, wxEXPAND);
    inner->AddSpacer(FromDIP(12));

    auto* only = new wxStaticBoxSizer(wxVERTICAL, this, _("Process only:"));
    box = only->GetStaticBox();
    m_texts = new wxCheckBox(box, ID_TEXTS, _("&Text clips"));
    m_images = new wxCheckBox(box, ID_IMAGES, _("&Images"));
    m_files = new wxCheckBox(box, ID_FILES, _("&Lists of copied files"));
    only->Add(m_texts, 0, wxALL, FromDIP(8));
    only->Add(m_images, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    only->Add(m_files, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    inner->Add(only, 0, wxEXPAND);
    inner->AddSpacer(FromDIP(20));

    auto* buttons = new wxStdDialogButtonSizer;
    auto* paste = new wxButton(this, wxID_OK, _("Paste"));
    m_cancel = new wxButton(this, wxID_CANCEL, _("&Cancel"));
    // The buttons are at least 88 by 30 units and grow with longer translations: at 100% scaling a
    // best width of 70 becomes 88, while 120 stays 120.
    for (wxButton* b : {paste, m_cancel})
        b->SetMinSize(wxSize(std::max(b->GetBestSize().x, FromDIP(88)), std::max(b->GetBestSize().y, FromDIP(30))));
    buttons->AddButton(paste);
    buttons->AddButton(m_cancel);
    // Realize puts the buttons in the platform's usual order, so both have to be added before it.
    buttons->Realize();
    paste->SetDefault();
    inner->Add(buttons, 0, wxEXPAND);
    SetSizer(outer);
}

void MultiplePasting::ShowSettings(const MultiPasteSettings& s)
{
    (s.asPlainText ? m_plainText : m_originals)->SetValue(true);
    m_reverse->SetValue(s.isReverse);
    m_texts->SetValue(s.isTexts);
    m_images->SetValue(s.isImages);
    m_files->SetValue(s.isFiles);
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    m_separator->ChangeValue(s.separator);
    wxRadioButton* separators[] = {m_enter, m_twoEnters, m_tab, m_other};
    // The place in the array is the stored number: 2 picks TAB. A number outside 0 to 3, such as
    // -1 or 7, falls back to Enter.
    separators[s.separatorType >= 0 && s.separatorType <= 3 ? s.separatorType : 0]->SetValue(true);
    // Setting a radio button from code sends no event, so the dependent controls are updated by
    // hand.
    UpdateEnabled();
}

// Turning a control off keeps its value, so GetControlData can report images as wanted together
// with plain text, and a separator text that isn't in use.
void MultiplePasting::UpdateEnabled()
{
    // Pictures have no text to join.
    m_images->Enable(m_originals->GetValue());
    m_separator->Enable(m_other->GetValue());
}

MultiPasteSettings MultiplePasting::GetControlData() const
{
    MultiPasteSettings s;
    s.asPlainText = m_plainText->GetValue();
    s.isReverse = m_reverse->GetValue();
    s.isTexts = m_texts->GetValue();
    s.isImages = m_images->GetValue();
    s.isFiles = m_files->GetValue();
    s.separator = m_separator->GetValue();
    // These numbers have to match the array in ShowSettings. 3 stands for Other and is also the
    // result if none of the first three is on.
    s.separatorType = m_enter->GetValue() ? 0 : m_twoEnters->GetValue() ? 1 : m_tab->GetValue() ? 2 : 3;
    return s;
}

void MultiplePasting::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const wxWindow* focus = FindFocus();
    // Enter accepts the dialog from nearly everywhere. In the separator field it has to type a
    // line break, and on Cancel it has to press that button, so in both places the key is passed
    // on.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && focus != m_separator && focus != m_cancel) {
        EndModal(wxID_OK);
        return;
    }
    event.Skip();
}
