#pragma once

// The picture of a clip as toolkit images: the GUI side of the clip model,
// whose guards and byte parsing live in core/clips/ClipImages.h and
// core/util/ByteParsers.h.

#include "core/util/ByteParsers.h" // the pixel limits
#include "core/clips/ClipData.h"

#include <wx/bitmap.h>
#include <wx/image.h>

// The PNG of a "PNG" or "image/png" format after the PNG guard; an invalid
// image when the guard or the decoding fails.
wxImage ImageFromPngFormat(const MCFormatData& format, uint64_t pixelLimit);
// A clip's PNG that is larger than `bound` decoded straight to its fit
// there (aspect kept): the memory it takes follows the size shown, not the
// picture's. Invalid when it does not decode.
wxImage FittedImageFromPngFormat(const MCFormatData& format, uint64_t pixelLimit, wxSize bound);

// A CF_DIB or CF_DIBV5 block after the DIB guard, decoded by the BMP
// handler. A 32-bit block with ARGB masks always has an alpha channel: when
// the decoder gives none, every pixel gets alpha 0.
wxImage ImageFromDibFormat(const MCFormatData& format);

// "PNG", "image/png", CF_DIBV5, then CF_DIB: the first that decodes. An
// invalid bitmap for a null clip or when nothing decodes. Logs nothing.
wxBitmap GetBitmapFromClip(const MCContentDataBasePtr& clip);
