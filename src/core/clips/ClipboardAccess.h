#pragma once

// Every read and write of the desktop clipboard goes through a
// MyClipboardBase: it holds the clipboard open for one operation and closes
// it when it goes out of scope. Opening fails at once while another
// sequence is open: that one waits lower on the same call stack.

#include "core/clips/ClipData.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class MyClipboardBaseFormatFilter;
class wxWindow;

class MyClipboardBase
{
public:
    // The owner window is kept for callers that pass one; the X11 clipboard
    // needs none. With openNow the clipboard is opened at once.
    explicit MyClipboardBase(wxWindow* owner = nullptr, bool openNow = false);
    ~MyClipboardBase();
    MyClipboardBase(const MyClipboardBase&) = delete;
    MyClipboardBase& operator=(const MyClipboardBase&) = delete;

    bool IsOpened() const { return m_opened; }
    // Reads through this filter (null: none) instead of the process-wide
    // current one.
    void UseFormatFilter(MyClipboardBaseFormatFilter* filter)
    {
        m_filter = filter;
        m_ownFilter = true;
    }
    wxWindow* GetOwner() const { return m_owner; }

    // Fails at once, without running the event loop, while a sequence is open.
    bool Open(wxWindow* owner);
    bool Close();
    // Starts a write; the formats set afterwards replace the clipboard.
    bool Empty();
    // Adds one format to the write. Null bytes offer the format empty.
    bool SetClipboardData(uint32_t formatId, const void* bytes, size_t count);
    // Empties the clipboard and writes the clip's formats in list order; with
    // skipMarkers the clip's own marker formats are left out. True only when
    // at least one format was written.
    bool SetClipboardContent(const MCContentDataBase* clip, bool skipMarkers);

    // Byte length of the clipboard's CF_UNICODETEXT; 0 when not offered or
    // not open. A text over the live per-format limit is not read: it reports
    // one byte more than the limit.
    size_t GetUnicodeTextSize();
    // The clipboard's bytes of a format within the live per-format limit, or
    // an empty pointer.
    MCFormatDataPtr GetClipboardFormatData(uint32_t formatId);
    // Fills the clip with the formats the current capture filter accepts;
    // true when at least one was read. The outputs receive the source
    // program, its window title and the page an HTML fragment came from.
    bool GetClipboardContent(MCContentDataBase& clip, wxString* appOut = nullptr,
                             wxString* titleOut = nullptr, wxString* urlOut = nullptr);
    // The formats that reads since the clipboard was opened left out for
    // being over the per-format limit, in the order they were asked for;
    // none after a read that leaves the whole clip out on purpose (a
    // program's opt-out).
    const std::vector<uint32_t>& FormatsOverLimit() const { return m_overLimit; }
    // The size a format over the limit was offered with (a text's UTF-8
    // bytes: what the user copied); 0 when the read did not learn it.
    size_t OfferedSizeOverLimit(uint32_t formatId) const;
    // The last GetClipboardContent left the clip out because its text was
    // over the live text limit.
    bool TextOverLimit() const { return m_textOverLimit; }
    // The size that text was offered with (its UTF-8 bytes: what the user
    // copied); 0 when the read did not learn it.
    size_t TextOverLimitSize() const { return m_textOverLimit ? m_text.offered : 0; }
    // A read of this open sequence was given up: the owner stopped answering.
    bool OwnerStoppedAnswering() const;
    // A read of this open sequence could not go to the owner: another copy
    // took the clipboard first.
    bool ReadOvertaken() const;

private:
    // CF_UNICODETEXT is consulted by the size gate, the capture filter and
    // the read itself: fetch it once per open sequence, never more of it than
    // the largest limit asked for. Null when not offered or larger than
    // maxBytes (then *tooLarge is set).
    // A text of this program's own write is not read at all: its format is
    // shared with the write (TextRead::own).
    const std::vector<uint8_t>* UnicodeTextBytes(size_t maxBytes, bool* tooLarge = nullptr);
    // Byte length of what UnicodeTextBytes found (0: nothing).
    size_t UnicodeTextSize(size_t maxBytes, bool* tooLarge = nullptr);
    MCFormatDataPtr FormatFromBytes(uint32_t formatId, const std::vector<uint8_t>& bytes) const;
    void NoteOverLimit(uint32_t formatId, size_t offered);

    struct TextRead
    {
        bool read = false;
        bool tooLarge = false; // larger than cap
        size_t offered = 0;    // when too large: its size as offered, if known
        size_t cap = 0;
        std::vector<uint8_t> bytes; // empty: not offered
        MCFormatDataPtr own;        // set instead of bytes (this program's write, or placed by the read)
    };

    wxWindow* m_owner = nullptr;
    bool m_opened = false;
    MyClipboardBaseFormatFilter* m_filter = nullptr;
    bool m_ownFilter = false;
    TextRead m_text;
    std::vector<uint32_t> m_overLimit;
    std::map<uint32_t, size_t> m_offeredOverLimit;
    bool m_textOverLimit = false;
};

// The live per-format limit in bytes (the largest format read); 0 when the
// limit reads nothing.
size_t ClipboardFormatLimitBytes();

// Whether the clipboard offers the format. Uses the open clipboard, or opens
// it for the question.
bool ClipboardOffersFormat(uint32_t formatId);

// The clipboard's CF_UNICODETEXT, or an empty text.
wxString GetClipboardText();
// Replaces the clipboard's contents by the text as CF_UNICODETEXT.
bool SetClipboardText(const wxString& text);
