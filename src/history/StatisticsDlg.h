#pragma once

// The statistics of a history tab: the clip counts and the formats of the
// focused clip, in a small window with a selectable text (the trace of a
// clip with many formats is longer than a message box shows well).

#include <wx/dialog.h>

class wxTextCtrl;

class StatisticsDlg : public wxDialog
{
public:
    StatisticsDlg(wxWindow* parent, const wxString& text);

    wxTextCtrl* GetText() const { return m_text; }

private:
    wxTextCtrl* m_text = nullptr;
};
