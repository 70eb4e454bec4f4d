#pragma once

// Where a tab keeps its database file and its snippet backups.

#include <wx/string.h>

class wxConfigBase;

// The start-up folders the paths depend on. Both folders end in a path
// separator.
struct TabPathContext
{
    wxString programFolder;
    wxString dataFolder;
    bool portable = false;
};

// The tab's database file: the group's "DBPath", else the global default of
// its kind. In portable mode a relative path is taken inside the program
// folder (it is stored relative to it). An unknown kind asserts and gives
// "_ERROR_".
wxString GetPathToDBFileFromOptions(const wxConfigBase& config, const TabPathContext& folders,
                                    const wxString& group, long kind);

// The tab's snippet backup folder: the group's "BackupPath", else the global
// default, resolved as above. A non-empty result is created with its parents
// (mode 0700) before it is returned.
wxString GetPathToBackupFolderFromOptions(const wxConfigBase& config, const TabPathContext& folders,
                                          const wxString& group);
