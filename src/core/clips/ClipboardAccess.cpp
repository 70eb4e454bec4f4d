#include "core/clips/ClipboardAccess.h"

#include "core/options/LiveOptions.h"
#include "platform/Clipboard.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>

namespace cb = platform::clipboard;

namespace {

// Misuse is a programming error; it is logged at debug level only, so that a
// background program never stops on an assertion dialog.
void ReportMisuse(const wxString& condition, const wxString& text)
{
    wxLogDebug("Assertion \"%s\" failed: %s", condition, text);
}

// One attempt. Every sequence is opened and closed within one call on the GUI
// thread, so one still open is lower on this very call stack (a read waiting
// for its owner runs a nested loop): it cannot end before this caller
// returns, and retrying would only stall the GUI and re-enter it.
bool OpenOnce()
{
    return cb::Open();
}

const char* const kMarkerFormats[] = {kFormatViewerIgnore, kFormatExcludeFromMonitor, kFormatCanIncludeInHistory,
                                      kFormatCanUploadToCloud};

// The text format last handed to the clipboard without a copy: a read of
// that very write can take it back as it is.
std::weak_ptr<MCFormatData> g_sharedText;

// The format written by this program when the open clipboard still holds it
// and it reads back unchanged; null otherwise.
MCFormatDataPtr OwnSharedText()
{
    MCFormatDataPtr written = g_sharedText.lock();
    if (!written)
        return nullptr;
    std::shared_ptr<const void> owner;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (!cb::GetOwnSharedText(owner, bytes, count) || owner.get() != static_cast<const void*>(written.get()) ||
        written->id != CF_UNICODETEXT || written->name != GetFormatNameFromId(CF_UNICODETEXT) ||
        bytes != written->GetBytes() || count != written->GetSize())
        return nullptr;
    return written;
}


// The clipboard's thread writes the bytes straight into the format's own
// buffer: a clip of tens of megabytes is neither converted nor copied here.
// Null unless the read gave at least one byte within `limit`.
MCFormatDataPtr ReadPlaced(uint32_t formatId, size_t limit, cb::ReadResult& read, size_t* offered = nullptr)
{
    auto format = std::make_shared<MCFormatData>(formatId, nullptr, 0);
    size_t size = 0;
    read = cb::GetDataPlaced(
        formatId, limit,
        [format](size_t n) {
            auto* bytes = static_cast<uint8_t*>(format->data.GetWriteBuf(std::max<size_t>(n, 1)));
            return bytes ? std::shared_ptr<uint8_t>(format, bytes) : nullptr;
        },
        size);
    if (read == cb::ReadResult::TooLarge && offered)
        *offered = size;
    if (read != cb::ReadResult::Ok || size < 1 || size > limit)
        return nullptr;
    format->data.UngetWriteBuf(size);
    return format;
}

} // namespace

MyClipboardBase::MyClipboardBase(wxWindow* owner, bool openNow)
    : m_owner(owner)
{
    if (openNow)
        m_opened = OpenOnce();
}

bool MyClipboardBase::OwnerStoppedAnswering() const
{
    return m_opened && cb::OwnerStoppedAnswering();
}

bool MyClipboardBase::ReadOvertaken() const
{
    return m_opened && cb::ReadOvertaken();
}

void MyClipboardBase::NoteOverLimit(uint32_t formatId, size_t offered)
{
    if (std::find(m_overLimit.begin(), m_overLimit.end(), formatId) == m_overLimit.end())
        m_overLimit.push_back(formatId);
    if (offered > 0)
        m_offeredOverLimit[formatId] = offered;
}

size_t MyClipboardBase::OfferedSizeOverLimit(uint32_t formatId) const
{
    const auto it = m_offeredOverLimit.find(formatId);
    return it == m_offeredOverLimit.end() ? 0 : it->second;
}

MyClipboardBase::~MyClipboardBase()
{
    if (m_opened)
        Close();
}

bool MyClipboardBase::Open(wxWindow* owner)
{
    if (m_opened) {
        ReportMisuse("!IsOpened()", "clipboard already opened");
        return true;
    }
    m_owner = owner;
    m_text = {};
    m_overLimit.clear();
    m_offeredOverLimit.clear();
    m_textOverLimit = false;
    m_opened = OpenOnce();
    return m_opened;
}

bool MyClipboardBase::Close()
{
    if (!m_opened) {
        ReportMisuse("IsOpened()", "clipboard is not opened");
        return false;
    }
    m_text = {};
    const bool ok = cb::Close();
    // A failed hand-over of a write still ends the sequence in the platform
    // layer; the flag follows it so that the destructor does not close twice.
    m_opened = cb::IsOpen();
    if (!ok)
        wxLogSysError(_("Failed to close the clipboard."));
    return ok;
}

bool MyClipboardBase::Empty()
{
    if (!m_opened) {
        ReportMisuse("IsOpened()", "clipboard must be open");
        return false;
    }
    m_text = {};
    if (!cb::Empty()) {
        wxLogSysError(_("Failed to empty the clipboard."));
        return false;
    }
    return true;
}

bool MyClipboardBase::SetClipboardData(uint32_t formatId, const void* bytes, size_t count)
{
    if (!m_opened) {
        ReportMisuse("IsOpened()", "Clipboard must be open");
        return false;
    }
    // X11 has no delayed rendering: an announced format is offered empty.
    if (!bytes)
        count = 0;
    if (!cb::SetData(formatId, bytes, count)) {
        ReportMisuse("SetClipboardData",
                     wxString::Format("Failed to set clipboard data for %u - %s, error - %lu", formatId,
                                      GetFormatNameFromId(formatId), 0ul));
        return false;
    }
    return true;
}

bool MyClipboardBase::SetClipboardContent(const MCContentDataBase* clip, bool skipMarkers)
{
    if (!m_opened) {
        ReportMisuse("IsOpened()", "Clipboard must be open");
        return false;
    }
    if (!clip) {
        ReportMisuse("cbData", "Clipboard Content Data is empty");
        return false;
    }
    Empty();
    std::vector<uint32_t> markers;
    if (skipMarkers)
        for (const char* name : kMarkerFormats)
            markers.push_back(GetFormatIdFromName(name));
    size_t written = 0;
    for (const auto& format : clip->formats) {
        if (skipMarkers && std::find(markers.begin(), markers.end(), format->id) != markers.end())
            continue;
        // A format's bytes never change once it is shared: a text of many
        // megabytes goes to the clipboard without a copy.
        if (format->id == CF_UNICODETEXT && format->GetSize()) {
            if (cb::SetSharedData(format->id, format, format->GetBytes(), format->GetSize())) {
                ++written;
                g_sharedText = format;
            }
            continue;
        }
        if (SetClipboardData(format->id, format->GetSize() ? format->GetBytes() : nullptr, format->GetSize()))
            ++written;
    }
    return written > 0;
}

bool ClipboardOffersFormat(uint32_t formatId)
{
    if (cb::IsOpen())
        return cb::IsFormatAvailable(formatId);
    MyClipboardBase clipboard(nullptr, true);
    return clipboard.IsOpened() && cb::IsFormatAvailable(formatId);
}

size_t ClipboardFormatLimitBytes()
{
    const int64_t limitMiB = GetLiveOptions().optFilterOutBigClips;
    if (limitMiB <= 0)
        return 0;
    // A block is at most 0xFFFFFFFF bytes long.
    return limitMiB >= 4096 ? size_t(0xFFFFFFFFu) : size_t(limitMiB) * 1048576u;
}

size_t MyClipboardBase::GetUnicodeTextSize()
{
    bool tooLarge = false;
    const size_t limit = ClipboardFormatLimitBytes();
    const size_t size = UnicodeTextSize(limit, &tooLarge);
    return tooLarge ? limit + 1 : size;
}

size_t MyClipboardBase::UnicodeTextSize(size_t maxBytes, bool* tooLarge)
{
    bool over = false;
    const auto* text = UnicodeTextBytes(maxBytes, &over);
    if (tooLarge)
        *tooLarge = over;
    if (over)
        return 0;
    return m_text.own ? m_text.own->GetSize() : text ? text->size() : 0;
}

const std::vector<uint8_t>* MyClipboardBase::UnicodeTextBytes(size_t maxBytes, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (!m_opened)
        return nullptr;
    if (!m_text.read || (m_text.tooLarge && maxBytes > m_text.cap)) {
        m_text = {};
        m_text.read = true;
        m_text.cap = maxBytes;
        if (MCFormatDataPtr own = OwnSharedText())
            m_text.own = std::move(own);
        else if (cb::IsFormatAvailable(CF_UNICODETEXT)) {
            cb::ReadResult r = cb::ReadResult::Ok;
            MCFormatDataPtr text = ReadPlaced(CF_UNICODETEXT, maxBytes, r, &m_text.offered);
            m_text.tooLarge = r == cb::ReadResult::TooLarge;
            if (text)
                m_text.own = std::move(text);
        }
    }
    const size_t size = m_text.own ? m_text.own->GetSize() : m_text.bytes.size();
    if (m_text.tooLarge || size > maxBytes) {
        if (tooLarge)
            *tooLarge = true;
        return nullptr;
    }
    return m_text.bytes.empty() ? nullptr : &m_text.bytes;
}

MCFormatDataPtr MyClipboardBase::FormatFromBytes(uint32_t formatId, const std::vector<uint8_t>& bytes) const
{
    const uint64_t size = bytes.size();
    if (size < 1 || size > ClipboardFormatLimitBytes())
        return nullptr;
    return std::make_shared<MCFormatData>(formatId, bytes.data(), bytes.size());
}

MCFormatDataPtr MyClipboardBase::GetClipboardFormatData(uint32_t formatId)
{
    if (!m_opened) {
        ReportMisuse("IsOpened()", "Clipboard must be open");
        return nullptr;
    }
    const size_t limit = ClipboardFormatLimitBytes();
    if (limit == 0)
        return nullptr;
    if (formatId == CF_UNICODETEXT) {
        bool tooLarge = false;
        const auto* text = UnicodeTextBytes(limit, &tooLarge);
        if (tooLarge)
            NoteOverLimit(formatId, m_text.offered);
        if (m_text.own && UnicodeTextSize(limit))
            return m_text.own;
        return text ? FormatFromBytes(formatId, *text) : nullptr;
    }
    cb::ReadResult read = cb::ReadResult::Ok;
    size_t offered = 0;
    MCFormatDataPtr format = ReadPlaced(formatId, limit, read, &offered);
    if (read == cb::ReadResult::TooLarge)
        NoteOverLimit(formatId, offered);
    return format;
}

bool MCContentDataBase::WriteToClipboard(MyClipboardBase& clipboard, bool excludeFromHistory)
{
    const bool result = clipboard.SetClipboardContent(this, excludeFromHistory);
    if (excludeFromHistory) {
        static const uint8_t kZero[4] = {0, 0, 0, 0};
        for (const char* name : kMarkerFormats)
            clipboard.SetClipboardData(GetFormatIdFromName(name), kZero, sizeof kZero);
    }
    // The write happens at the close; a failed take-over is a failed write.
    const bool closed = clipboard.IsOpened() && clipboard.Close();
    return result && closed;
}

wxString GetClipboardText()
{
    MyClipboardBase clipboard(nullptr, true);
    if (!clipboard.IsOpened())
        return wxString();
    const auto text = clipboard.GetClipboardFormatData(CF_UNICODETEXT);
    return text ? TextFromUtf16Le(text->GetBytes(), text->GetSize()) : wxString();
}

bool SetClipboardText(const wxString& text)
{
    MyClipboardBase clipboard(nullptr, true);
    if (!clipboard.IsOpened())
        return false;
    clipboard.Empty();
    const wxMemoryBuffer bytes = Utf16LeFromText(text);
    const bool written = clipboard.SetClipboardData(CF_UNICODETEXT, bytes.GetData(), bytes.GetDataLen());
    // On X11 the clipboard changes hands only when the write is closed.
    const bool closed = clipboard.Close();
    return written && closed;
}
