#pragma once

// Every entry of a configuration, to put it back after a save that could
// not be written: what stays in memory would otherwise reach the file with
// the next write.

#include <wx/string.h>

#include <map>

class wxConfigBase;

// Entries by their full path ("/Options/Sleep"), values as text.
using ConfigEntries = std::map<wxString, wxString>;

ConfigEntries ReadConfigEntries(wxConfigBase& config);

// Deletes the entries `config` holds beyond `entries` and writes back those
// that differ. The current path is kept.
void RestoreConfigEntries(wxConfigBase& config, const ConfigEntries& entries);
