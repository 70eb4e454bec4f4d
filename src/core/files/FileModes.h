#pragma once

// Files and folders that hold the user's clips are the user's alone: files
// are created 0600 and folders 0700 whatever the process's umask. SQLite
// gives a database's journals the mode of the database file, so creating
// the database file this way covers them too.

#include <wx/string.h>

inline constexpr int kPrivateFileMode = 0600;
inline constexpr int kPrivateFolderMode = 0700;

// Creates an empty file with kPrivateFileMode when nothing is at the path;
// an existing file (or link) is left as it is. False, with errno set, when
// the file could not be created.
bool CreatePrivateFile(const wxString& path);

// Sets the mode of an open file to kPrivateFileMode; false on failure.
bool MakeFilePrivate(int fd);

// Creates the folder and every missing folder above it with
// kPrivateFolderMode; folders that exist keep their mode. False, with errno
// set, when a folder could not be created or something else is in the way.
bool CreatePrivateFolder(const wxString& path);
