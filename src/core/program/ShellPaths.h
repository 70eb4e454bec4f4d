#pragma once

// The program's folders: where it runs from, where it keeps its data, and
// the archive of pictures beside it. Set once at start-up, read everywhere.

#include <wx/string.h>

// Each ends in '/'.
extern wxString g_programFolder;
extern wxString g_dataFolder;
// file: URL of resource.bin beside the program; readers append "#zip:<name>".
extern wxString g_resourceArchiveUrl;

struct ShellFolders
{
    wxString programFolder;
    wxString dataFolder;
    wxString resourceArchiveUrl;
};

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
wxString UserDataHome();
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
wxString UserStateHome();

// The folders for a program at `programPath`: portable keeps the data in the
// program folder, otherwise <UserDataHome>/Kestrivon/.
ShellFolders ComputeShellFolders(const wxString& programPath, bool portable);

// A program file named with "-portable" or "-Portable" runs portable.
bool IsPortableProgramName(const wxString& programPath);

// In portable mode a path inside the program folder is stored relative to
// it; paths elsewhere, and every path outside portable mode, stay as they
// are. File names on Linux are case-sensitive, so is the comparison.
wxString MakePathPortable(const wxString& path, bool portable, const wxString& programFolder);

// The configuration file in the data folder.
wxString ConfigFilePath();

// Sets the globals for this run, creates the data folder (0700) unless
// portable and opens the configuration (CreateConfig). False, with a
// message for the user in `error`, when the data folder cannot be created;
// one that cannot be written is reported in `outcome`.
struct ConfigOutcome;
bool InitPathsAndConfig(const wxString& programPath, bool portable, ConfigOutcome* outcome,
                        wxString* error);
