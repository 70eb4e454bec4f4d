#pragma once

// Private folders (0700) and files (0600) for what the program keeps about
// the user: settings, the clipboard history, the instance socket.

#include <wx/string.h>

namespace shellfs {

// Creates `path` with every missing parent; folders created here get mode
// 0700. The final folder must be a real folder (not a link) owned by this
// user; wider modes on it are narrowed to 0700. On failure `error` (when
// given) says why, in a sentence for the user.
bool EnsurePrivateFolder(const wxString& path, wxString* error = nullptr);

// Narrows an existing file of this user to 0600; true when it is so now.
bool MakeFilePrivate(const wxString& path);

// Writes `data` to `path` through a temporary file in the same folder that
// is flushed to disk and renamed over the target, so a full disk or a crash
// leaves either the old file or the new one, never a cut-short one. The new
// file has mode 0600. `errorNumber` receives errno on failure.
bool WriteFileAtomically(const wxString& path, const void* data, size_t size,
                         int* errorNumber = nullptr);

} // namespace shellfs
