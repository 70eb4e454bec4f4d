/*
 * Formats the current time with the format the user types and shows the result beside the input.
 * The constructor builds the controls; from then on a text event of the format field runs
 * OnFormatText, which takes the locale from the configuration and the time from the dialog's clock
 * and writes the label. The first result comes the same way, because CreateControls puts a
 * starting format into the field. The dialog inserts nothing itself: its caller reads the format
 * field once it has closed.
 */
#include "snippets/ExTimeDlg.h"

#include "core/program/ShellHelpers.h"
#include "core/snippets/SnippetMacros.h"
#include "core/util/DateFormats.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxIMPLEMENT_DYNAMIC_CLASS(ExTimeDlg, wxDialog);

// For creation by class name: it makes no window, and the three control pointers stay null.
ExTimeDlg::ExTimeDlg() = default;

ExTimeDlg::ExTimeDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
{
    // Command events of the controls stop at the dialog instead of climbing to the parent. SNEdit,
    // which opens it, has handlers of its own for wxID_CANCEL.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    // Fits the window to its controls and makes that the least size, so `size` does not decide how
    // large the dialog opens. This needs the sizer that CreateControls sets.
    GetSizer()->SetSizeHints(this);
    Centre();
}

wxString ExTimeDlg::CodeList()
{
    // UTF-8 source text: the ranges carry en dashes. The catalog's template
    // keeps ASCII texts only, so the translations of this one are written
    // into the catalogs by hand.
    return TranslateUtf8("%a\tAbbreviated weekday name\n"
                         "%A\tFull weekday name\n"
                         "%b\tAbbreviated month name\n"
                         "%B\tFull month name\n"
                         "%c\tDate and time in the current locale\n"
                         "%d\tDay of the month as a decimal number (01 \u2013 31)\n"
                         "%H\tHour in 24-hour format (00 \u2013 23)\n"
                         "%I\tHour in 12-hour format (01 \u2013 12)\n"
                         "%j\tDay of the year as a decimal number (001 \u2013 366)\n"
                         "%m\tMonth as a decimal number (01 \u2013 12)\n"
                         "%M\tMinute as a decimal number (00 \u2013 59)\n"
                         "%S\tSecond as a decimal number (00 \u2013 59)\n"
                         "%U\tWeek of the year as a decimal number, with Sunday as the first day of the week (00 \u2013 53)\n"
                         "%W\tWeek of the year as a decimal number, with Monday as the first day of the week (00 \u2013 53)\n"
                         "%w\tWeekday as a decimal number (0 \u2013 6; Sunday is 0)\n"
                         "%x\tDate in the current locale\n"
                         "%X\tTime in the current locale\n"
                         "%y\tYear without the century, as a decimal number (00 \u2013 99)\n"
                         "%Y\tYear with the century, as a decimal number\n"
                         "%z, %Z\tTime zone name or abbreviation; empty if the time zone is unknown\n"
                         "\n"
                         "%n\tA newline character\n"
                         "%t\tA horizontal tab character\n"
                         "%%\tPercent sign (%)\n");
}

void ExTimeDlg::CreateControls()
{
    // Set before the controls are made, since they take over their parent's font on creation.
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, wxEXPAND | wxALL, 10);

    auto* formatBox = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_STATIC, _("Format"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
        wxHORIZONTAL);
    row->Add(formatBox, 1, wxEXPAND | wxALL, 5);
    formatText = new wxTextCtrl(formatBox->GetStaticBox(), ID_FORMAT, wxString(), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "text");
    formatBox->Add(formatText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* resultBox = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, _("Result"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxHORIZONTAL);
    row->Add(resultBox, 1, wxEXPAND | wxALL, 5);
    resultLabel = new wxStaticText(resultBox->GetStaticBox(), wxID_STATIC, wxString(), wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL, "staticText");
    resultBox->Add(resultLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* helpBox = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, _("&Help"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxHORIZONTAL);
    top->Add(helpBox, 1, wxEXPAND | wxALL, 10);
    helpText = new wxTextCtrl(helpBox->GetStaticBox(), ID_HELP, wxString(), wxDefaultPosition, FromDIP(wxSize(400, 300)),
                              wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    helpBox->Add(helpText, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK);
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);

    // This raises a text event too, but under ID_HELP, which the binding below does not listen to.
    helpText->SetValue(CodeList());
    // Bound before the format is set: SetValue raises a text event, and that event fills the
    // result for the first time. In the other order the label would stay empty until the user
    // typed.
    Bind(wxEVT_TEXT, &ExTimeDlg::OnFormatText, this, ID_FORMAT);
    // The language's date and time, which German writes otherwise than
    // the C library's "%c".
    formatText->SetValue(dates::DateTimeFormat());
    // Replaces the caption passed to the constructor.
    SetTitle("Kestrivon: EXTIME");
}

void ExTimeDlg::OnFormatText(wxCommandEvent&)
{
    wxString locale;
    // With `false` no configuration object is created when none is set; the locale then stays
    // empty.
    if (const wxConfigBase* config = wxConfigBase::Get(false))
        locale = config->Read("/Macros/LocateForExTime", wxString());
    // The clock is read at each change of the format, so the result does not tick on while the
    // user pauses.
    const wxString result = FormatExTime(formatText->GetValue(), locale, std::time_t(m_clock->WallSeconds()));
    // Shown as it is: an "&" is a character, not a mnemonic.
    resultLabel->SetLabelText(result);
    // The label's size follows its text, so the sizers have to place it again.
    Layout();
}
