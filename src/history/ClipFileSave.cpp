#include "history/ClipFileSave.h"

#include "core/shell/ShellHelpers.h"
#include "history/ClipBitmap.h"

#include <wx/bitmap.h>
#include <wx/intl.h>
#include <wx/image.h>
#include <wx/log.h>

namespace clipfiles {

bool SaveClipToFile(const MCContentDataPtr& clip, const wxString& path)
{
    if (!clip || path.empty())
        return false;
    switch (clip->type) {
    case ClipTypeImage: {
        const wxBitmap bitmap = GetBitmapFromClip(clip);
        if (!bitmap.IsOk())
            return false;
        wxLogNull quiet; // a failed save is told by the result
        return bitmap.ConvertToImage().SaveFile(path, SaveImageByExtension(path));
    }
    case ClipTypeFiles:
        return WriteTextFile(path, clip->description, true);
    default:
        return WriteTextFile(path, clip->HasFormat(CF_UNICODETEXT) ? GetClipText(*clip) + "\n\n" : wxString(),
                             true);
    }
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
