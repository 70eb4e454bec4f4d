#pragma once

// Files and folders that hold the user's clips, snippets and settings are the
// user's alone: files 0600 and folders 0700 whatever the process's umask.
// SQLite gives a database's journals the mode of the database file, so
// creating the database file this way covers them too.

#include <wx/string.h>

#include <cstddef>

inline constexpr int kPrivateFileMode = 0600;
inline constexpr int kPrivateFolderMode = 0700;

// Creates an empty file with kPrivateFileMode when nothing is at the path;
// an existing file (or link) is left as it is. False, with errno set, when
// the file could not be created.
bool CreatePrivateFile(const wxString& path);

// Creates a new, empty kPrivateFileMode file named `head`, six random
// characters, then `tail`. Its path, or empty with `error` set to errno.
wxString CreatePrivateTempFile(const wxString& head, const wxString& tail, int& error);

// Narrows an existing regular file of this user to kPrivateFileMode; links
// and others' files are left alone. True when the file is private now.
bool MakeFilePrivate(const wxString& path);

// The file `path` really is: absolute, every symbolic link on the way
// followed. Empty when it does not exist.
wxString ResolveLinks(const wxString& path);

// The number of names (hard links) the file has; 0 when it does not exist.
unsigned FileNameCount(const wxString& path);

// Creates the folder and every missing folder above it with
// kPrivateFolderMode; folders that exist keep their mode. False, with errno
// set, when a folder could not be created or something else is in the way.
bool CreatePrivateFolder(const wxString& path);

// CreatePrivateFolder for folders that must be private even when they exist
// already: the final folder must also be a real folder (not a link) owned by
// this user, and wider modes on it are narrowed to kPrivateFolderMode. On
// failure `error` (when given) says why, in a sentence for the user.
bool EnsurePrivateFolder(const wxString& path, wxString* error = nullptr);

// Writes `data` to `path` through a temporary file in the same folder that
// is flushed to disk and renamed over the target, so a full disk or a crash
// leaves either the old file or the new one, never a cut-short one. The new
// file has kPrivateFileMode. `errorNumber` receives errno on failure.
bool WriteFileAtomically(const wxString& path, const void* data, size_t size, int* errorNumber = nullptr);

// rename(2), then the folder is synced so that the new name survives a
// crash. `error` receives errno on failure.
bool RenameReplacing(const wxString& from, const wxString& to, int& error);

// As RenameReplacing, but fails with EEXIST instead of replacing an
// existing `to`.
bool RenameNoReplace(const wxString& from, const wxString& to, int& error);

// Flushes the folder that holds `path`, so that a rename or a new name in it
// is on disk.
void SyncFolderOf(const wxString& path);

// strerror text of an errno value.
wxString SystemErrorText(int error);
