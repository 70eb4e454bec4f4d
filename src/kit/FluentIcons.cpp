/*
 * Turns embedded monochrome SVG texts into bitmap bundles of a given colour and size. Get checks
 * its arguments, looks in a shared cache and, on a miss, has RecolouredSvg rewrite the fill before
 * the toolkit parses the text. Cache and lookups take no lock.
 */
#include "kit/FluentIcons.h"

#include "core/theme/UiTheme.h"
#include "kit/FluentIconData.h"
#include "kit/UiThemeSetup.h"

#include <wx/debug.h>

#include <map>
#include <tuple>

namespace {

using CacheKey = std::tuple<int, wxUint32, int, int>; // id, RGBA, width, height

std::map<CacheKey, wxBitmapBundle>& Cache()
{
    static std::map<CacheKey, wxBitmapBundle> cache;
    return cache;
}

constexpr size_t kCacheLimit = 256;

// One byte per channel, red lowest: red 0x10, green 0x20, blue 0x30 and alpha 0xFF give
// 0xFF302010. Colours that differ only in alpha therefore get separate cache entries.
wxUint32 Pack(const wxColour& c)
{
    return wxUint32(c.Red()) | wxUint32(c.Green()) << 8 | wxUint32(c.Blue()) << 16 | wxUint32(c.Alpha()) << 24;
}

} // namespace

wxString LoadSVG(const wxString& name)
{
    for (const auto& icon : fluent_data::kIcons)
        if (name == icon.name)
            return wxString::FromUTF8(icon.svg);
    wxFAIL_MSG("Missing Fluent icon resource");
    return wxString();
}

wxString FluentIconsLicence() { return wxString::FromUTF8(fluent_data::kLicence); }
wxString FluentIconsNotice() { return wxString::FromUTF8(fluent_data::kNotice); }

namespace FluentIcons {

wxString ResourceName(int id)
{
    if (id < 0 || id >= fluent_data::kIconCount)
        return wxString();
    return fluent_data::kIcons[id].name;
}

wxString RecolouredSvg(int id, const wxColour& colour)
{
    if (id < 0 || id >= fluent_data::kIconCount || !colour.IsOk())
        return wxString();
    // By index: a search by name compares with every icon's name, which
    // the start's fifty icons felt.
    wxString text = wxString::FromUTF8(fluent_data::kIcons[id].svg);
    if (text.empty())
        return text;
    // FromCDouble writes a decimal point in every locale, as SVG requires. Pure red with alpha 128
    // gives fill="#FF0000" fill-opacity="0.501961".
    const wxString fill = wxString::Format("fill=\"#%02X%02X%02X\" fill-opacity=\"%s\"", colour.Red(),
                                           colour.Green(), colour.Blue(),
                                           wxString::FromCDouble(colour.Alpha() / 255.0, 6));
    // Replace changes every occurrence and returns how many; zero means the icon would keep its
    // own colour, so it is refused.
    if (text.Replace("fill=\"#212121\"", fill) == 0) {
        wxFAIL_MSG("Unsupported Fluent SVG fill: use a monochrome Regular asset");
        return wxString();
    }
    return text;
}

wxBitmapBundle Get(int id, const wxColour& colour, const wxSize& size)
{
    if (!colour.IsOk() || size.x <= 0 || size.y <= 0) {
        wxFAIL_MSG("Invalid Fluent icon colour or size");
        return wxBitmapBundle();
    }
    if (ResourceName(id).empty()) {
        wxFAIL_MSG("Unknown Fluent icon");
        return wxBitmapBundle();
    }
    auto& cache = Cache();
    const CacheKey key{id, Pack(colour), size.x, size.y};
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    const wxString svg = RecolouredSvg(id, colour);
    if (svg.empty())
        return wxBitmapBundle();
    const wxScopedCharBuffer utf8 = svg.utf8_str();
    wxBitmapBundle bundle = wxBitmapBundle::FromSVG(utf8.data(), size);
    // A bundle that failed to parse is not stored, so the next request tries again.
    if (bundle.IsOk()) {
        // Dropping everything at once keeps the bound without bookkeeping.
        if (cache.size() >= kCacheLimit)
            cache.clear();
        cache.emplace(key, bundle);
    }
    return bundle;
}

// The theme is read on each call and its colour is part of the key, so a theme change needs no
// cache clearing: new colours simply miss.
wxBitmapBundle Get(int id, int size) { return Get(id, ToWx(GetUiTheme().SecondaryText), wxSize(size, size)); }

size_t CacheSize() { return Cache().size(); }
void ClearCache() { Cache().clear(); }

} // namespace FluentIcons
