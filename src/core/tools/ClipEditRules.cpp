/*
 * Decides how a clip is opened, titled, described and saved in the edit window, without touching
 * any window itself. The callers pass in the clip's data and the current field texts and get back
 * a text, a choice or a yes or no. Title handling spans two calls: AutoTitleAtOpening records the
 * state at opening, and TitleForSave compares against it later. The save rules share one idea of
 * empty, namely nothing left after trimming white space.
 */
#include "core/tools/ClipEditRules.h"

#include "core/util/ByteParsers.h"
#include "core/clips/ClipFormats.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstring>

namespace clipedit {

namespace {

wxString Trimmed(wxString s)
{
    s.Trim(true).Trim(false);
    return s;
}

// Returns the first format with the RTF name and skips null entries; null when there is none.
MCFormatDataPtr RtfFormat(const MCContentDataBase& clip)
{
    for (const MCFormatDataPtr& f : clip.formats)
        if (f && f->name == kFormatRtf)
            return f;
    return nullptr;
}

// The language's short date, as the history list writes its dates
// (UserShortDateFormat); not taken from there, which would bring the
// program's paths and settings into every user of these rules.
wxString ShortDateFormat()
{
    const wxString format = wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT);
    return format.empty() ? wxString("%d.%m.%Y") : format;
}

} // namespace

wxString ClipText(const MCContentDataBase& clip)
{
    return GetClipText(clip);
}

bool HasRtfFormat(const MCContentDataBase& clip)
{
    return RtfFormat(clip) != nullptr;
}

std::string ClipRtf(const MCContentDataBase& clip)
{
    const MCFormatDataPtr f = RtfFormat(clip);
    if (!f || f->GetSize() == 0)
        return {};
    const char* bytes = reinterpret_cast<const char*>(f->GetBytes());
    // The stored bytes may or may not end in a zero. The text stops at the first zero byte, or at
    // the full size if there is none, so nothing past the buffer is read.
    const void* zero = std::memchr(bytes, 0, f->GetSize());
    return std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : f->GetSize());
}

wxString FileListText(const MCContentDataBase& clip)
{
    const MCFormatDataPtr f = clip.GetFormat(CF_HDROP);
    if (!f)
        return {};
    wxString text = _("List of copied files:");
    text += "\n\n";
    for (const wxString& name : ReadableDropFiles(f->GetBytes(), f->GetSize())) {
        // Long paths are cut for display only, and empty names are left out. If no name remains,
        // the heading is still returned.
        const wxString shown = name.Left(kMaxListedPathLength);
        if (!shown.empty())
            text += "\n" + shown;
    }
    return text;
}

Content ContentForType(int type)
{
    switch (type) {
    case ClipTypeText:
    case ClipTypeHtml:
        return Content::Plain;
    case ClipTypeRtf:
        return Content::Rich;
    case ClipTypeImage:
        return Content::Image;
    default:
        return Content::ReadOnly;
    }
}

bool TryRichEditor(int type, const std::string& rtf, bool hasRtfFormat, const wxString& text)
{
    // An RTF format without content still counts when the clip has no text, since there is nothing
    // else to show.
    return type == ClipTypeRtf || !rtf.empty() || (hasRtfFormat && text.empty());
}

bool KeepRichEditor(int type, bool hasRtfFormat, const wxString& text, bool streamedIn,
                    const wxString& richPlainText)
{
    // Usable: the rich text is there, and it either is all there is or it
    // reads in and shows more than white space.
    const bool usable = hasRtfFormat && (text.empty() || (streamedIn && !Trimmed(richPlainText).empty()));
    // A clip of RTF type keeps the rich editor even if its content is not usable; for other types
    // the plain editor takes over.
    return usable || type == ClipTypeRtf;
}

AutoTitle AutoTitleAtOpening(const wxString& description, const wxString& title, const wxString& editorText)
{
    // Whether the title was automatic is not passed in; it is found by making the title again from
    // the description and comparing. A title typed by hand that happens to be equal also counts as
    // automatic.
    MCContentData probe;
    probe.description = description;
    probe.MakeTitle();
    AutoTitle a;
    a.automatic = probe.title == title;
    a.titleAtOpening = title;
    a.textAtOpening = editorText;
    return a;
}

wxString TitleForSave(const AutoTitle& opening, const wxString& titleField, const wxString& newText)
{
    // A new title is made only if the old one was automatic, the user left the field alone and the
    // text did change. Otherwise the field is saved as it stands.
    if (opening.automatic && titleField == opening.titleAtOpening && newText != opening.textAtOpening) {
        MCContentData probe;
        probe.description = newText;
        probe.MakeTitle();
        return probe.title;
    }
    return titleField;
}

bool SaveEnabled(bool hasEditor, const wxString& editorText, const wxString& titleField)
{
    if (Trimmed(titleField).empty())
        return false;
    // Without an editor there is no text to test, so the title alone decides.
    return !hasEditor || !Trimmed(editorText).empty();
}

bool SavePlainEnabled(bool richEditor, const wxString& editorText, const wxString& titleField)
{
    return richEditor && SaveEnabled(true, editorText, titleField);
}

bool SaveTitleEnabled(const wxString& titleField)
{
    return !Trimmed(titleField).empty();
}

wxString LabelsForInfo(const wxString& stored)
{
    // Stored labels are enclosed in commas: ",a,b," becomes ", a, b, " with 8 characters, of which
    // Mid(2, 4) leaves "a, b". A lone comma or ",," gives an empty result.
    if (stored.length() <= 1)
        return {};
    wxString s = stored;
    s.Replace(",", ", ");
    // ", a, b, " loses its first and last two characters.
    if (s.length() <= 4)
        return {};
    return s.Mid(2, s.length() - 4);
}

wxString ShownFormatName(uint32_t id, const wxString& storedName)
{
    struct Known
    {
        uint32_t id;
        const char* name;
        const char* mime;
        const char* word;
    };
    // Rows with a name are matched by that name, ignoring case, because ids of registered formats
    // are not fixed; their 0 is not compared. Rows without a name are matched by id.
    static const Known known[] = {
        {CF_UNICODETEXT, nullptr, "text/plain;charset=utf-8", wxTRANSLATE("Text")},
        {CF_TEXT, nullptr, "text/plain", wxTRANSLATE("Text")},
        {CF_OEMTEXT, nullptr, "text/plain", wxTRANSLATE("Text")},
        {CF_DIB, nullptr, "image/bmp", wxTRANSLATE("Picture")},
        {CF_DIBV5, nullptr, "image/bmp", wxTRANSLATE("Picture")},
        {CF_HDROP, nullptr, "text/uri-list", wxTRANSLATE("File list")},
        {0, kFormatHtml, "text/html", wxTRANSLATE("HTML")},
        {0, kFormatRtf, "text/rtf", wxTRANSLATE("Rich text")},
        {0, kFormatPng, "image/png", wxTRANSLATE("Picture")},
    };
    for (const Known& k : known)
        if (k.name ? storedName.CmpNoCase(k.name) == 0 : id == k.id)
            return wxString::Format("%s (%s)", wxGetTranslation(k.word), k.mime);
    return storedName;
}

wxString InfoText(const MCContentData& clip, const wxString& storedLabels, bool hasEditor)
{
    wxString typeName;
    switch (clip.type) {
    case ClipTypeText: typeName = _("Plain text"); break;
    case ClipTypeRtf: typeName = _("Rich Text (RTF)"); break;
    case ClipTypeHtml: typeName = _("HTML"); break;
    case ClipTypeFiles: typeName = _("List of files"); break;
    case ClipTypeImage: typeName = _("Image"); break;
    default: typeName = _("Unknown data format"); break;
    }
    wxString s = _("Type") + ": " + typeName;
    s += "\n" + _("Application") + ": " + clip.appname;
    s += "\n" + _("Title") + ": " + clip.apptitle;
    s += "\n" + _("URL") + ": " + clip.url;
    const wxString labels = LabelsForInfo(storedLabels);
    if (!labels.empty())
        s += "\n" + _("Labels") + ": " + labels;
    // An invalid date leaves the line in place with nothing after the colon.
    s += "\n" + _("Created") + ": " +
         (clip.created.IsValid() ? clip.created.Format(ShortDateFormat() + " %H:%M:%S") : wxString());
    s += wxString::Format("\nid: %u", unsigned(clip.id));
    s += "\n\n" + _("List of formats") + ":";
    bool flagged = false;
    for (const MCFormatDataPtr& f : clip.formats) {
        if (!f)
            continue;
        // With an editor open, only Unicode text and RTF escape the mark. Without one nothing is
        // marked, and the closing note is left out.
        const bool drop = hasEditor && f->id != CF_UNICODETEXT && f->name != kFormatRtf;
        flagged = flagged || drop;
        s += wxString::Format("\n%s%s: %zu,    %s: %s ", drop ? "* " : "   ", _("Size"), f->GetSize(), _("Format"),
                              ShownFormatName(f->id, f->name));
    }
    if (flagged)
        s += "\n\n !!! (*) - " + _("Data in this format will be lost when saving") + " !!!";
    return s;
}

Size FitImage(Size image, Size free)
{
    if (image.width <= 0 || image.height <= 0)
        return {};
    // An image that already fits is returned unchanged, so small ones are not enlarged.
    if (image.width <= free.width && image.height <= free.height)
        return image;
    if (free.width <= 0 || free.height <= 0)
        return {};
    // The smaller of the two ratios makes both sides fit while keeping the proportions: 4000 x
    // 3000 in 800 x 800 has ratios 0.2 and 0.27, giving 800 x 600. Truncating keeps rounding from
    // pushing a side past the free space.
    const double factor =
        std::min(double(free.height) / image.height, double(free.width) / image.width);
    return {int(image.width * factor), int(image.height * factor)};
}

} // namespace clipedit
