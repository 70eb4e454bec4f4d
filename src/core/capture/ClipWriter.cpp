#include "core/capture/ClipWriter.h"

#include "core/clips/ClipBlob.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"

#include <wx/debug.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace capture {

ClipWriter::ClipWriter(history::ConnectionOpener open, wxString file) : m_open(std::move(open)), m_file(std::move(file))
{
}

ClipWriter::~ClipWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancel = true;
        m_stopLockWait = true;
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ClipWriter::Begin(MCContentData& clip, std::int32_t budget, std::vector<DuplicateList::Recent> recent,
                       std::int32_t replaces)
{
    wxCHECK_RET(!m_hasClip, "a clip is being written");
    // Before the clip is taken: without a thread the caller still has it.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        SwapClips(m_clip, clip);
        m_budget = budget;
        m_recent = std::move(recent);
        m_replaces = replaces;
        m_answer = Answer();
        m_cancel = false;
        m_stopLockWait = false;
        m_lastAttempt = false;
        m_waiting = false;
        m_readOnly = false;
        m_done.store(false, std::memory_order_release);
        m_pending = true;
    }
    m_hasClip = true;
    m_wake.notify_all();
}

ClipWriter::Answer ClipWriter::TakeAnswer()
{
    wxCHECK_MSG(m_hasClip && IsDone(), Answer(), "no clip written");
    m_hasClip = false;
    return std::move(m_answer);
}

ClipWriter::Answer ClipWriter::Finish(bool waitForLock)
{
    if (!m_hasClip)
        return Answer();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_lastAttempt = true;
        if (!waitForLock)
            m_stopLockWait = true;
        m_wake.notify_all();
        m_finished.wait(lock, [this] { return m_done.load(std::memory_order_acquire); });
    }
    return TakeAnswer();
}

std::optional<ClipWriter::Answer> ClipWriter::Abandon(std::chrono::milliseconds wait)
{
    if (!m_hasClip)
        return Answer();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cancel = true;
        m_stopLockWait = true;
        m_lastAttempt = true;
        m_wake.notify_all();
        if (!m_finished.wait_for(lock, wait, [this] { return m_done.load(std::memory_order_acquire); }))
            return std::nullopt;
    }
    return TakeAnswer();
}

void ClipWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_quit; });
        if (m_quit)
            break;
        m_pending = false;
        lock.unlock();
        Write();
        lock.lock();
        m_recent.clear();
        m_waiting = false;
        m_readOnly = false;
        m_done.store(true, std::memory_order_release);
        m_finished.notify_all();
    }
    lock.unlock();
    m_connection.reset();
}

void ClipWriter::Write()
{
    std::size_t bytes = 0;
    for (const MCFormatDataPtr& format : m_clip.formats)
        bytes += format ? format->GetSize() : 0;
    WriteClip();
#ifdef __GLIBC__
    // The allocator keeps what a clip of many megabytes (its text, its
    // description, its blob) freed on this thread for later use: without
    // this the program stayed that much larger after every such clip.
    if (bytes >= kDescribeInStoreBytes)
        malloc_trim(0);
#endif
}

void ClipWriter::WriteClip()
{
    const bool writable = WaitUntilWritable();
    // A text of many megabytes is described as UTF-8 for its row: as a wide
    // string its description alone took four times the text's length.
    std::string description;
    const bool left = writable && LeftToDescribe(m_clip);
    const bool inUtf8 = left && m_clip.DescribeTextAsUtf8(description);
    // A large picture: its size is read here, where a decode holds up no window.
    if (left && m_clip.type == ClipTypeImage)
        m_clip.MakeDescription();
    const std::unique_ptr<ClipBlobOutputStream> blob =
        writable ? SerializeCompressedClip(m_clip, m_budget, &m_cancel) : nullptr;
    if (blob && !Cancelled()) {
        const void* bytes = blob->GetBytes();
        const std::size_t length = blob->GetBytesLength();
        if (Repeats(bytes, length))
            m_answer.status = StoreAnswer::Repeat;
        else
            Store(bytes, length, inUtf8 ? &description : nullptr);
    }
    // Given up before its row went in: not stored, and no failure to tell.
    if (Cancelled() && m_answer.status == StoreAnswer::Failed) {
        m_answer.status = StoreAnswer::Busy;
        m_answer.error.clear();
    }
    if (m_answer.status == StoreAnswer::Busy) {
        m_answer.unstored = std::make_shared<MCContentData>();
        SwapClips(*m_answer.unstored, m_clip);
    }
    // Freeing a text of tens of megabytes takes time too: not on the
    // thread that takes the answer.
    MCContentData gone;
    SwapClips(gone, m_clip);
}

bool ClipWriter::WaitUntilWritable()
{
    // No blob is made (seconds for a large picture) for a file that cannot
    // be written now: the clip waits for it as a write does.
    bool waited = false;
    while (!Cancelled() && FileNotWritable(m_file)) {
        m_readOnly = true;
        if (!WaitForNextAttempt())
            return false;
        waited = true;
    }
    if (waited) {
        m_readOnly = false;
        m_waiting = false;
    }
    return !Cancelled();
}

bool ClipWriter::Repeats(const void* bytes, std::size_t length)
{
    const DuplicateList::StoredRowCheck stored = [this](std::int32_t id, const void* candidate, std::size_t size) {
        try {
            if (!m_connection)
                m_connection = m_open(&m_stopLockWait);
            return MyDataProvider::StoredBlobIs(*m_connection, id, candidate, size);
        } catch (const wxSQLite3::Exception&) {
            // Not known to be a repeat: the store tries it, and reports.
            m_connection.reset();
            return false;
        }
    };
    return std::any_of(m_recent.begin(), m_recent.end(), [&](const DuplicateList::Recent& recent) {
        return DuplicateList::Repeats(recent, bytes, length, stored);
    });
}

void ClipWriter::Store(const void* bytes, std::size_t length, const std::string* descriptionUtf8)
{
    bool reopened = false;
    while (!Cancelled()) {
        try {
            if (!m_connection)
                m_connection = m_open(&m_stopLockWait);
            HistoryDatabaseConnection& conn = *m_connection;
            if (m_replaces <= 0) {
                m_answer.id = MyDataProvider::InsertClipRow(conn, m_clip, bytes, length, descriptionUtf8, &m_cancel);
            } else {
                // One commit, one sync: the burst never shows two rows.
                conn.ExecuteUpdate("BEGIN IMMEDIATE;");
                try {
                    m_answer.id =
                        MyDataProvider::InsertClipRow(conn, m_clip, bytes, length, descriptionUtf8, &m_cancel);
                    m_answer.removed = MyDataProvider::DeleteUnstarredRow(conn, m_replaces);
                    conn.ExecuteUpdate("COMMIT;");
                } catch (const wxSQLite3::Exception&) {
                    try {
                        conn.ExecuteUpdate("ROLLBACK;");
                    } catch (const wxSQLite3::Exception&) {
                    }
                    m_answer.removed = false;
                    throw;
                }
            }
            m_answer.status = StoreAnswer::Stored;
            m_answer.row = ListRow{m_clip.title, int(m_clip.type), m_clip.url};
            m_answer.blobLength = length;
            if (length <= kDuplicateKeptBytes) {
                m_answer.blob = wxMemoryBuffer(length);
                m_answer.blob.AppendData(bytes, length);
            }
            return;
        } catch (const wxSQLite3::Exception& e) {
            if (Cancelled())
                return;
            const bool held = IsLockError(e);
            if (!held) {
                // Opened anew for the next attempt: this one may be broken,
                // or was opened read-only while its folder was.
                m_connection.reset();
                const bool readOnly = IsNotWritableError(e, m_file);
                if (!readOnly && PrimaryResultCode(e) == SQLITE_READONLY && !reopened) {
                    reopened = true;
                    continue;
                }
                if (!readOnly) {
                    m_answer.error = wxString::Format("Can't insert clip into database.\n Error (%d): %s",
                                                      PrimaryResultCode(e), e.GetMessage());
                    return;
                }
            }
            m_readOnly = !held;
        }
        // Nothing was written: the row goes in once the file is free, or
        // writable again.
        if (!WaitForNextAttempt())
            return;
    }
}

bool ClipWriter::WaitForNextAttempt()
{
    m_waiting = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_lastAttempt) {
        m_answer.status = StoreAnswer::Busy;
        return false;
    }
    m_wake.wait_for(lock, std::chrono::milliseconds(kBusyRetryMs), [this] { return Cancelled() || m_lastAttempt.load(); });
    return true;
}

} // namespace capture
