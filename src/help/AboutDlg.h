#pragma once

// The about box, and the version information that it and the Help menu copy
// to the clipboard.

#include "core/help/VersionInfo.h"

#include <wx/dialog.h>

class HelpHost;
class wxButton;

class AboutDlg : public wxDialog
{
public:
    AboutDlg(wxWindow* parent, HelpHost& host);

    wxButton* CopyButton() const { return m_copy; }

private:
    HelpHost& m_host;
    wxButton* m_copy = nullptr;
};

// The facts of this copy, read now: the statistics, the language, the
// capturing history tab and its file. The clip counts are not read here
// (they grow with the history): CopyVersionInformation reads them.
help::VersionFacts GatherVersionFacts(HelpHost& host);

// Puts the version information on the clipboard; says so over `parent`
// when it cannot. The clips of a history file are counted on a worker
// first, so the text may arrive a moment after the call.
void CopyVersionInformation(HelpHost& host, wxWindow* parent);
