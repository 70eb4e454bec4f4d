// Storing captured clips and the in-memory duplicate test in front of it.

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"

#include <wx/log.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Blobs longer than this are written into their row in slices of this size.
constexpr size_t kRowSliceBytes = 1u << 20;

// Writes the blob of row `rowId`, made as zeros of the same length; throws
// on failure.
void WriteRowBlob(sqlite3* db, int64_t rowId, const void* bytes, size_t length, const std::atomic<bool>* cancel)
{
    // If the open fails, `blob` stays null, the loop is skipped because `rc` is already set, and
    // closing a null handle does nothing.
    sqlite3_blob* blob = nullptr;
    int rc = sqlite3_blob_open(db, "main", "log", "data", rowId, 1, &blob);
    // A blob of 2,621,440 bytes goes out in three writes: 1,048,576 bytes at 0, the same at
    // 1,048,576 and the last 524,288 at 2,097,152. The cancel flag is looked at before each slice,
    // so a cancel ends the loop as SQLITE_INTERRUPT and surfaces as an exception like any other
    // failure.
    for (size_t at = 0; rc == SQLITE_OK && at < length; at += kRowSliceBytes)
        rc = cancel && cancel->load(std::memory_order_relaxed)
                 ? SQLITE_INTERRUPT
                 : sqlite3_blob_write(blob, static_cast<const char*>(bytes) + at,
                                      int(std::min(kRowSliceBytes, length - at)), int(at));
    // The handle is closed on every path. Its result counts only when the writes went well, so the
    // first failure is the one reported.
    const int closed = sqlite3_blob_close(blob);
    if (rc == SQLITE_OK)
        rc = closed;
    if (rc != SQLITE_OK)
        throw wxSQLite3::Exception(rc, wxString::FromUTF8(sqlite3_errstr(rc)));
}

// The connection answers at once instead of waiting for another one's lock.
class NoBusyWait
{
public:
    // With `active` false the pointer stays null and the destructor leaves the timeout alone, so
    // callers can declare the guard unconditionally.
    NoBusyWait(wxSQLite3::Database& db, bool active) : m_db(active ? &db : nullptr)
    {
        if (m_db) {
            // The old timeout must be read before it is set to 0; the destructor puts it back,
            // also when an exception leaves the scope.
            m_previous = m_db->GetBusyTimeout();
            m_db->SetBusyTimeout(0);
        }
    }
    ~NoBusyWait()
    {
        if (m_db)
            m_db->SetBusyTimeout(m_previous);
    }
    NoBusyWait(const NoBusyWait&) = delete;
    NoBusyWait& operator=(const NoBusyWait&) = delete;

private:
    wxSQLite3::Database* m_db;
    int m_previous = 0;
};

} // namespace

// Waits for locks and hands back the id alone. A caller that has to tell a repeat from a failure
// needs the status of AddClip instead.
int32_t MyDataProvider::AddNewLogEntry(const MCContentData& clip, DuplicateList* pDuplicateCheck,
                                       bool checkDuplicates)
{
    return AddClip(clip, pDuplicateCheck, checkDuplicates, true).id;
}

// Serializes the clip, compares it with the recent ones, inserts the row and only then lists it.
// With `waitForLocks` false a locked or unwritable database gives Busy without a log entry, so
// that the clip can be offered again; with it true the same errors are logged and returned as
// text.
MyDataProvider::AddClipResult MyDataProvider::AddClip(const MCContentData& clip, DuplicateList* pDuplicateCheck,
                                                      bool checkDuplicates, bool waitForLocks)
{
    AddClipResult result;
    wxCHECK_MSG(db && db->IsOpen(), result, "Database should be opened");
    wxCHECK_MSG(pDuplicateCheck, result, "pDuplicateCheck is invalid");

    try {
        // The budget is the connection's length limit, so a clip the row
        // could not hold fails here, before the database is touched.
        const std::unique_ptr<ClipBlobOutputStream> blob =
            SerializeCompressedClip(clip, db->GetLimit(SQLITE_LIMIT_LENGTH));
        if (!blob)
            return result;
        const void* bytes = blob->GetBytes();
        const size_t length = blob->GetBytesLength();
        // Contains calls this for listed clips too large to be kept in memory, and only when their
        // length equals the new clip's.
        const auto stored = [this](int32_t id, const void* candidate, size_t size) {
            return StoredBlobIs(*db, id, candidate, size);
        };
        // The test compares the compressed bytes, the same form that is stored in the row. It runs
        // before the guard below, so a row read here still uses the connection's normal busy
        // timeout.
        if (checkDuplicates && pDuplicateCheck->Contains(bytes, length, stored)) {
            result.status = AddClipResult::Repeat;
            return result;
        }

        // Outside an explicit transaction the insert commits by itself, so
        // the clip is on disk when this returns.
        NoBusyWait noWait(*db, !waitForLocks);
        result.id = InsertClipRow(*db, clip, bytes, length);
        result.status = AddClipResult::Stored;
        // Listed only once the row exists: if the insert throws, the list stays as it was and a
        // second try is not taken for a repeat.
        pDuplicateCheck->Add(result.id, bytes, length);
        return result;
    } catch (const wxSQLite3::Exception& e) {
        if (!waitForLocks && IsLockError(e)) {
            result.status = AddClipResult::Busy;
            return result;
        }
        // Its folder turned read-only: kept as for a lock, until it can be
        // written (the caller tells the two apart by FileNotWritable).
        const char* file = sqlite3_db_filename(db->GetDatabaseHandle(), "main");
        // The file name can be null, hence the test before it is converted. A caller that waits
        // for locks gets the plain error below instead.
        if (!waitForLocks && file && IsNotWritableError(e, wxString::FromUTF8(file))) {
            result.status = AddClipResult::Busy;
            return result;
        }
        result.error = wxString::Format("Can't insert clip into database.\n Error (%d): %s", PrimaryResultCode(e),
                                        e.GetMessage());
        wxLogError("%s", result.error);
        return result;
    }
}

int32_t MyDataProvider::InsertClipRow(wxSQLite3::Database& conn, const MCContentData& clip, const void* bytes,
                                      size_t length, const std::string* descriptionUtf8,
                                      const std::atomic<bool>* cancel)
{
    // A large blob goes into its row in slices: bound as a value, SQLite
    // held two more copies of it while writing the row (for a picture of
    // 38 MB, 76 MB for a moment). The row and its bytes are one commit.
    const bool inSlices = length > kRowSliceBytes;
    sqlite3* db = conn.GetDatabaseHandle();
    // Autocommit is on only while no transaction is open. If the caller has one, the row and its
    // bytes join it, and committing or rolling back stays with the caller. A small blob needs no
    // BEGIN, since its single INSERT commits by itself.
    const bool ownTransaction = inSlices && db && sqlite3_get_autocommit(db);
    // IMMEDIATE takes the write lock at once, so a database locked by another writer fails here
    // and not halfway through the row.
    if (ownTransaction)
        conn.ExecuteUpdate("BEGIN IMMEDIATE;");
    try {
        // Both statements number their parameters alike, 1 to 8, so the binds below are shared.
        // Only the fourth differs: a length for zeroblob or the bytes themselves.
        wxSQLite3::Statement st = conn.PrepareStatement(
            inSlices ? "INSERT INTO log (created, title, type, description, data, datasize, appname, apptitle, url) "
                       "VALUES (datetime('now', 'localtime'), ?, ?, ?, zeroblob(?), ?, ?, ?, ?);"
                     : "INSERT INTO log (created, title, type, description, data, datasize, appname, apptitle, url) "
                       "VALUES (datetime('now', 'localtime'), ?, ?, ?, ?, ?, ?, ?, ?);");
        st.Bind(1, clip.title);
        st.Bind(2, int(clip.type));
        // A description given by the caller takes the place of the clip's own one.
        if (descriptionUtf8)
            st.BindKeptText(3, *descriptionUtf8);
        else
            st.Bind(3, clip.description);
        if (inSlices)
            st.BindInt64(4, int64_t(length));
        else
            st.BindBlob(4, bytes, int(length));
        // The full blob length in both forms, so size filters on `datasize` need not look at the
        // data.
        st.Bind(5, int(length));
        st.Bind(6, clip.appname);
        st.Bind(7, clip.apptitle);
        st.Bind(8, clip.url);
        st.ExecuteUpdate();

        // Taken right after the insert, before another statement on this connection could change
        // it. The assertion guards the narrowing to 32 bits at the return.
        const int64_t rowId = conn.GetLastRowId();
        wxASSERT_MSG(rowId <= std::numeric_limits<int32_t>::max(), "row id beyond 32 bits");
        // Incremental writes cannot change a blob's size, which is why zeroblob had to reserve
        // exactly `length` bytes.
        if (inSlices)
            WriteRowBlob(db, rowId, bytes, length, cancel);
        if (ownTransaction)
            conn.ExecuteUpdate("COMMIT;");
        return int32_t(rowId);
    } catch (const wxSQLite3::Exception&) {
        // The rollback removes the row whose bytes are incomplete. SQLite may have rolled back by
        // itself already, and then ROLLBACK fails; that error is swallowed so that the original
        // one reaches the caller.
        if (ownTransaction) {
            try {
                conn.ExecuteUpdate("ROLLBACK;");
            } catch (const wxSQLite3::Exception&) {
            }
        }
        throw;
    }
}

// Compares a stored blob with the given bytes without loading it whole. A row that cannot be
// opened, being deleted or locked for instance, counts as different, so the new clip is stored and
// not dropped as a repeat.
bool MyDataProvider::StoredBlobIs(wxSQLite3::Database& conn, int32_t id, const void* bytes, size_t length)
{
    sqlite3* db = conn.GetDatabaseHandle();
    sqlite3_blob* blob = nullptr;
    if (!db || sqlite3_blob_open(db, "main", "log", "data", id, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return false;
    }
    // The lengths are compared first; when they differ, no byte is read. Two empty blobs are equal
    // without entering the loop.
    bool same = size_t(sqlite3_blob_bytes(blob)) == length;
    // In slices: the row may be as large as the clip.
    constexpr size_t kSlice = 1u << 20;
    std::vector<unsigned char> slice(std::min(length, kSlice));
    for (size_t at = 0; same && at < length; at += kSlice) {
        const size_t n = std::min(kSlice, length - at);
        same = sqlite3_blob_read(blob, slice.data(), int(n), int(at)) == SQLITE_OK &&
               std::memcmp(slice.data(), static_cast<const unsigned char*>(bytes) + at, n) == 0;
    }
    sqlite3_blob_close(blob);
    return same;
}

// The star is tested inside the DELETE itself, so a clip starred just before is kept. False means
// that the row is missing or starred.
bool MyDataProvider::DeleteUnstarredRow(wxSQLite3::Database& conn, int32_t id)
{
    return conn.ExecuteUpdate(wxString::Format("DELETE FROM log WHERE id = %d AND starred = 0;", int(id))) > 0;
}

// Busy tells the caller that a lock was in the way and a later try may succeed; Left covers a
// starred or missing row, an absent database or list, and errors that are logged.
MyDataProvider::QuickDelete MyDataProvider::DeleteClipWithoutWaiting(int32_t id, DuplicateList* duplicates)
{
    if (!db || !db->IsOpen() || !duplicates)
        return QuickDelete::Left;
    try {
        NoBusyWait noWait(*db, true);
        if (!DeleteUnstarredRow(*db, id))
            return QuickDelete::Left;
    } catch (const wxSQLite3::Exception& e) {
        if (IsLockError(e))
            return QuickDelete::Busy;
        wxLogError("Can't delete clip from database.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return QuickDelete::Left;
    }
    // Told only after the row is gone, because a reload reads the table again and would list it
    // once more. The guard has ended with the try block, so that read uses the normal busy
    // timeout.
    duplicates->OnClipDeleted(id, this);
    return QuickDelete::Deleted;
}

// Pushes up to `n` clips, highest id first, and leaves the turning round to DuplicateList::Fill.
bool MyDataProvider::FillDuplicateList(DuplicateList* pDuplicateCheck, size_t n)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(pDuplicateCheck, false, "pDuplicateCheck");
    try {
        // A large blob is not read: its length is enough here.
        wxSQLite3::ResultSet rs = db->ExecuteQuery(
            wxString::Format("SELECT id, length(data), CASE WHEN length(data) <= %zu THEN data END FROM log "
                             "ORDER BY id DESC LIMIT %zu;",
                             kDuplicateKeptBytes, n));
        while (rs.NextRow()) {
            const size_t length = size_t(rs.GetInt64(1, 0));
            // The CASE yields NULL for these rows, so the third column must not be taken as their
            // content; the length and id are enough to compare them later through StoredBlobIs.
            if (length > kDuplicateKeptBytes) {
                pDuplicateCheck->PushLength(rs.GetInt(0, 0), length);
                continue;
            }
            wxMemoryBuffer blob;
            rs.GetBlob(2, blob);
            pDuplicateCheck->Push(rs.GetInt(0, 0), blob);
        }
        return true;
    } catch (const wxSQLite3::Exception& e) {
        // False is returned either way; only an error that NoteLockError does not take is logged
        // here.
        if (!NoteLockError(e))
            wxLogError("Can't fill FillDuplicateList.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

DuplicateList::DuplicateList(size_t capacity, MyDataProvider* provider)
    : m_capacity(capacity)
{
    Fill(provider);
}

DuplicateList::~DuplicateList() = default;

// Keeps the newest entry at the front and drops the one at the back when full: with capacity 3 and
// ids 9, 8, 7, pushing 10 leaves 10, 9, 8. Capacity 0 turns the list off.
void DuplicateList::PushEntry(Entry entry)
{
    if (m_capacity == 0)
        return;
    if (m_entries.size() >= m_capacity)
        m_entries.pop_back();
    m_entries.push_front(std::move(entry));
}

void DuplicateList::Push(int32_t id, const wxMemoryBuffer& blob)
{
    if (blob.GetDataLen() > kDuplicateKeptBytes)
        PushLength(id, blob.GetDataLen());
    else
        PushEntry(Entry{id, blob.GetDataLen(), blob});
}

void DuplicateList::PushLength(int32_t id, size_t length)
{
    PushEntry(Entry{id, length, wxMemoryBuffer()});
}

void DuplicateList::Add(int32_t id, const void* bytes, size_t length)
{
    if (m_capacity == 0)
        return;
    // Tested before copying, so that a large clip is not duplicated in memory just to have its
    // length listed.
    if (length > kDuplicateKeptBytes) {
        PushLength(id, length);
        return;
    }
    wxMemoryBuffer copy(length);
    copy.AppendData(bytes, length);
    Push(id, copy);
}

// `i` must be below the number of entries, it is not checked. The pointer leads into the entry and
// holds only until the list changes; it is null for a clip listed by length alone.
DuplicateList::Recent DuplicateList::GetRecent(size_t i) const
{
    const Entry& e = m_entries[i];
    // The same limit as in Push, so the length alone tells whether the entry has its bytes.
    const bool kept = e.length <= kDuplicateKeptBytes;
    return Recent{e.id, e.length, kept, kept ? e.blob.GetData() : nullptr};
}

bool DuplicateList::Contains(const void* bytes, size_t length, const StoredRowCheck& stored) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (Repeats(GetRecent(i), bytes, length, stored))
            return true;
    return false;
}

bool DuplicateList::SameBytes(const void* listed, size_t listedLength, const void* bytes, size_t length)
{
    // memcmp is skipped for two empty blobs, whose pointers may be null.
    return listedLength == length && (length == 0 || std::memcmp(listed, bytes, length) == 0);
}

bool DuplicateList::Repeats(const Recent& listed, const void* bytes, size_t length, const StoredRowCheck& stored)
{
    if (listed.kept)
        return SameBytes(listed.bytes, listed.length, bytes, length);
    // The length filters first, so the database is asked only about likely repeats. Without a
    // callback a large clip never counts as a repeat.
    return listed.length == length && stored && stored(listed.id, bytes, length);
}

void DuplicateList::OnClipDeleted(int32_t id, MyDataProvider* provider)
{
    if (m_capacity == 0)
        return;
    // The entries run from the highest id to the lowest, so an id below the last one cannot be
    // listed. With 12, 9, 7 listed, deleting 5 ends here, 10 is searched for in vain, and 9 causes
    // a reload, which also brings in the next older clip.
    if (!m_entries.empty() && id < m_entries.back().id)
        return;
    const bool listed = std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (listed)
        Reload(provider);
}

void DuplicateList::Reload(MyDataProvider* provider)
{
    m_entries.clear();
    Fill(provider);
}

void DuplicateList::SetCapacity(size_t capacity, MyDataProvider* provider)
{
    m_capacity = capacity;
    // Read again and not just trimmed, since a larger capacity needs older rows that the list does
    // not hold.
    Reload(provider);
}

void DuplicateList::Fill(MyDataProvider* provider)
{
    if (m_capacity == 0 || !provider)
        return;
    // The fill delivers the newest row first and each push goes to the
    // front, so the list ends oldest first until it is turned round.
    provider->FillDuplicateList(this, m_capacity);
    // Rows 9, 8, 7 arrive in that order and stand as 7, 8, 9 before this line. It relies on the
    // list being empty before the fill, which is why Reload clears it. A fill that broke off
    // leaves fewer entries, still in the right order.
    std::reverse(m_entries.begin(), m_entries.end());
}
