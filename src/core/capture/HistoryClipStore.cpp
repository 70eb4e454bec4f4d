#include "core/capture/HistoryClipStore.h"

#include "core/history/DuplicateList.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/MyDataProvider.h"
#include "core/history/WorkerConnection.h"

#include <wx/log.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

namespace capture {

namespace {

// How long an ending program waits for a row's statement or commit under
// way, which does not stop in the middle (a picture's row: a second and
// more on a loaded disk).
constexpr std::chrono::milliseconds kAbandonWait{200};

// Writers left in the middle of a row, with the blobs they compare with:
// alive, never destroyed, until the process is gone.
struct LeftRunning
{
    std::unique_ptr<ClipWriter> writer;
    std::vector<wxMemoryBuffer> recent;
};
std::mutex g_leftMutex;
std::vector<LeftRunning>* g_left = nullptr;

} // namespace

bool WritersLeftRunning()
{
    std::lock_guard<std::mutex> lock(g_leftMutex);
    return g_left && !g_left->empty();
}

HistoryClipStore::HistoryClipStore(MyDataProvider& provider, DuplicateList& duplicates, std::size_t awayFromBytes,
                                   OpenerSource openers)
    : m_provider(provider), m_duplicates(duplicates), m_awayFromBytes(awayFromBytes), m_openers(std::move(openers))
{
    // Read while the file is open to this program; later another may hold it.
    if (m_provider.IsOpen())
        m_lastRowId = m_provider.LastRowId();
}

HistoryClipStore::~HistoryClipStore()
{
    // Before the blobs it may still compare with.
    m_writer.reset();
}

StoreAnswer HistoryClipStore::Add(const MCContentData& clip, bool testDuplicates)
{
    // Closed while its key changes: kept, as for a database held elsewhere.
    if (!m_provider.IsOpen()) {
        StoreAnswer closed;
        closed.status = StoreAnswer::Busy;
        return closed;
    }
    if (LeftToDescribe(clip)) {
        MCContentData described = clip;
        described.MakeDescription();
        return AddDescribed(described, testDuplicates);
    }
    return AddDescribed(clip, testDuplicates);
}

StoreAnswer HistoryClipStore::AddDescribed(const MCContentData& clip, bool testDuplicates)
{
    const MyDataProvider::AddClipResult added = m_provider.AddClip(clip, &m_duplicates, testDuplicates, false);
    if (added.status == MyDataProvider::AddClipResult::Stored)
        m_lastRowId = std::max<std::int64_t>(m_lastRowId, added.id);
    StoreAnswer answer;
    answer.id = added.id;
    answer.error = added.error;
    switch (added.status) {
    case MyDataProvider::AddClipResult::Stored: answer.status = StoreAnswer::Stored; break;
    case MyDataProvider::AddClipResult::Repeat: answer.status = StoreAnswer::Repeat; break;
    case MyDataProvider::AddClipResult::Busy:
        answer.status = StoreAnswer::Busy;
        answer.readOnly = !Writable();
        break;
    case MyDataProvider::AddClipResult::Failed: answer.status = StoreAnswer::Failed; break;
    }
    return answer;
}

bool HistoryClipStore::Writable()
{
    const char* file =
        m_provider.IsOpen() ? sqlite3_db_filename(m_provider.GetDatabase()->GetDatabaseHandle(), "main") : nullptr;
    return !file || !FileNotWritable(wxString::FromUTF8(file));
}

RemoveAnswer HistoryClipStore::Remove(std::int32_t id)
{
    if (!m_provider.IsOpen())
        return RemoveAnswer::Busy;
    switch (m_provider.DeleteClipWithoutWaiting(id, &m_duplicates)) {
    case MyDataProvider::QuickDelete::Deleted: return RemoveAnswer::Removed;
    case MyDataProvider::QuickDelete::Busy: return RemoveAnswer::Busy;
    case MyDataProvider::QuickDelete::Left: break;
    }
    return RemoveAnswer::Left;
}

bool HistoryClipStore::BeginAdd(MCContentData& clip, bool testDuplicates, std::int32_t replaces)
{
    if (Writing() || !m_provider.IsOpen())
        return false;
    std::size_t bytes = clip.description.length() * sizeof(wxChar);
    for (const MCFormatDataPtr& format : clip.formats)
        bytes += format->GetSize();
    if (bytes < m_awayFromBytes)
        return false;
    // A history in memory has no second connection.
    const HistorySearchWorker* worker = m_provider.GetSearchWorker();
    if (!worker)
        return false;
    // The writer's connection belongs to the file and key it was opened with.
    if (!m_writer || worker->FileName() != m_writerFile || worker->Key() != m_writerKey) {
        history::ConnectionOpener open =
            m_openers ? m_openers(m_provider) : history::WorkerConnectionOpener(m_provider, false);
        if (!open)
            return false;
        m_writer = std::make_unique<ClipWriter>(std::move(open), worker->FileName());
        m_writerFile = worker->FileName();
        m_writerKey = worker->Key();
    }
    std::vector<DuplicateList::Recent> recent;
    if (testDuplicates) {
        for (std::size_t i = 0; i < m_duplicates.GetCount(); ++i) {
            // Held here, on this thread, while the writer reads the bytes.
            m_recent.push_back(m_duplicates.GetBlob(i));
            DuplicateList::Recent listed = m_duplicates.GetRecent(i);
            if (listed.kept)
                listed.bytes = m_recent.back().GetData();
            recent.push_back(listed);
        }
    }
    try {
        m_writer->Begin(clip, m_provider.GetDatabase()->GetLimit(SQLITE_LIMIT_LENGTH), std::move(recent), replaces);
    } catch (const std::system_error&) {
        m_recent.clear();
        return false; // no thread: the clip is still here and is stored here
    }
    m_jobReplaces = replaces;
    return true;
}

std::optional<BegunAnswer> HistoryClipStore::PollAdd()
{
    if (!Writing())
        return std::nullopt;
    if (!m_writer->IsDone()) {
        if (!m_writer->IsWaitingForLock())
            return std::nullopt;
        BegunAnswer busy;
        busy.status = StoreAnswer::Busy;
        busy.readOnly = m_writer->IsWaitingForWritable();
        return busy;
    }
    return Answered(m_writer->TakeAnswer());
}

std::optional<BegunAnswer> HistoryClipStore::FinishAdd(bool waitForLock)
{
    if (!Writing())
        return std::nullopt;
    return Answered(m_writer->Finish(waitForLock));
}

std::optional<BegunAnswer> HistoryClipStore::AbandonAdd()
{
    if (!Writing())
        return std::nullopt;
    if (std::optional<ClipWriter::Answer> done = m_writer->Abandon(kAbandonWait))
        return Answered(std::move(*done));
    // The program ends without it: the row goes in or not after the last
    // word of this store, and the next start asks the file.
    {
        std::lock_guard<std::mutex> lock(g_leftMutex);
        if (!g_left)
            g_left = new std::vector<LeftRunning>;
        g_left->push_back(LeftRunning{std::move(m_writer), std::move(m_recent)});
    }
    m_recent.clear();
    m_jobReplaces = -1;
    BegunAnswer unsettled;
    unsettled.status = StoreAnswer::Busy;
    unsettled.unsettled = true;
    return unsettled;
}

std::int64_t HistoryClipStore::LastRowId()
{
    // Every row this program adds goes through its stores, each above the
    // last: once read, the id follows them without asking the file (which
    // another program may hold now).
    if (m_lastRowId < 0 && m_provider.IsOpen())
        m_lastRowId = m_provider.LastRowId();
    return m_lastRowId;
}

BegunAnswer HistoryClipStore::Answered(ClipWriter::Answer done)
{
    m_recent.clear();
    BegunAnswer answer;
    answer.status = done.status;
    answer.id = done.id;
    answer.error = done.error;
    answer.unstored = std::move(done.unstored);
    if (done.status == StoreAnswer::Stored)
        answer.row = std::move(done.row);
    if (done.status == StoreAnswer::Stored) {
        m_lastRowId = std::max<std::int64_t>(m_lastRowId, done.id);
        if (done.blobLength > kDuplicateKeptBytes)
            m_duplicates.PushLength(done.id, done.blobLength);
        else
            m_duplicates.Push(done.id, done.blob);
    }
    if (done.status == StoreAnswer::Stored && m_jobReplaces > 0) {
        answer.replaced = done.removed ? RemoveAnswer::Removed : RemoveAnswer::Left;
        if (done.removed)
            m_duplicates.OnClipDeleted(m_jobReplaces, &m_provider);
    }
    m_jobReplaces = -1;
    if (!done.error.empty())
        wxLogError("%s", done.error);
    return answer;
}

} // namespace capture
