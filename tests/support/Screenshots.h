#pragma once

// Screenshots of the windows, kept in build/screenshots/, each taken twice:
// once in the light and once in the dark theme ("<name>-light.png",
// "<name>-dark.png"). Tests that take them run with the parameter "dark".

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// build/screenshots/, created on first use.
inline wxString ScreenshotDir()
{
    const wxString dir = wxFileName(KESTRIVON_BINARY).GetPath() + "/../screenshots";
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return dir;
}

inline const char* ThemeName(bool dark) { return dark ? "dark" : "light"; }

// The file of `name`'s light or dark twin.
inline wxString ScreenshotPath(const wxString& name, bool dark)
{
    return ScreenshotDir() + "/" + name + "-" + ThemeName(dark) + ".png";
}

// Writes RGB pixels (three bytes each, rows top down) as
// build/screenshots/<name>.png.
inline ::testing::AssertionResult SaveScreenshot(const wxString& name, const std::vector<std::uint8_t>& rgb,
                                                 int width, int height)
{
    if (rgb.size() != size_t(width) * size_t(height) * 3)
        return ::testing::AssertionFailure() << name << ": " << rgb.size() << " bytes for " << width << "x"
                                             << height;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage img(width, height);
    std::copy(rgb.begin(), rgb.end(), img.GetData());
    const wxString path = ScreenshotDir() + "/" + name + ".png";
    if (!img.SaveFile(path, wxBITMAP_TYPE_PNG))
        return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
}

// How many of the twelve 30-degree hue sectors hold at least `minPixels`
// clearly coloured pixels (saturation and value above 0.3; where the image
// has alpha, fully opaque ones only). Grey, black and white count for none.
inline int HueCount(const wxImage& img, int minPixels = 1)
{
    int sectors[12] = {};
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (img.HasAlpha() && img.GetAlpha(x, y) != 255)
                continue;
            const wxImage::HSVValue hsv =
                wxImage::RGBtoHSV(wxImage::RGBValue(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)));
            if (hsv.saturation > 0.3 && hsv.value > 0.3)
                ++sectors[std::min(11, int(hsv.hue * 12))];
        }
    return int(std::count_if(std::begin(sectors), std::end(sectors), [&](int n) { return n >= minPixels; }));
}

// The two runs of a screenshot test: light, then dark.
inline auto LightAndDark() { return ::testing::Values(false, true); }
inline std::string LightOrDark(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; }

} // namespace testsupport
