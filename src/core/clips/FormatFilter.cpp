/*
 * Decides what a clipboard read puts into a clip. GetClipboardContent drives it: it opens the
 * clipboard, finds the source program, lets the filter judge that program, applies the text size
 * gate, then walks the offered formats between the filter's Begin and End. Begin hands the filter
 * the clip and the clipboard, so that AcceptFormat can ask for the text size and End can read back
 * one bitmap refused on the way. The exclusion lists work only after Configure has filled them.
 * The helpers turn paths, windows and HTML blocks into the names and addresses stored with a clip.
 */
#include "core/clips/FormatFilter.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipboardAccess.h"
#include "core/options/LiveOptions.h"
#include "core/util/ProgramNames.h"
#include "platform/Clipboard.h"

#include <wx/tokenzr.h>

#include <algorithm>
#include <cstring>

// While null, a read that was given no filter of its own turns away no program and no format.
MyClipboardBaseFormatFilter* g_currentFormatFilter = nullptr;

namespace {

bool IsBitmapFormat(uint32_t id)
{
    return id == CF_BITMAP || id == CF_DIB || id == CF_DIBV5;
}

// CF_LOCALE holds no text but tells how the 8-bit text is to be read, so it is kept or dropped
// together with it.
bool IsAnsiTextFormat(uint32_t id)
{
    return id == CF_TEXT || id == CF_OEMTEXT || id == CF_LOCALE;
}

// The spreadsheet program's rich formats and pictures are never taken.
bool IsSpreadsheet(const wxString& appName)
{
    return appName.Upper().Contains("EXCEL");
}

wxString FromUtf8(const std::string& s)
{
    return wxString::FromUTF8(s.data(), s.size());
}

} // namespace

MyClipboardBaseFormatFilter::~MyClipboardBaseFormatFilter()
{
    // Only the current filter clears the pointer; another one being destroyed must not switch off
    // the filter in use.
    if (g_currentFormatFilter == this)
        g_currentFormatFilter = nullptr;
}

bool MyClipboardBaseFormatFilter::AcceptApplication(const wxString& appName)
{
    return !IsApplicationExcluded(appName);
}

bool MyClipboardBaseFormatFilter::RespectsHistoryOptOut()
{
    return false;
}

bool MyClipboardBaseFormatFilter::NeedsSourceApplication()
{
    return true;
}

void MyClipboardBaseFormatFilter::Begin(MCContentDataBase* clip, MyClipboardBase* clipboard)
{
    // Neither pointer is owned; both objects must outlive the matching End. The flag is reset
    // because one filter serves many reads, and a bitmap refused in an earlier one must not bring
    // a bitmap into this clip.
    m_content = clip;
    m_clipboard = clipboard;
    m_bitmapSkipped = false;
}

void MyClipboardBaseFormatFilter::End(wxString appName)
{
    if (m_oneBitmapOnly && m_bitmapSkipped && !IsSpreadsheet(appName))
        AddBackBitmap();
}

bool MyClipboardBaseFormatFilter::IsFormatExcluded(uint32_t formatId) const
{
    return std::find(m_excludedFormats.begin(), m_excludedFormats.end(), formatId) != m_excludedFormats.end();
}

bool MyClipboardBaseFormatFilter::RefusedByListsOrSpreadsheet(uint32_t formatId, const wxString& appName) const
{
    if (IsFormatExcluded(formatId))
        return true;
    // Only the rich texts are refused here, so the spreadsheet's plain text still gets through.
    // Its pictures are refused by RefuseBitmap and not brought back by End.
    return IsSpreadsheet(appName)
        && (formatId == GetFormatIdFromName(kFormatRtf) || formatId == GetFormatIdFromName(kFormatHtml));
}

bool MyClipboardBaseFormatFilter::RefuseBitmap(uint32_t formatId)
{
    if (!m_oneBitmapOnly || !IsBitmapFormat(formatId))
        return false;
    m_bitmapSkipped = true;
    return true;
}

bool MyClipboardBaseFormatFilter::AcceptFormat(uint32_t formatId, wxString appName)
{
    // The lists come first: an excluded bitmap format returns here without setting
    // m_bitmapSkipped, so it gives End no reason to add a bitmap.
    if (RefusedByListsOrSpreadsheet(formatId, appName))
        return false;
    return !RefuseBitmap(formatId);
}

void MyClipboardBaseFormatFilter::AddBackBitmap()
{
    if (!m_content || !m_clipboard)
        return;
    // The order is the preference. The first format that is not excluded and can be read wins, and
    // a null result, as for one over the size limit, moves on to the next.
    for (uint32_t id : {CF_DIB, CF_DIBV5, CF_BITMAP}) {
        if (IsFormatExcluded(id))
            continue;
        if (auto format = m_clipboard->GetClipboardFormatData(id)) {
            m_content->AddFormat(std::move(format));
            return;
        }
    }
}

bool MyClipboardBaseFormatFilter::IsApplicationExcluded(const wxString& appName) const
{
    // The stars around the name make this a whole-name match: with the list "*foo.exe*bar*",
    // "Foo.exe" is found, but "oo.exe" is not. An empty name looks for "**", which Configure keeps
    // out of the list.
    return m_excludedApps.Contains("*" + appName.Lower() + "*");
}

void MyClipboardBaseFormatFilter::Configure(const wxString& appsText, const wxString& formatsText)
{
    // The leading star gives the first entry a star on both sides like the others: file names
    // "Foo" and "bar" make "*foo*bar*".
    m_excludedApps = "*";
    for (const wxString& entry : SplitProgramList(appsText)) {
        // Entries are matched by the same name the capture reports. A folder
        // alone, or a name that is only an extension, names no program; it
        // would make "**" or ".ext*", and "**" matches the empty name of
        // every program we could not identify.
        const wxString file = ProgramEntryName(entry);
        // The search starts behind the leading dot: ".ext" has no second dot and is dropped, while
        // ".a.b" has one and is kept.
        const bool onlyExtension = file.StartsWith(".") && file.find('.', 1) == wxString::npos;
        if (!file.empty() && !onlyExtension)
            m_excludedApps << file.Lower() << "*";
    }
    m_excludedFormats.clear();
    // In this mode the tokenizer skips empty tokens, so blank lines add no format id.
    for (const wxString& line : wxStringTokenize(formatsText, "\n", wxTOKEN_STRTOK))
        m_excludedFormats.push_back(GetFormatIdFromName(line));
}

bool MyUserFormatFilter::AcceptApplication(const wxString& appName)
{
    // The mere presence of either marker refuses the contents, whatever it holds and whichever
    // program it came from.
    if (m_privacy
        && (ClipboardOffersFormat(GetFormatIdFromName(kFormatViewerIgnore))
            || ClipboardOffersFormat(GetFormatIdFromName(kFormatExcludeFromMonitor))))
        return false;
    return !IsApplicationExcluded(appName);
}

bool MyUserFormatFilter::AcceptFormat(uint32_t formatId, wxString appName)
{
    if (RefusedByListsOrSpreadsheet(formatId, appName))
        return false;
    // A text over the per-format limit reports the limit plus one byte, so it normally passes here
    // and is left out, and noted as too large, by the read itself.
    if (formatId == CF_UNICODETEXT)
        return m_clipboard && m_clipboard->GetUnicodeTextSize() >= 3; // an empty text is 2 bytes
    if (IsAnsiTextFormat(formatId))
        return m_keepAnsi;
    return !RefuseBitmap(formatId);
}

// The exclusion lists are not consulted, and whatever is not text, bitmaps included, is refused
// without setting m_bitmapSkipped.
bool MyPlaintTextFormatFilter::AcceptFormat(uint32_t formatId, wxString)
{
    if (formatId == CF_UNICODETEXT)
        return true;
    return IsAnsiTextFormat(formatId) && m_keepAnsi;
}

void ConfigureCaptureFilters(const CaptureFilterOptions& options, MyUserFormatFilter& user,
                             MyPlaintTextFormatFilter& plainText)
{
    // The plain text filter gets no lists. With its list of programs empty, the check of the
    // started-as name in GetClipboardContent cannot refuse a program for it either.
    user.Configure(options.ProblemApps, options.ProblemFormats);
    user.SetPrivacy(options.DontCatchDataWithCVIF);
    user.SetKeepAnsi(options.optSaveTEXTOEMLOCALE);
    plainText.SetKeepAnsi(options.optSaveTEXTOEMLOCALE);
}

wxString ApplicationNameFromPath(const wxString& path)
{
    wxString trimmed = path;
    // Without this, "/usr/bin/foo/" would give an empty name instead of "foo". The length test
    // keeps a lone "/" and also guards Last() against an empty path.
    while (trimmed.length() > 1 && trimmed.Last() == '/')
        trimmed.RemoveLast();
    return trimmed == "/" ? wxString() : trimmed.AfterLast('/');
}

namespace {

// The program's name and the window's title of a source.
void ApplyWindowSource(const platform::WindowSource& source, wxString& nameOut, wxString* titleOut)
{
    nameOut.clear();
    if (source.process > 0)
        nameOut = ApplicationNameFromPath(ProgramPathFromBytes(platform::ProgramPath(source.process)));
    if (titleOut)
        *titleOut = FromUtf8(source.title);
}

} // namespace

void GetWindowApplication(platform::WindowId window, wxString& nameOut, wxString* titleOut)
{
    nameOut.clear();
    if (titleOut)
        titleOut->clear();
    if (window != 0)
        ApplyWindowSource(platform::SourceOfWindow(window, titleOut != nullptr), nameOut, titleOut);
}

wxString GetSourceUrlFromHtmlFormat(const MCFormatData& format)
{
    const char* data = reinterpret_cast<const char*>(format.GetBytes());
    if (!data)
        return wxString();
    // The text ends at the first null byte or at the end of the block, so a block without a
    // terminator is not read past its size.
    const size_t size = strnlen(data, format.GetSize());
    static constexpr std::string_view kKey = "SourceURL:";
    static constexpr std::string_view kDataText = "data:text/";
    // The key alone is 10 characters long, so nothing shorter can hold it.
    if (size <= 9)
        return wxString();
    const std::string_view text(data, size);
    const size_t key = text.find(kKey);
    if (key == std::string_view::npos)
        return wxString();
    const std::string_view value = text.substr(key + kKey.size());
    if (value.size() >= kDataText.size()
        && wxString::FromUTF8(value.data(), kDataText.size()).IsSameAs(wxString(kDataText.data()), false))
        return wxString();
    // The address counts only when white space ends it: "SourceURL:abc\r\n" gives "abc". With a
    // space right after the colon the end is at 0 and the result is empty.
    const size_t end = value.find_first_of(" \t\r\n\f\v");
    if (end == std::string_view::npos)
        return wxString();
    // HTML Format is UTF-8; an address in another encoding is kept byte for byte.
    wxString url = wxString::FromUTF8(value.data(), end);
    if (url.empty() && end > 0)
        url = wxString::From8BitData(value.data(), end);
    return url;
}

MCContentDataBase::MCContentDataBase(MyClipboardBase& clipboard)
{
    MCContentDataBase::ReadFromClipboard(clipboard);
}

bool MCContentDataBase::ReadFromClipboard(MyClipboardBase& clipboard)
{
    return clipboard.GetClipboardContent(*this);
}

MCContentData::MCContentData(MyClipboardBase& clipboard)
{
    MCContentData::ReadFromClipboard(clipboard);
}

bool MCContentData::ReadFromClipboard(MyClipboardBase& clipboard)
{
    // The metadata changes only with a successful read.
    wxString app, title, source;
    // The outputs can be filled even when the read then fails, for instance on an excluded
    // program, so they go to locals first. The clip's formats, in contrast, are cleared in either
    // case.
    if (!clipboard.GetClipboardContent(*this, &app, &title, &source))
        return false;
    appname = app;
    apptitle = title;
    url = source;
    DetermineType();
    MakeDescription();
    return true;
}

bool MyClipboardBase::GetClipboardContent(MCContentDataBase& clip, wxString* appOut, wxString* titleOut,
                                          wxString* urlOut)
{
    namespace cb = platform::clipboard;
    clip.formats.clear();
    m_textOverLimit = false;
    // m_ownFilter tells a null set on purpose, which means no filter, from no filter set at all,
    // which falls back to the shared one.
    MyClipboardBaseFormatFilter* const filter = m_ownFilter ? m_filter : g_currentFormatFilter;

    // X11 shows the offered formats (and with them the privacy markers the
    // application check looks for) only inside an open sequence, so the
    // clipboard is opened before that check rather than after it.
    if (!m_opened && !Open(m_owner))
        return false;
    wxString appName;
    platform::WindowSource source;
    if (appOut || titleOut || (filter && filter->NeedsSourceApplication())) {
        // Found by the clipboard while it asks the owner for its formats.
        source = cb::ContentsSource();
        wxString title;
        ApplyWindowSource(source, appName, titleOut ? &title : nullptr);
        if (appOut)
            *appOut = appName;
        if (titleOut)
            *titleOut = title;
    }
    if (filter && !filter->AcceptApplication(appName))
        return false;
    if (filter) {
        // A program started through a link (a wrapper's "soffice.bin") is
        // known to its user by the link's name, not by the file it runs.
        const wxString startedAs =
            ApplicationNameFromPath(ProgramPathFromBytes(platform::ProgramStartPath(source.process)));
        // A name equal to appName has already been put to AcceptApplication; only a differing one
        // needs this second look at the list.
        if (!startedAs.empty() && startedAs != appName && filter->IsApplicationExcluded(startedAs))
            return false;
    }

    // A text over the gate is not read past the gate.
    const int64_t textLimitKiB = GetLiveOptions().FilterOutBigTextClips;
    if (textLimitKiB > 0) {
        bool tooLarge = false;
        // The setting is in KiB, so 64 becomes 65536 bytes; the product is made in 64 bits and
        // then capped at the largest 32-bit value.
        const uint64_t limit = std::min<uint64_t>(uint64_t(textLimitKiB) * 1024, 0xFFFFFFFFull);
        // Called for its tooLarge answer; the bytes stay in m_text for the format check and the
        // read that follow. This and the earlier refusals return before Begin, so End is not owed.
        UnicodeTextBytes(size_t(limit), &tooLarge);
        if (tooLarge) {
            m_textOverLimit = true;
            return false;
        }
    }

    if (filter)
        filter->Begin(&clip, this);
    const uint32_t htmlId = GetFormatIdFromName(kFormatHtml);
    const uint32_t optOutId = GetFormatIdFromName(kFormatCanIncludeInHistory);
    for (uint32_t id : cb::EnumFormats()) {
        if (filter && !filter->AcceptFormat(id, appName))
            continue;
        // A clip with such a name, or with more formats, could be stored but
        // never read back (one place is kept for a bitmap added back).
        if (clip.formats.size() + 1 >= kMaxClipFormats)
            break;
        // The limit counts UTF-8 bytes, not characters.
        if (GetFormatNameFromId(id).utf8_str().length() > kMaxFormatNameBytes)
            continue;
        MCFormatDataPtr format = GetClipboardFormatData(id);
        if (!format)
            continue;
        // The address has to be taken before the format is moved into the clip below.
        if (urlOut && id == htmlId)
            *urlOut = GetSourceUrlFromHtmlFormat(*format);
        // Only exactly four zero bytes opt out; another size or value lets the clip through. The
        // marker may come late in the list, so the formats already taken are dropped again.
        if (id == optOutId && filter && filter->RespectsHistoryOptOut() && format->GetSize() == 4
            && std::memcmp(format->GetBytes(), "\0\0\0\0", 4) == 0) {
            clip.formats.clear();
            m_overLimit.clear();
            m_offeredOverLimit.clear();
            return false;
        }
        clip.AddFormat(std::move(format));
    }
    // Must precede the emptiness test: contents with nothing but bitmaps leave the clip empty
    // until End adds one back.
    if (filter)
        filter->End(appName);
    return !clip.IsEmpty();
}
