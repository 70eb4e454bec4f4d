#pragma once

// File steps of the snippet database transfer: private (0600) files, renames
// that replace or refuse to replace, and making a rename durable. errno
// values come back through `error`.

#include <wx/string.h>

// Creates a new, empty 0600 file "<target>.XXXXXX.tmp" in the target's
// folder; `token` receives the random part. Empty on failure.
wxString MakePrivateTempFile(const wxString& target, wxString& token, int& error);

// Creates an empty 0600 file unless something exists at the path already.
bool CreatePrivateFileIfMissing(const wxString& path, int& error);

// rename(2), then the folder is synced so that the new name survives a crash.
bool RenameReplacing(const wxString& from, const wxString& to, int& error);

// Fails with EEXIST instead of replacing an existing `to`.
bool RenameNoReplace(const wxString& from, const wxString& to, int& error);

void SyncFolderOf(const wxString& path);

// strerror text of an errno value.
wxString SystemErrorText(int error);
