/*
 * Reads option records from the configuration and gives the clip code one place to ask for them.
 * GetLiveOptions returns the record registered with SetLiveOptions, or built-in defaults while
 * there is none. Only a pointer is kept, so a later Load into the registered record is seen at
 * once by the next reader. No lock guards the pointer or the title length.
 */
#include "core/LiveOptions.h"

#include <wx/config.h>

namespace {

const LiveOptions kDefaults;
const LiveOptions* g_liveOptions = nullptr;

} // namespace

int64_t g_titleLength = 50;

void LiveOptions::Load(const wxConfigBase& config)
{
    // A fresh record supplies the defaults, not the current members, so on a reload a key that has
    // been removed falls back to its default and not to the last value.
    const LiveOptions d;
    AddClipboardViewerIgnoreFormatWhenPasting = config.ReadBool(
        "/Options/AddClipboardViewerIgnoreFormatWhenPasting", d.AddClipboardViewerIgnoreFormatWhenPasting);
    AddClipboardViewerIgnoreFormatWhenCopying = config.ReadBool(
        "/Options/AddClipboardViewerIgnoreFormatWhenCopying", d.AddClipboardViewerIgnoreFormatWhenCopying);
    AddClipboardViewerIgnoreFormatWhenRestoring = config.ReadBool(
        "/Options/AddClipboardViewerIgnoreFormatWhenRestoring", d.AddClipboardViewerIgnoreFormatWhenRestoring);
    FilterOutBigTextClips = config.ReadLongLong("/Options/FilterOutBigTextClips", d.FilterOutBigTextClips);
    optFilterOutBigClips = config.ReadLongLong("/Options/optFilterOutBigClips", d.optFilterOutBigClips);
}

const LiveOptions& GetLiveOptions()
{
    return g_liveOptions ? *g_liveOptions : kDefaults;
}

void SetLiveOptions(const LiveOptions* options)
{
    // The owner must pass nullptr before its record is destroyed.
    g_liveOptions = options;
}

void LoadTitleLength(const wxConfigBase& config)
{
    g_titleLength = config.ReadLongLong("/Options/TitleLength", 70);
}

void CaptureFilterOptions::Load(const wxConfigBase& config)
{
    ProblemApps = config.Read("/Options/Filters/ProblemApps", wxString());
    // The built-in list applies only when the key is missing; a stored empty text stays empty and
    // names no formats.
    ProblemFormats = config.Read("/Options/Filters/ProblemFormats", DefaultProblemFormats());
    DontCatchDataWithCVIF = config.ReadBool("/Options/DontCatchDataWithCVIF", true);
    optSaveTEXTOEMLOCALE = config.ReadBool("/Options/optSaveTEXTOEMLOCALE", false);
}

wxString DefaultProblemFormats()
{
    static const char* const kNames[] = {
        "AsyncFlag", "BIFF", "BIFF12", "BIFF5", "BIFF8", "CF_ENHMETAFILE", "CF_METAFILEPICT", "CF_SYLK",
        "Chromium Source tag Format", "DataObject", "DataObjectAttributes",
        "DataObjectAttributesRequiringElevation", "DropDescription", "Embed Source", "FileName", "FileNameW",
        "GDIMetaFile", "HTML (HyperText Markup Language)", "HyperlinkWordBkmk", "image/jpeg", "image/png",
        "image/tiff", "image/x-bmp", "image/x-bmp", "image/x-ico", "image/x-icon", "image/x-MS-bmp",
        "image/x-win-bitmap", "Link", "Link Source", "Link Source Descriptor", "Native", "Object Descriptor",
        "ObjectLink", "Ole Private Data", "OwnerLink", "Preferred DropEffect", "Shell IDList Array",
        "Shell Object Offsets", "Star Embed Source (XML)", "Star Object Descriptor (XML)",
        "text/_moz_htmlcontext", "text/_moz_htmlinfo", "text/x-moz-url-priv", "UIDisplayed",
        "WebKit Smart Paste Format", "Windows Bitmap"};
    wxString out;
    for (const char* name : kNames)
        out << name << "\n";
    return out;
}
