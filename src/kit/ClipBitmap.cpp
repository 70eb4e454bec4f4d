/*
 * Turns the PNG and DIB formats of a clip into toolkit images. Failure is reported as an invalid
 * image, which lets GetBitmapFromClip go on to the next format. PNG pixels arrive as RGBA and are
 * split into planes by ImageFromRgba, whether decoded whole or shrunk; a DIB is wrapped as a BMP
 * file for the toolkit's handler.
 */
#include "kit/ClipBitmap.h"

#include "core/clips/ClipImages.h"
#include "core/clips/ShrunkPng.h"
#include "core/history/PreviewLayout.h"

#include <wx/imagbmp.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstring>

namespace {

// wxImage keeps colour and alpha in separate planes: pixel 2 has its colour in source bytes 8 to
// 10, which go to rgb 6 to 8, and its alpha in byte 11, which goes to alpha 2.
wxImage ImageFromRgba(const std::optional<RgbaImage>& decoded)
{
    if (!decoded)
        return wxImage();
    const size_t pixels = size_t(decoded->width) * decoded->height;
    wxImage image(int(decoded->width), int(decoded->height), false);
    unsigned char* rgb = image.GetData();
    const uint8_t* src = decoded->pixels.data();
    for (size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = src[4 * i];
        rgb[3 * i + 1] = src[4 * i + 1];
        rgb[3 * i + 2] = src[4 * i + 2];
    }
    if (decoded->hasAlpha) {
        image.InitAlpha();
        unsigned char* alpha = image.GetAlpha();
        for (size_t i = 0; i < pixels; ++i)
            alpha[i] = src[4 * i + 3];
    }
    return image;
}

} // namespace

wxImage ImageFromPngFormat(const MCFormatData& format, uint64_t pixelLimit)
{
    return ImageFromRgba(DecodePngFormat(format, pixelLimit));
}

wxImage FittedImageFromPngFormat(const MCFormatData& format, uint64_t pixelLimit, wxSize bound)
{
    // The size is needed before decoding, to choose between the whole and the shrunk decode.
    const auto header = CheckPngHeader(format.GetBytes(), format.GetSize(), pixelLimit);
    if (!header)
        return wxImage();
    const PreviewSize fit = FitImageSize(int(header->width), int(header->height), std::max(1, bound.x),
                                         std::max(1, bound.y));
    // A picture of 4000 by 2000 in a bound of 400 by 400 has a fit of 400 by 200 and is decoded
    // shrunk; one of 300 by 200 fits and is decoded whole.
    const bool fits = uint32_t(fit.width) >= header->width && uint32_t(fit.height) >= header->height;
    if (fit.width < 1 || fit.height < 1 || fits)
        return ImageFromPngFormat(format, pixelLimit);
    return ImageFromRgba(DecodePngShrunk(format, pixelLimit, uint32_t(fit.width), uint32_t(fit.height)));
}

wxImage ImageFromDibFormat(const MCFormatData& format)
{
    const auto header = CheckDibHeader(format.GetBytes(), format.GetSize());
    if (!header)
        return wxImage();
    // A DIB lacks the file header the BMP handler expects, so a file is built in memory. The
    // stream reads from this buffer, which must outlive it.
    const std::vector<uint8_t> file = MakeBmpFileFromDib(format.GetBytes(), format.GetSize(), *header);
    wxMemoryInputStream stream(file.data(), file.size());
    wxImage image;
    wxBMPHandler handler;
    if (!handler.LoadFile(&image, stream, false) || !image.IsOk())
        return wxImage();
    // The BMP handler of this toolkit version drops the alpha of 32-bit
    // bit-field bitmaps; it is taken from the pixels instead, so that an
    // ARGB picture is neither opaque nor wholly transparent by mistake.
    if (header->argbMasks && !image.HasAlpha()) {
        const std::vector<uint8_t> alpha = ExtractDibAlpha(format.GetBytes(), format.GetSize(), *header);
        const size_t pixels = size_t(image.GetWidth()) * image.GetHeight();
        image.InitAlpha();
        // Copied only when there is exactly one alpha byte per pixel, so the copy cannot run past
        // either buffer.
        if (alpha.size() == pixels)
            std::memcpy(image.GetAlpha(), alpha.data(), pixels);
        else
            std::memset(image.GetAlpha(), 0, pixels);
    }
    return image;
}

wxBitmap GetBitmapFromClip(const MCContentDataBasePtr& clip)
{
    if (!clip)
        return wxBitmap();
    // Keeps the toolkit's messages about undecodable formats quiet until the function returns.
    wxLogNull quiet;
    for (const char* name : {kFormatPng, kFormatImagePng}) {
        if (const auto format = clip->GetFormat(GetFormatIdFromName(name))) {
            const wxImage image = ImageFromPngFormat(*format, kPicturePixelLimit);
            if (image.IsOk())
                return wxBitmap(image);
        }
    }
    for (uint32_t id : {CF_DIBV5, CF_DIB}) {
        if (const auto format = clip->GetFormat(id)) {
            const wxImage image = ImageFromDibFormat(*format);
            if (image.IsOk())
                return wxBitmap(image);
        }
    }
    return wxBitmap();
}
