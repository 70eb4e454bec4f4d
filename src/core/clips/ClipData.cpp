/*
 * Builds and searches clips, which are ordered lists of shared format records, readies them for
 * pasting, and gives them a type, description and title. It also converts between wxString, UTF-8
 * and the little-endian UTF-16 bytes that text records hold. DetermineType stores the type that
 * MakeDescription and DescribeTextAsUtf8 branch on, so it has to run before them; both finish the
 * title through MakeTitle. Searches dereference list entries unchecked, so the list must not hold
 * null pointers.
 */
#include "core/clips/ClipData.h"

#include "core/util/ByteParsers.h"
#include "core/clips/ClipImages.h"
#include "core/options/LiveOptions.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstring>

// Null bytes or a zero size give a record with empty data, but the id and name are set all the
// same.
MCFormatData::MCFormatData(uint32_t formatId, const void* bytes, size_t size)
{
    if (bytes && size > 0)
        data.AppendData(bytes, size);
    SetFormatId(formatId);
}

// Id and name change together here; assigning id alone would leave the old name behind.
void MCFormatData::SetFormatId(uint32_t formatId)
{
    id = formatId;
    name = GetFormatNameFromId(formatId);
}

MCContentDataBase::~MCContentDataBase() = default;

// Null is dropped to keep the list free of null entries. A duplicate id is appended as it is, and
// GetFormat then finds the earlier record.
void MCContentDataBase::AddFormat(MCFormatDataPtr format)
{
    if (format)
        formats.push_back(std::move(format));
}

// The stored bytes include a two-byte zero terminator, so "ab" takes 6 bytes.
void MCContentDataBase::AddTextFormat(const wxString& text, uint32_t formatId)
{
    auto format = std::make_shared<MCFormatData>();
    format->data = Utf16LeFromText(text);
    format->SetFormatId(formatId);
    formats.push_back(std::move(format));
}

// The length comes from strlen: data ends before the first zero byte and the terminator is not
// stored, so "abc" gives 3 bytes. Null gives an empty record.
void MCContentDataBase::AddBytesFormat(const char* text, uint32_t formatId)
{
    formats.push_back(std::make_shared<MCFormatData>(formatId, text, text ? std::strlen(text) : 0));
}

// Takes out the first match only; a second record with the same id stays. False means there was
// none.
bool MCContentDataBase::RemoveFormat(uint32_t formatId)
{
    auto it = std::find_if(formats.begin(), formats.end(),
                           [formatId](const MCFormatDataPtr& f) { return f->id == formatId; });
    if (it == formats.end())
        return false;
    formats.erase(it);
    return true;
}

// The returned pointer shares the record with the clip: it stays valid after RemoveFormat, and
// changes made through it show in the clip.
MCFormatDataPtr MCContentDataBase::GetFormat(uint32_t formatId) const
{
    for (const auto& f : formats)
        if (f->id == formatId)
            return f;
    return nullptr;
}

size_t MCContentDataBase::GetDataSize() const
{
    size_t total = 0;
    for (const auto& f : formats)
        total += f->GetSize();
    return total;
}

namespace {

// Does nothing when a bitmap format is present already. Otherwise the first of the two PNG names
// that decodes within the paste limit supplies the CF_DIB; if neither does, the clip stays
// unchanged.
void AddDibFromPng(MCContentDataBase& clip)
{
    if (clip.HasFormat(CF_DIB) || clip.HasFormat(CF_DIBV5) || clip.HasFormat(CF_BITMAP))
        return;
    for (const char* name : {kFormatPng, kFormatImagePng}) {
        const auto png = clip.GetFormat(GetFormatIdFromName(name));
        if (!png)
            continue;
        const auto image = DecodePngFormat(*png, kPastePixelLimit);
        if (!image)
            continue;
        const std::vector<uint8_t> dib = MakeDib24(*image);
        // Appended at the end, so the PNG stays and the existing formats keep their order.
        clip.AddFormat(std::make_shared<MCFormatData>(CF_DIB, dib.data(), dib.size()));
        return;
    }
}

// A screenshot tool's file list that names only its own temporary file, gone
// by now, would make the target paste nothing instead of the picture.
void DropVanishedTempFileList(MCContentDataBase& clip)
{
    const auto files = clip.GetFormat(CF_HDROP);
    if (!files)
        return;
    const auto dib = clip.GetFormat(CF_DIB);
    const auto dibv5 = clip.GetFormat(CF_DIBV5);
    // Too short a record does not count as a picture: a CF_DIB of 39 bytes or a CF_DIBV5 of 123
    // fails. With no picture to paste instead, the file list is kept.
    const bool hasImage = (dib && dib->GetSize() >= 40) || (dibv5 && dibv5->GetSize() > 123);
    if (!hasImage)
        return;
    const wxString single = GetSingleDroppedFile(files->GetBytes(), files->GetSize());
    if (!single.empty() && IsMissingTempFile(single))
        clip.RemoveFormat(CF_HDROP);
}

// Tests presence only, without decoding. A clip can therefore be typed as an image and still get
// the "Unable to retrieve" description when ImageSize finds nothing readable.
bool HasImage(const MCContentDataBase& clip)
{
    return clip.HasFormat(CF_DIB) || clip.HasFormat(CF_DIBV5)
        || clip.HasFormat(GetFormatIdFromName(kFormatPng))
        || clip.HasFormat(GetFormatIdFromName(kFormatImagePng));
}

// Above this a picture's description does not wait for a full decode
// (2560 x 1440 screenshots are still checked).
constexpr uint64_t kDescribedUncheckedPixels = 4000000;
// Nor above this many bytes of rows or of the file: the decode's time
// follows the bytes, and a 16-bit picture has twice the bytes of an 8-bit
// one of its size.
constexpr uint64_t kDescribedUncheckedBytes = 4 * kDescribedUncheckedPixels;

std::optional<DibSize> ImageSize(const MCContentDataBase& clip)
{
    std::optional<DibSize> size;
    // Only the first of the two that is present gets read; if its size is unusable, the search
    // goes on with the PNG formats, not with the other DIB.
    for (uint32_t id : {CF_DIBV5, CF_DIB}) {
        if (const auto f = clip.GetFormat(id)) {
            size = ReadDibSize(f->GetBytes(), f->GetSize());
            break;
        }
    }
    if (size && size->width >= 1)
        return size;
    for (const char* name : {kFormatPng, kFormatImagePng}) {
        const auto png = clip.GetFormat(GetFormatIdFromName(name));
        if (!png)
            continue;
        const auto header = CheckPngHeader(png->GetBytes(), png->GetSize(), kPicturePixelLimit);
        if (!header)
            continue;
        // A small picture counts only when it decodes. A large one is
        // described from its header: checking that it decodes inflates every
        // row on the capturing (GUI) thread, a quarter second at 8000 x 8000.
        // Its preview and its paste decode it and show nothing if it fails.
        if (uint64_t(header->width) * header->height > kDescribedUncheckedPixels ||
            png->GetSize() > kDescribedUncheckedBytes || PngRowBytes(*header) > kDescribedUncheckedBytes)
            return DibSize{header->width, header->height};
        // Reached only within all three bounds, such as 1920 x 1080 = 2,073,600 pixels with few
        // enough bytes. A PNG that fails to decode here leaves the next name to be tried.
        if (DecodablePngSize(*png, kPicturePixelLimit))
            return DibSize{header->width, header->height};
    }
    return std::nullopt;
}

} // namespace

void MCContentDataBase::PrepareForPaste()
{
    // The DIB has to come first: the next step looks for a picture in CF_DIB and CF_DIBV5 only, so
    // a clip with just a PNG would otherwise keep its vanished file.
    AddDibFromPng(*this);
    DropVanishedTempFileList(*this);
}

MCContentData::MCContentData() = default;

int MCContentData::DetermineType()
{
    const bool image = HasImage(*this);
    const bool html = HasFormat(GetFormatIdFromName(kFormatHtml));
    const bool text = HasFormat(CF_UNICODETEXT);
    // The order of the tests decides for clips with several formats. Image and HTML without text
    // is an image, even beside a file list; with text added it becomes files if there is a list,
    // else HTML.
    if (image && html && !text)
        type = ClipTypeImage;
    else if (HasFormat(CF_HDROP))
        type = ClipTypeFiles;
    else if (html)
        type = ClipTypeHtml;
    else if (HasFormat(GetFormatIdFromName(kFormatRtf)))
        type = ClipTypeRtf;
    else if (text)
        type = ClipTypeText;
    else if (image)
        type = ClipTypeImage;
    else
        type = ClipTypeUnknown;
    return type;
}

void MCContentData::MakeDescription()
{
    switch (type) {
    case ClipTypeUnknown:
        description = wxString::Format(_("Unknown data format: Data copied from %s - %s"), appname, apptitle);
        break;
    case ClipTypeText:
    case ClipTypeRtf:
    case ClipTypeHtml:
        // RTF and HTML are described by the plain text that came with them; their markup is not
        // parsed.
        if (const auto text = GetFormat(CF_UNICODETEXT))
            description = TextFromUtf16Le(text->GetBytes(), text->GetSize());
        else
            description = _("Unable to create a description and title.");
        break;
    case ClipTypeFiles:
        // A damaged list still gives the header and the names that can be
        // read; the other text is for clips without a list at all.
        if (const auto files = GetFormat(CF_HDROP)) {
            description = _("List of copied files:") + "\n\n";
            for (const wxString& name : ReadableDropFiles(files->GetBytes(), files->GetSize()))
                description << "\n" << name;
        } else {
            description = _("List of copied files:") + _(" Can't get information about files:(");
        }
        break;
    case ClipTypeImage:
        if (const auto size = ImageSize(*this)) {
            description = wxString::Format(_("Image %ix%i"), int(size->width), int(size->height));
            if (!appname.empty())
                description << _(" copied from ") << appname;
            if (!apptitle.empty())
                description << " : " << apptitle;
        } else {
            description = _("Image: Unable to retrieve image information.");
        }
        break;
    default:
        description = _("Unsupported data format");
        break;
    }
    MakeTitle();
}

void MCContentData::MakeTitle()
{
    // A zero or negative setting counts as 0, which makes the title of a non-empty description
    // just "...". The dots come on top of the limit: with 5, "clipboard" becomes "clipb...".
    const size_t n = g_titleLength > 0 ? size_t(g_titleLength) : 0;
    title = description.Left(n);
    if (description.length() > n)
        title += "...";
    for (auto it = title.begin(); it != title.end(); ++it) {
        const wxUniChar c = *it;
        if (c == '\t' || c == '\n' || c == '\r')
            *it = ' ';
    }
}

// Hands the full text to the caller as UTF-8 and decodes only a short prefix for the title. On
// false, utf8, title and description are untouched.
bool MCContentData::DescribeTextAsUtf8(std::string& utf8)
{
    if (type != ClipTypeText && type != ClipTypeRtf && type != ClipTypeHtml)
        return false;
    const auto text = GetFormat(CF_UNICODETEXT);
    if (!text)
        return false;
    utf8 = Utf8FromUtf16Le(text->GetBytes(), text->GetSize());
    // Two units for each character the title may take, and one more, tell
    // whether the text goes on past it.
    const size_t n = g_titleLength > 0 ? size_t(g_titleLength) : 0;
    // For n = 100 this reads at most 404 bytes, or 202 units: at least 101 characters even if all
    // are surrogate pairs. A pair cut at the end becomes U+FFFD beyond the title's part.
    description = TextFromUtf16Le(text->GetBytes(), std::min(text->GetSize(), (n + 1) * 4));
    MakeTitle();
    // Description held only the prefix, so it is emptied once MakeTitle has used it.
    description.clear();
    return true;
}

MCContentDataBasePtr MakeTextClip(const wxString& text)
{
    auto clip = std::make_shared<MCContentDataBase>();
    clip->AddTextFormat(text, CF_UNICODETEXT);
    return clip;
}

// Changes the clip in place, so all holders of the pointer see the result. A clip with neither
// text nor a file list ends up empty.
void MakePlainTextClip(const MCContentDataBasePtr& clip)
{
    if (!clip)
        return;
    const auto files = clip->GetFormat(CF_HDROP);
    if (files && !clip->HasFormat(CF_UNICODETEXT)) {
        wxString text;
        // Line breaks go between names only: "a" and "b" give "a\r\nb".
        for (const wxString& name : ReadableDropFiles(files->GetBytes(), files->GetSize())) {
            if (!text.empty())
                text << "\r\n";
            text << name;
        }
        clip->formats.clear();
        clip->AddTextFormat(text, CF_UNICODETEXT);
        return;
    }
    std::erase_if(clip->formats, [](const MCFormatDataPtr& f) { return f->id != CF_UNICODETEXT; });
}

wxString TraceMCContentDataBase(const MCContentDataBasePtr& clip)
{
    if (!clip || clip->IsEmpty())
        return "TraceMCContentDataBase: data is empty";
    wxString out = wxString::Format("There are %zu formats in current clip, summary data size is %zu",
                                    clip->formats.size(), clip->GetDataSize());
    for (const auto& f : clip->formats)
        out << wxString::Format("\n size: %zu, format: %u, name: %s ", f->GetSize(), f->id, f->name);
    return out;
}

namespace {
// Calls put once per code point, up to the first zero unit or the end. Null gives no calls, and an
// odd last byte is ignored.
template <typename Put>
void DecodeUtf16Le(const void* bytes, size_t size, Put put)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p)
        return;
    const size_t units = size / 2;
    // Joining single bytes works at any alignment and on any host byte order.
    auto unit = [p](size_t i) { return char32_t(p[2 * i] | p[2 * i + 1] << 8); };
    for (size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c == 0)
            break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of i skips the low half.
                put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only unpaired surrogates get here. The unit after a lone high one is not consumed and is
        // decoded in its own right.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        put(c);
    }
}
} // namespace

wxString TextFromUtf16Le(const void* bytes, size_t size)
{
    wxString out;
    DecodeUtf16Le(bytes, size, [&out](char32_t c) { out += wxUniChar(c); });
    return out;
}

std::string Utf8FromUtf16Le(const void* bytes, size_t size)
{
    std::string out;
    // Most texts are mostly ASCII, a byte a unit. Reserving for the worst
    // case (three bytes a unit) and shrinking after held the text twice.
    out.reserve(size / 2);
    DecodeUtf16Le(bytes, size, [&out](char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC. Surrogates never reach this branch, as the decoder has
            // replaced them.
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    });
    return out;
}

// Writes without a bounds check or terminator: the caller provides 2 bytes per character, 4 above
// U+FFFF. Returns the position after the last byte written.
uint8_t* PutUtf16Le(const wxString& text, uint8_t* out)
{
    for (wxUniChar ch : text) {
        const uint32_t c = ch.GetValue();
        if (c >= 0x10000) {
            // The reverse of the decoder's step: 0x1F600 leaves 0xF600, whose upper bits give D83D
            // and lower ten bits DE00.
            const uint32_t high = 0xD800 + ((c - 0x10000) >> 10), low = 0xDC00 + ((c - 0x10000) & 0x3FF);
            *out++ = uint8_t(high);
            *out++ = uint8_t(high >> 8);
            *out++ = uint8_t(low);
            *out++ = uint8_t(low >> 8);
        } else {
            *out++ = uint8_t(c);
            *out++ = uint8_t(c >> 8);
        }
    }
    return out;
}

wxMemoryBuffer Utf16LeFromText(const wxString& text)
{
    // Sized exactly: a text clip may be kept for long.
    size_t units = text.length() + 1;
    // This count must cover what PutUtf16Le writes. Where wxString holds whole code points, "a"
    // and U+1F600 need 2 + 1 + 1 = 4 units, or 8 bytes, terminator included.
    for (wxUniChar ch : text)
        units += ch.GetValue() >= 0x10000;
    wxMemoryBuffer buf(units * 2);
    auto* start = static_cast<uint8_t*>(buf.GetWriteBuf(units * 2));
    uint8_t* out = PutUtf16Le(text, start);
    *out++ = 0;
    *out++ = 0;
    // Records the length; GetWriteBuf alone leaves the buffer counted as empty.
    buf.UngetWriteBuf(size_t(out - start));
    return buf;
}

// A clip without CF_UNICODETEXT gives an empty string, just as an empty text does.
wxString GetClipText(const MCContentDataBase& clip)
{
    const auto f = clip.GetFormat(CF_UNICODETEXT);
    return f ? TextFromUtf16Le(f->GetBytes(), f->GetSize()) : wxString();
}
