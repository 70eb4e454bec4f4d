#pragma once

// The configuration file: opened with a health check that falls back to its
// ".bak" copy, and that copy kept fresh.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>

class wxConfigBase;

struct ConfigOutcome
{
    bool wasHealthy = false;    // read as it was; the backup was refreshed from it
    bool restoredFromBak = false;
    wxString keptAside;         // where a damaged file was moved before the restore
    // A backup that was not sealed and held fewer settings than the damaged
    // file: the file was kept and repaired, the backup copied here.
    wxString bakKeptAside;
    // A sound file that held settings in the group of the end mark, which
    // every write replaces by the mark alone: the file as it was is kept
    // here.
    wxString endGroupKeptAside;
    // What could not be written at start (a read-only or full folder), for
    // the user; empty when everything was saved.
    wxString notSaved;
    // Something other than a regular file (a pipe, a device, a folder) in
    // the place of the settings file or of its backup: neither opened nor
    // replaced. Without its file the run keeps its settings in memory: the
    // backup's when that is sound (usesBak), else the defaults.
    wxString refusedFile;
    wxString refusedBak;
    bool usesBak = false;
};

// True when something other than a regular file (a pipe, a device, a
// socket, a folder) stands at `path`, also behind a link. Such a thing is
// never opened for the settings: a pipe would hold the reader until someone
// writes to it, a device may never end.
bool IsNotRegularFile(const wxString& path);

// The settings stored in `path`, read into memory only and never written
// back; read only from a regular file. nullptr when nothing could be read.
std::unique_ptr<wxConfigBase> ReadConfigFile(const wxString& path);

// The settings stored in `path` in the store the program installs, written
// back whole to the file at each flush and when they end, without the
// start's health check and backup (CreateConfig): for a file known to be
// sound. Held in memory only when the file is there but cannot be read.
std::unique_ptr<wxConfigBase> OpenConfigFile(const wxString& path);

// Copies `path` to `path`.bak (toBak) or back. The target is replaced in one
// step (never left cut short) and has mode 0600. False when the source is
// missing or the copy fails; `errorNumber` then holds errno (0 for a missing
// source, EINVAL when the source or the target is no regular file, which
// is left as it is).
bool CopyBakFile(const wxString& path, bool toBak, int* errorNumber = nullptr);

// True when the file at `path` is a complete settings file: it holds the
// health key and no NUL byte, and a file written by this program still holds
// the end mark it writes last (so one cut short after the health key is not
// taken as sound). What a hand edit changed around it (a group after the
// mark, a group named twice, a key beside the mark) is no damage.
bool IsConfigFileHealthy(const wxString& path);

// True when the file is healthy and carries the end mark: written whole by
// this program.
bool IsConfigFileSealed(const wxString& path);

// Opens `file` as the process-wide configuration (wxConfigBase::Get) with
// the health check on "/Options/ConfigOK". It always installs one: when a
// needed write fails (a read-only folder, a full disk) the program runs on
// with what is stored, no file on disk is made worse, and `outcome` says
// what could not be saved. Environment variables in values are not
// expanded. The file is read once, and written in the layout of ConfigLines
// (a file in another layout is written once in it at the start), so every
// flush of the installed object ends the file with the end mark.
void CreateConfig(const wxString& file, ConfigOutcome* outcome);

// What the user is told of a settings file or backup that was refused
// (ConfigOutcome::refusedFile, refusedBak), in the interface language;
// empty when neither was.
wxString RefusedSettingsNotice(const ConfigOutcome& outcome);

// What the user is told of a settings file that was damaged and kept aside
// (keptAside, bakKeptAside) or whose end group held settings
// (endGroupKeptAside), in the interface language, one notice each; empty
// when none of these happened.
wxArrayString KeptAsideSettingsNotices(const ConfigOutcome& outcome);
