#pragma once

// The clip model: a clip is the ordered list of the clipboard formats one
// clipboard content consisted of, each kept as its raw bytes under its name,
// plus the metadata of a history row.

#include "core/clips/ClipFormats.h"

#include <wx/buffer.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MyClipboardBase;

// One clipboard format of a clip. Shared between clips; never changed once a
// clip holding it has been handed to another user.
class MCFormatData
{
public:
    MCFormatData() = default;
    // Copies `size` bytes (none when `bytes` is null); the name comes from
    // GetFormatNameFromId.
    MCFormatData(uint32_t formatId, const void* bytes, size_t size);

    // Sets the id and the name that GetFormatNameFromId gives for it.
    void SetFormatId(uint32_t formatId);

    size_t GetSize() const { return data.GetDataLen(); }
    const uint8_t* GetBytes() const { return static_cast<const uint8_t*>(data.GetData()); }

    // The bytes exactly as the clipboard gave them. Starts with room for one
    // byte rather than the toolkit's default 1 KiB (a clip may carry
    // thousands of empty formats), but never without storage: the toolkit
    // copies into it even when appending nothing.
    wxMemoryBuffer data{size_t(1)};
    wxString name;       // standard name ("CF_UNICODETEXT") or registered name
    uint32_t id = 0;     // valid for this run only; stored clips carry the name
};

using MCFormatDataPtr = std::shared_ptr<MCFormatData>;
using MCFormatList = std::vector<MCFormatDataPtr>;

// Stored in log.type and in snippet items.
enum ClipType : int
{
    ClipTypeUnknown = 0,
    ClipTypeText = 1,  // CF_UNICODETEXT
    ClipTypeRtf = 2,   // "Rich Text Format"
    ClipTypeHtml = 3,  // "HTML Format"
    ClipTypeFiles = 4, // CF_HDROP
    ClipTypeImage = 5, // CF_DIB, CF_DIBV5, "PNG" or "image/png"
};

// A clip as a list of formats.
class MCContentDataBase
{
public:
    MCContentDataBase() = default;
    // Reads the accepted formats of the clipboard through the current capture
    // filter, without source application, window title or URL.
    explicit MCContentDataBase(MyClipboardBase& clipboard);
    virtual ~MCContentDataBase();

    MCContentDataBase(const MCContentDataBase&) = default;
    MCContentDataBase& operator=(const MCContentDataBase&) = default;
    MCContentDataBase(MCContentDataBase&&) = default;
    MCContentDataBase& operator=(MCContentDataBase&&) = default;

    // Replaces the list by the accepted formats of the clipboard.
    virtual bool ReadFromClipboard(MyClipboardBase& clipboard);
    // Puts the clip on the open clipboard, with excludeFromHistory followed by
    // the marker formats, and closes the clipboard: on X11 the clipboard
    // changes hands only then. True only when at least one format was written
    // and this program took the clipboard over.
    virtual bool WriteToClipboard(MyClipboardBase& clipboard, bool excludeFromHistory);

    bool IsEmpty() const { return formats.empty(); }
    void AddFormat(MCFormatDataPtr format);
    // The text as UTF-16LE code units plus one NUL unit.
    void AddTextFormat(const wxString& text, uint32_t formatId = CF_UNICODETEXT);
    // The bytes up to, not including, the terminating NUL.
    void AddBytesFormat(const char* text, uint32_t formatId);
    // Lookups use the first format with the id.
    bool RemoveFormat(uint32_t formatId);
    MCFormatDataPtr GetFormat(uint32_t formatId) const;
    bool HasFormat(uint32_t formatId) const { return GetFormat(formatId) != nullptr; }
    // Sum of the formats' byte lengths.
    size_t GetDataSize() const;

    // Adjusts a stored clip that is about to be written to the clipboard: adds
    // a 24-bit CF_DIB for a PNG-only picture and drops a file list that names
    // only a vanished temporary file beside a picture.
    void PrepareForPaste();

    // In clipboard enumeration order; formats added later go to the end.
    MCFormatList formats;
};

// A clip with the metadata of a history row (fields named after the log
// columns they are stored in).
class MCContentData : public MCContentDataBase
{
public:
    MCContentData();
    // Reads the clipboard with source application, window title and URL, then
    // sets type, description and title. A failed read leaves an empty clip.
    explicit MCContentData(MyClipboardBase& clipboard);
    // Decodes a clip blob; defined beside DeserializeClip (ClipBlob.cpp).
    MCContentData(const wxMemoryBuffer& blob, bool compressed);

    bool ReadFromClipboard(MyClipboardBase& clipboard) override;

    // Sets and returns `type` (a ClipType).
    int DetermineType();
    // Sets `description` from the formats and `type`, then MakeTitle().
    void MakeDescription();
    // Sets `title` from `description` (g_titleLength characters, "..." when
    // cut; tabs and line breaks become blanks).
    void MakeTitle();
    // For a text clip (text, RTF or HTML type with CF_UNICODETEXT): the
    // description MakeDescription() would make, as UTF-8, and the title
    // from its start. `description` stays empty: as a wide string it takes
    // four bytes a character. False, and nothing set, for any other clip.
    bool DescribeTextAsUtf8(std::string& utf8);

    int32_t id = 0;
    wxString title;
    wxString appname;
    wxString apptitle;
    wxString url;
    wxString description;
    int32_t type = ClipTypeUnknown;
    wxDateTime created; // invalid until set
    int64_t datasize = 0;
    wxMemoryBuffer data; // the compressed blob, kept only when asked for
};

using MCContentDataBasePtr = std::shared_ptr<MCContentDataBase>;
using MCContentDataPtr = std::shared_ptr<MCContentData>;

// A new clip holding one CF_UNICODETEXT format.
MCContentDataBasePtr MakeTextClip(const wxString& text);

// Reduces the clip in place to plain text: a file list becomes its paths
// joined by CR LF, otherwise everything but CF_UNICODETEXT is removed.
void MakePlainTextClip(const MCContentDataBasePtr& clip);

// A diagnostic listing of the clip's formats.
wxString TraceMCContentDataBase(const MCContentDataBasePtr& clip);

// UTF-16LE helpers for CF_UNICODETEXT. Decoding stops at the first NUL unit
// or the end of the data, ignores a trailing odd byte and turns unpaired
// surrogates into U+FFFD.
wxString TextFromUtf16Le(const void* bytes, size_t size);
// The same text as UTF-8.
std::string Utf8FromUtf16Le(const void* bytes, size_t size);
// Code units plus a terminating NUL unit.
wxMemoryBuffer Utf16LeFromText(const wxString& text);
// The UTF-16LE units of `text` without a terminator, written at `out`, which
// has room for 4 bytes a character (2 for one below U+10000); returns the end.
uint8_t* PutUtf16Le(const wxString& text, uint8_t* out);
// The CF_UNICODETEXT of the clip, or an empty text.
wxString GetClipText(const MCContentDataBase& clip);
