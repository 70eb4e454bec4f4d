#pragma once

// Where a tab keeps its database file and its snippet backups.

#include <wx/string.h>

#include <functional>
#include <vector>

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

// Snippet tabs whose groups name no file of their own (a hand-edited
// settings file) would all open the default snippets file and overwrite
// each other's saves. The first of them keeps the default, unless a group
// names that file itself; every other one is given a file of its own
// beside it ("snippets-2.sdb", ...), one that no group names and `exists`
// does not know, written to its group so that it keeps it. Returns the
// groups given a file.
std::vector<wxString> GiveSnippetTabsTheirOwnFiles(wxConfigBase& config, const TabPathContext& folders,
                                                   const std::function<bool(const wxString& path)>& exists);

// The tab's snippet backup folder: the group's "BackupPath", else the global
// default, resolved as above. A non-empty result is created with its parents
// (mode 0700) before it is returned.
wxString GetPathToBackupFolderFromOptions(const wxConfigBase& config, const TabPathContext& folders,
                                          const wxString& group);
