/*
 * Translates between clipboard format ids and names in both directions. The standard formats come
 * from a fixed table, which is searched first; other formats go to the platform's registry of
 * named formats. The three functions walk the table until the row with id 0, so that row must stay
 * last and no real entry may use 0.
 */
#include "core/ClipFormats.h"

#include "platform/Clipboard.h"

const StandardClipboardFormat StandardClipboardFormats[] = {
    {CF_TEXT, "CF_TEXT"},
    {CF_BITMAP, "CF_BITMAP"},
    {CF_METAFILEPICT, "CF_METAFILEPICT"},
    {CF_SYLK, "CF_SYLK"},
    {CF_DIF, "CF_DIF"},
    {CF_TIFF, "CF_TIFF"},
    {CF_OEMTEXT, "CF_OEMTEXT"},
    {CF_DIB, "CF_DIB"},
    {CF_PALETTE, "CF_PALETTE"},
    {CF_PENDATA, "CF_PENDATA"},
    {CF_RIFF, "CF_RIFF"},
    {CF_WAVE, "CF_WAVE"},
    {CF_UNICODETEXT, "CF_UNICODETEXT"},
    {CF_ENHMETAFILE, "CF_ENHMETAFILE"},
    {CF_HDROP, "CF_HDROP"},
    {CF_LOCALE, "CF_LOCALE"},
    {CF_DIBV5, "CF_DIBV5"},
    {CF_OWNERDISPLAY, "CF_OWNERDISPLAY"},
    {CF_DSPTEXT, "CF_DSPTEXT"},
    {CF_DSPBITMAP, "CF_DSPBITMAP"},
    {CF_DSPMETAFILEPICT, "CF_DSPMETAFILEPICT"},
    {CF_DSPENHMETAFILE, "CF_DSPENHMETAFILE"},
    {0, ""},
};

// The comparison is case-sensitive, so "cf_text" misses the table and is registered as a format of
// its own. A name that cannot be converted to UTF-8 gives 0.
uint32_t GetFormatIdFromName(const wxString& name)
{
    for (const StandardClipboardFormat* row = StandardClipboardFormats; row->id != 0; ++row)
        if (name == row->name)
            return row->id;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    if (!utf8.data())
        return 0;
    return platform::clipboard::RegisterFormat(std::string_view(utf8.data(), utf8.length()));
}

wxString GetFormatNameFromId(uint32_t id)
{
    for (const StandardClipboardFormat* row = StandardClipboardFormats; row->id != 0; ++row)
        if (row->id == id)
            return row->name;
    const std::string registered = platform::clipboard::RegisteredFormatName(id);
    // The placeholder is not reversible: given to GetFormatIdFromName it would be registered as a
    // new name.
    if (registered.empty())
        return "Unknown_Format_Name";
    return wxString::FromUTF8(registered.data(), registered.size());
}

wxArrayString GetStandardFormatNames()
{
    wxArrayString names;
    for (const StandardClipboardFormat* row = StandardClipboardFormats; row->id != 0; ++row)
        names.Add(row->name);
    return names;
}
