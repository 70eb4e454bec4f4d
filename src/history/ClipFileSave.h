#pragma once

// Writing one stored clip to a file: a picture in the format its extension
// names, a file list as its text, any other clip as its text.

#include "core/clips/ClipData.h"
#include "core/tools/ExportFiles.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>

namespace clipfiles {

// The bytes of the file; false with the reason when there are none.
bool ClipFileBytes(const MCContentDataPtr& clip, const wxString& path, std::string& bytes, wxString& reason);

// The file written on a thread of its own: the write waits for the disk,
// which a large clip makes long. The outcome comes back on the GUI thread
// while the handle lives; dropping it stops only that, not the write.
class BackgroundWrite
{
public:
    using Done = std::function<void(const exportfiles::WriteResult&)>;
    BackgroundWrite(std::string bytes, const wxString& path, Done done);
    ~BackgroundWrite();
    BackgroundWrite(const BackgroundWrite&) = delete;
    BackgroundWrite& operator=(const BackgroundWrite&) = delete;

    // Until the outcome has been handed over.
    bool Running() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The file types offered for a clip of that type, and the extension its
// proposed name and the files of a folder export get.
wxString Wildcard(int clipType);
wxString Extension(int clipType);

} // namespace clipfiles
