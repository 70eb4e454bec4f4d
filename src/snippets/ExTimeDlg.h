#pragma once

// The dialog behind "Custom format" of the EXTIME macro: the user types a
// date and time format, sees the current time in it at once, and reads the
// list of codes. The editor inserts the macro after OK.

#include "core/util/Clock.h"

#include <wx/dialog.h>

#include <ctime>

class wxStaticText;
class wxTextCtrl;

class ExTimeDlg : public wxDialog
{
public:
    enum
    {
        ID_FORMAT = 10001,
        ID_HELP = 10002,
    };

    ExTimeDlg();
    ExTimeDlg(wxWindow* parent, wxWindowID id = 10000, const wxString& caption = wxString(),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 600),
              long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);

    wxTextCtrl* FormatText() const { return formatText; }
    wxStaticText* ResultLabel() const { return resultLabel; }
    wxTextCtrl* HelpText() const { return helpText; }

    // The text the editor inserts for a format.
    static wxString MacroFor(const wxString& format) { return "{{EXTIME " + format + " }}"; }
    // The code list shown under "Help".
    static wxString CodeList();

    // The clock of the result; the system's unless a test sets one.
    void SetClock(const Clock& clock) { m_clock = &clock; }

private:
    wxTextCtrl* formatText = nullptr;
    wxStaticText* resultLabel = nullptr;
    wxTextCtrl* helpText = nullptr;
    const Clock* m_clock = &SystemClock();

    void CreateControls();
    void OnFormatText(wxCommandEvent& event);

    wxDECLARE_DYNAMIC_CLASS(ExTimeDlg);
};
