#include "core/history/PreviewRowReader.h"

#include "core/clips/ClipData.h"
#include "core/history/PreviewLayout.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// A statement that is finalized on every path.
// A statement left open would keep a read going on the connection (and a
// history file locked against writers): finalized on every path.
struct Stmt
{
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(p); }
    sqlite3_stmt* p = nullptr;
};

struct Blob
{
    Blob() = default;
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    ~Blob() { sqlite3_blob_close(p); }
    sqlite3_blob* p = nullptr;
};

wxString ColumnText(sqlite3_stmt* st, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const int bytes = sqlite3_column_bytes(st, column);
    return text ? wxString::FromUTF8(text, size_t(bytes)) : wxString();
}

// The length of `bytes` without a UTF-8 sequence cut off at its end.
size_t WholeUtf8Prefix(const unsigned char* bytes, size_t n)
{
    for (size_t back = 1; back <= std::min<size_t>(n, 4); ++back) {
        const unsigned char c = bytes[n - back];
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        return need > back ? n - back : n;
    }
    return n;
}

bool DescriptionBySql(sqlite3* db, int id, size_t maxChars, wxString& text)
{
    Stmt st;
    if (sqlite3_prepare_v2(db, "SELECT substr(description, 1, ?) FROM log WHERE id=?", -1, &st.p, nullptr) !=
        SQLITE_OK)
        return false;
    sqlite3_bind_int64(st.p, 1, sqlite3_int64(maxChars));
    sqlite3_bind_int(st.p, 2, id);
    if (sqlite3_step(st.p) != SQLITE_ROW)
        return false;
    text = ColumnText(st.p, 0);
    return true;
}

} // namespace

bool ReadDescriptionHead(sqlite3* db, int id, size_t maxChars, wxString& text)
{
    Blob blob;
    if (sqlite3_blob_open(db, "main", "log", "description", id, 0, &blob.p) != SQLITE_OK)
        // Not text (a file of another make): small, so SQL may read it whole.
        return DescriptionBySql(db, id, maxChars, text);
    // A character takes at most four bytes.
    const size_t total = size_t(sqlite3_blob_bytes(blob.p));
    const size_t want = std::min(total, maxChars * 4);
    std::vector<unsigned char> bytes(want);
    if (want > 0 && sqlite3_blob_read(blob.p, bytes.data(), int(want), 0) != SQLITE_OK)
        return false;
    const size_t whole = want < total ? WholeUtf8Prefix(bytes.data(), want) : want;
    text = wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), whole);
    if (text.length() > maxChars)
        text.Truncate(maxChars);
    return true;
}

PreviewRowReader::Step PreviewRowReader::Begin(sqlite3* db, ClipPreviewData& data)
{
    if (!db)
        return Step::Gone;
    Stmt st;
    if (sqlite3_prepare_v2(db, "SELECT created, appname, apptitle, tags, starred, url, type FROM log WHERE id=?", -1,
                           &st.p, nullptr) != SQLITE_OK)
        return Step::Gone;
    sqlite3_bind_int(st.p, 1, m_id);
    if (sqlite3_step(st.p) != SQLITE_ROW)
        return Step::Gone;
    data.created = ColumnText(st.p, 0);
    data.appName = ColumnText(st.p, 1);
    data.appTitle = ColumnText(st.p, 2);
    data.labels.clear();
    if (sqlite3_column_int(st.p, 4) != 0) {
        // Stored as ",a,b,": shown as "a, b".
        wxString labels = ColumnText(st.p, 3);
        labels.Replace(wxS(","), wxS(", "));
        if (labels.length() > 4)
            data.labels = labels.Mid(2, labels.length() - 4);
    }
    data.url = ColumnText(st.p, 5);
    const bool picture = sqlite3_column_int(st.p, 6) == ClipTypeImage;
    sqlite3_finalize(st.p);
    st.p = nullptr;
    data.image.reset();
    data.hasImage = false;
    if (!ReadDescriptionHead(db, m_id, kPreviewBodyMaxChars + 1, data.description))
        return Step::Gone;
    m_clip.reset();
    m_size = m_copied = 0;
    m_changes = -1;
    return picture ? Step::More : Step::Done;
}

PreviewRowReader::Step PreviewRowReader::Next(sqlite3* db, size_t maxBytes)
{
    if (!db)
        return Step::Gone;
    // Written meanwhile (the history in memory has this connection alone):
    // the copy so far may be of a row that changed.
    const int64_t changes = sqlite3_total_changes64(db);
    if (m_changes != changes) {
        if (m_changes >= 0)
            ++m_restarts;
        m_changes = changes;
        m_copied = 0;
    }
    Blob blob;
    if (sqlite3_blob_open(db, "main", "log", "data", m_id, 0, &blob.p) != SQLITE_OK)
        return Step::Gone;
    const size_t total = size_t(sqlite3_blob_bytes(blob.p));
    if (!m_clip || m_size != total) {
        m_copied = 0;
        m_size = total;
        m_clip.reset(new unsigned char[std::max<size_t>(total, 1)]);
    }
    const size_t n = std::min(std::max<size_t>(maxBytes, 1), total - m_copied);
    if (n > 0 && sqlite3_blob_read(blob.p, m_clip.get() + m_copied, int(n), int(m_copied)) != SQLITE_OK)
        return Step::Gone;
    m_copied += n;
    return m_copied == total ? Step::Done : Step::More;
}

std::unique_ptr<unsigned char[]> PreviewRowReader::TakeClip(size_t& size)
{
    size = m_copied == m_size ? m_size : 0;
    m_size = m_copied = 0;
    m_changes = -1;
    std::unique_ptr<unsigned char[]> clip = std::move(m_clip);
    if (size == 0)
        clip.reset();
    return clip;
}
