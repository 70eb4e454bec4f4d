#pragma once

// The configuration file: opened with a health check that falls back to its
// ".bak" copy, and that copy kept fresh.

#include <wx/string.h>

struct ConfigOutcome
{
    bool wasHealthy = false;    // read as it was; the backup was refreshed from it
    bool restoredFromBak = false;
    wxString keptAside;         // where a damaged file was moved before the restore
};

// Copies `path` to `path`.bak (toBak) or back. The target is replaced in one
// step (never left cut short) and has mode 0600. False when the source is
// missing or the copy fails; `errorNumber` then holds errno (0 for a missing
// source).
bool CopyBakFile(const wxString& path, bool toBak, int* errorNumber = nullptr);

// Opens `file` as the process-wide configuration (wxConfigBase::Get) with
// the health check on "/Options/ConfigOK". False, with a message for the
// user in `error`, only when a needed write fails (an unwritable folder, a
// full disk); the files are then left as they were and no configuration is
// installed. Environment variables in values are
// not expanded.
bool CreateConfig(const wxString& file, ConfigOutcome* outcome, wxString* error);
