#pragma once

// The offer of a crash report at the start after a crash: the toolkit's
// preview of the report with the settings file beside it. Sent on, the
// archive is written to `folder` (private whatever the umask), the folder
// opens, and the user is asked to send the archive.

#include <wx/string.h>

#include <string>

void OfferCrashReport(const std::string& reportPath, const wxString& folder);
