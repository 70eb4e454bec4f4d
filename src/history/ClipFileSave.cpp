#include "history/ClipFileSave.h"

#include "core/shell/ShellHelpers.h"
#include "core/tools/ExportFiles.h"
#include "kit/ClipBitmap.h"

#include <wx/bitmap.h>
#include <wx/intl.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <string>

namespace clipfiles {

bool SaveClipToFile(const MCContentDataPtr& clip, const wxString& path, wxString& reason)
{
    if (!clip || path.empty())
        return false;
    // Made in memory first: the file is opened only by the writer that
    // refuses pipes and devices instead of waiting on them.
    std::string bytes;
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
    const exportfiles::WriteResult written = exportfiles::WriteBytes(path, bytes.data(), bytes.size());
    if (!written.ok)
        reason = written.Reason();
    return written.ok;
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
