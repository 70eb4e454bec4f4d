#pragma once

// Writing one stored clip to a file: a picture in the format its extension
// names, a file list as its text, any other clip as its text.

#include "core/ClipData.h"

#include <wx/string.h>

namespace clipfiles {

// False with the reason when nothing could be written.
bool SaveClipToFile(const MCContentDataPtr& clip, const wxString& path, wxString& reason);

// The file types offered for a clip of that type, and the extension the
// files of a folder export get.
wxString Wildcard(int clipType);
wxString Extension(int clipType);

} // namespace clipfiles
