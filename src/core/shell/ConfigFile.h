#pragma once

// The configuration file: opened with a health check that falls back to its
// ".bak" copy, and that copy kept fresh.

#include <wx/string.h>

struct ConfigOutcome
{
    bool wasHealthy = false;    // read as it was; the backup was refreshed from it
    bool restoredFromBak = false;
    wxString keptAside;         // where a damaged file was moved before the restore
    // A backup that was not sealed and held fewer settings than the damaged
    // file: the file was kept and repaired, the backup copied here.
    wxString bakKeptAside;
    // What could not be written at start (a read-only or full folder), for
    // the user; empty when everything was saved.
    wxString notSaved;
};

// Copies `path` to `path`.bak (toBak) or back. The target is replaced in one
// step (never left cut short) and has mode 0600. False when the source is
// missing or the copy fails; `errorNumber` then holds errno (0 for a missing
// source).
bool CopyBakFile(const wxString& path, bool toBak, int* errorNumber = nullptr);

// True when the file at `path` is a complete settings file: it holds the
// health key, and a file written by this program still ends with the end
// mark it writes last (so one cut short after the health key is not taken
// as sound).
bool IsConfigFileHealthy(const wxString& path);

// True when the file is healthy and carries the end mark: written whole by
// this program.
bool IsConfigFileSealed(const wxString& path);

// Opens `file` as the process-wide configuration (wxConfigBase::Get) with
// the health check on "/Options/ConfigOK". It always installs one: when a
// needed write fails (a read-only folder, a full disk) the program runs on
// with what is stored, no file on disk is made worse, and `outcome` says
// what could not be saved. Environment variables in values are not
// expanded. Every flush of the installed object ends the file with the end
// mark.
void CreateConfig(const wxString& file, ConfigOutcome* outcome);
