#include "history/ClipFileSave.h"

#include "core/program/ShellHelpers.h"
#include "core/tools/ExportFiles.h"
#include "kit/ClipBitmap.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <mutex>
#include <string>
#include <thread>

namespace clipfiles {

bool ClipFileBytes(const MCContentDataPtr& clip, const wxString& path, std::string& bytes, wxString& reason)
{
    if (!clip || path.empty())
        return false;
    // Made in memory first: the file is opened only by the writer that
    // refuses pipes and devices instead of waiting on them.
    bytes.clear();
    switch (clip->type) {
    case ClipTypeImage: {
        const wxBitmap bitmap = GetBitmapFromClip(clip);
        wxMemoryOutputStream out;
        wxLogNull quiet; // a failed conversion is told by the result
        if (!bitmap.IsOk() || !bitmap.ConvertToImage().SaveFile(out, SaveImageByExtension(path))) {
            reason = _("The picture could not be converted.");
            return false;
        }
        bytes.resize(out.GetLength());
        out.CopyTo(bytes.data(), bytes.size());
        break;
    }
    case ClipTypeFiles:
        bytes = exportfiles::EncodeText(clip->description);
        break;
    default:
        bytes = exportfiles::EncodeText(clip->HasFormat(CF_UNICODETEXT) ? GetClipText(*clip) + "\n\n" : wxString());
        break;
    }
    return true;
}

struct BackgroundWrite::State
{
    std::mutex mutex;
    bool alive = true;   // the handle still wants the outcome
    bool running = true; // GUI thread only
    Done done;
};

BackgroundWrite::BackgroundWrite(std::string bytes, const wxString& path, Done done)
    : m_state(std::make_shared<State>())
{
    m_state->done = std::move(done);
    std::thread([state = m_state, bytes = std::move(bytes), path = wxString(path.wc_str())] {
        const exportfiles::WriteResult result = exportfiles::WriteBytes(path, bytes.data(), bytes.size());
        const std::lock_guard<std::mutex> lock(state->mutex);
        // Once the handle is gone (its tab closed) nothing of the GUI is
        // touched: the program may be ending.
        if (!state->alive || !wxTheApp)
            return;
        wxTheApp->CallAfter([state, result] {
            if (!state->alive)
                return;
            state->running = false;
            state->done(result);
        });
    }).detach();
}

BackgroundWrite::~BackgroundWrite()
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->alive = false;
}

bool BackgroundWrite::Running() const
{
    return m_state->running;
}

wxString Wildcard(int clipType)
{
    if (clipType == ClipTypeImage)
        return _("PNG picture (*.png)") + "|*.png|" + _("BMP picture (*.bmp)") + "|*.bmp|" + _("JPEG picture (*.jpg)") +
               "|*.jpg|" + _("XPM picture (*.xpm)") + "|*.xpm";
    return _("Text files (*.txt)") + "|*.txt|" + _("All files (*.*)") + "|*.*";
}

wxString Extension(int clipType)
{
    return clipType == ClipTypeImage ? ".png" : ".txt";
}

} // namespace clipfiles
