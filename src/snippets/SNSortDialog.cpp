/*
 * Builds a form whose controls are read back after it closes: the constructor creates two radio
 * groups with their check boxes, sets the defaults and fits the window, and two const getters turn
 * control states into values. The getters read the live controls, so the dialog must still exist
 * when they are called. They answer the same way after OK and after Cancel, which leaves it to the
 * caller to look at the modal result first.
 */
#include "snippets/SNSortDialog.h"

#include "core/theme/UiTheme.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

SNSortDialog::SNSortDialog(wxWindow* parent, bool folderChoiceEnabled)
    : wxDialog(parent, wxID_ANY, _("Sort items"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog")
{
    SetFont(GetInterfaceFont());
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    ApplyThemeToWindowFrame(this);
    const int outer = FromDIP(16), inner = FromDIP(8);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    auto* items = new wxStaticBoxSizer(wxVERTICAL, this, _("Items to sort"));
    wxWindow* itemsBox = items->GetStaticBox();
    // wxRB_GROUP opens a group that the next radio button joins, so choosing one of the two clears
    // the other.
    currentLevel = new wxRadioButton(itemsBox, wxID_ANY, _("Current &level"), wxDefaultPosition, wxDefaultSize,
                                     wxRB_GROUP);
    folderContents = new wxRadioButton(itemsBox, wxID_ANY, _("Selected &folder contents"));
    includeSubfolders = new wxCheckBox(itemsBox, wxID_ANY, _("&Include subfolders"));
    for (wxWindow* w : {static_cast<wxWindow*>(currentLevel), static_cast<wxWindow*>(folderContents),
                        static_cast<wxWindow*>(includeSubfolders)})
        items->Add(w, 0, wxALL, inner);

    auto* by = new wxStaticBoxSizer(wxVERTICAL, this, _("Sort by"));
    wxWindow* byBox = by->GetStaticBox();
    // A second wxRB_GROUP keeps this pair apart from the level and folder pair.
    byName = new wxRadioButton(byBox, wxID_ANY, _("&Name"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    byCreation = new wxRadioButton(byBox, wxID_ANY, _("&Creation order"));
    foldersFirst = new wxCheckBox(byBox, wxID_ANY, _("F&olders first"));
    descending = new wxCheckBox(byBox, wxID_ANY, _("&Descending order"));
    for (wxWindow* w : {static_cast<wxWindow*>(byName), static_cast<wxWindow*>(byCreation),
                        static_cast<wxWindow*>(foldersFirst), static_cast<wxWindow*>(descending)})
        by->Add(w, 0, wxALL, inner);

    // Each box gives half the inner margin at the seam, so 8 becomes 4 + 4 and the gap matches the
    // spacing inside.
    row->Add(items, 1, wxEXPAND | wxRIGHT, inner / 2);
    row->Add(by, 1, wxEXPAND | wxLEFT, inner / 2);
    top->Add(row, 0, wxEXPAND | wxALL, outer);

    doNotSave = new wxCheckBox(this, wxID_ANY, _("Do not &save the order to the database"));
    top->Add(doNotSave, 0, wxLEFT | wxRIGHT | wxBOTTOM, outer);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, outer);

    currentLevel->SetValue(true);
    byName->SetValue(true);
    folderContents->Enable(folderChoiceEnabled);
    // Fitting waits until the sizers hold every control, and Centre follows because it needs the
    // final size.
    SetSizerAndFit(top);
    Centre();
    currentLevel->SetFocus();
}

SNSortDialog::~SNSortDialog() = default;

SNSortOptions SNSortDialog::GetSortOptions() const
{
    SNSortOptions options;
    options.byCreationOrder = byCreation->GetValue();
    options.includeSubfolders = includeSubfolders->GetValue();
    options.foldersFirst = foldersFirst->GetValue();
    options.descending = descending->GetValue();
    // The box asks the opposite of the option: left unticked, as it starts, it gives saveOrder =
    // true.
    options.saveOrder = !doNotSave->GetValue();
    return options;
}

bool SNSortDialog::IsFolderContentsChosen() const
{
    // A disabled button can still hold a value set by code, so both states count.
    return folderContents->IsEnabled() && folderContents->GetValue();
}
