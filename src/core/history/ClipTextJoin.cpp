/*
 * Joins the texts of selected clips, either into a string or straight into a clipboard block.
 * ForEachJoinedText filters and orders the rows, has a loader fetch them in batches and hands each
 * text to a callback; JoinClipTexts and ClipTextJoinJob differ in what that callback builds. The
 * job does this on its own thread and connection, and publishes its result by setting m_done last,
 * so the clip is touched by others only after that. LoadJoinTextBatch does the reading for both
 * the job and the provider's own connection.
 */
#include "core/history/ClipTextJoin.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/MyDataProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace {

bool IsTextType(int type)
{
    return type == ClipTypeText || type == ClipTypeRtf || type == ClipTypeHtml;
}

bool RowPasses(const JoinOptions& options, int type)
{
    return (options.texts && IsTextType(type)) || (options.files && type == ClipTypeFiles) ||
           (options.images && type == ClipTypeImage);
}

// The main connection may hold the file for a moment (a capture).
constexpr int kBusyTimeoutMs = 10000;

// Integers need no quoting in the SQL. An empty list gives an empty string, so callers check for
// ids first.
std::string IdList(const std::vector<int>& ids)
{
    std::string list;
    for (int id : ids) {
        if (!list.empty())
            list += ',';
        list += std::to_string(id);
    }
    return list;
}

} // namespace

bool ForEachJoinedText(const std::vector<PasteRow>& rows, const JoinOptions& options, const JoinBatchLoader& load,
                       const std::function<void(const wxString& text, bool first)>& put,
                       const std::atomic<bool>* cancel)
{
    const size_t n = rows.size();
    std::vector<PasteRow> batch;
    batch.reserve(kJoinRowsPerBatch);
    JoinTexts texts;
    bool first = true;
    auto flush = [&] {
        texts.clear();
        load(batch, texts);
        for (const PasteRow& row : batch) {
            // The rows of the batch set the order, not the order in which the loader found them. A
            // row without a text is skipped before `first` changes, so it leaves no stray
            // separator.
            const auto it = texts.find(row.id);
            if (it == texts.end())
                continue;
            // The batch's texts are thrown away after it: changed in place.
            if (row.type == ClipTypeFiles)
                it->second.Replace(wxS("\n"), wxS("\r\n"));
            put(it->second, first);
            first = false;
        }
        batch.clear();
    };
    for (size_t c = 0; c < n; ++c) {
        // Looked at between rows, so a batch already being loaded is finished and handed on before
        // the stop takes effect.
        if (cancel && cancel->load())
            return false;
        // Reversed, three rows are visited as 2, 1, 0.
        const PasteRow& row = rows[options.reverse ? n - 1 - c : c];
        if (!RowPasses(options, row.type))
            continue;
        batch.push_back(row);
        if (batch.size() == kJoinRowsPerBatch)
            flush();
    }
    if (!batch.empty())
        flush();
    // A cancel during the last batch also counts as stopped, even though each text was delivered.
    return !(cancel && cancel->load());
}

wxString JoinClipTexts(const std::vector<PasteRow>& rows, const JoinOptions& options, const JoinBatchLoader& load,
                       const std::atomic<bool>* cancel)
{
    wxString result;
    const bool complete = ForEachJoinedText(
        rows, options, load,
        [&](const wxString& text, bool first) {
            if (!first)
                result << options.separator;
            result << text;
        },
        cancel);
    // A stopped join gives nothing rather than the part gathered so far.
    return complete ? result : wxString();
}

void Utf16TextBuilder::Append(const wxString& text)
{
    // At most two units a character; the room doubles, so a text of many
    // megabytes is not moved once per batch.
    const size_t most = (text.length() * 2) * 2;
    // For "abc", 12 bytes are set aside and 6 used. The extra 2 in the test below leave room for
    // the terminating NUL.
    const size_t used = m_bytes.GetDataLen();
    if (used + most + 2 > m_bytes.GetBufSize())
        m_bytes.SetBufSize(std::max(m_bytes.GetBufSize() * 2, used + most + 2));
    // Taken only after the buffer has grown, since growing may move the block.
    auto* out = static_cast<uint8_t*>(m_bytes.GetData()) + used;
    uint8_t* const start = out;
    out = PutUtf16Le(text, out);
    m_bytes.SetDataLen(used + size_t(out - start));
    m_empty = m_empty && text.empty();
}

MCContentDataBasePtr Utf16TextBuilder::TakeClip()
{
    const uint8_t end[2] = {0, 0};
    m_bytes.AppendData(end, 2);
    // With 100 bytes of data, more than 25 spare bytes lead to a copy of the data alone; otherwise
    // the clip takes over the existing block.
    auto format = std::make_shared<MCFormatData>();
    // The clipboard may hold the clip for long: no room to spare.
    if (m_bytes.GetBufSize() - m_bytes.GetDataLen() > m_bytes.GetDataLen() / 4)
        format->data.AppendData(m_bytes.GetData(), m_bytes.GetDataLen());
    else
        format->data = m_bytes;
    format->SetFormatId(CF_UNICODETEXT);
    // Assigning a wxMemoryBuffer shares its block, so the builder needs a new one: later appends
    // would otherwise write into the clip just made.
    m_bytes = wxMemoryBuffer(size_t(1));
    m_empty = true;
    auto clip = std::make_shared<MCContentDataBase>();
    clip->AddFormat(std::move(format));
    return clip;
}

void LoadJoinTextBatch(wxSQLite3::Database& db, const std::vector<PasteRow>& batch, JoinTexts& out)
{
    std::vector<int> fileIds, textIds;
    // File clips are read from their description, the others from the stored clip data.
    for (const PasteRow& row : batch)
        (row.type == ClipTypeFiles ? fileIds : textIds).push_back(row.id);
    if (!fileIds.empty()) {
        const std::string sql = "SELECT id, description FROM log WHERE id IN (" + IdList(fileIds) + ");";
        wxSQLite3::ResultSet rs = db.ExecuteQuery(sql.c_str());
        while (rs.NextRow())
            out[rs.GetInt(0)] = rs.GetString(1);
    }
    if (!textIds.empty()) {
        const std::string sql = "SELECT id, data FROM log WHERE id IN (" + IdList(textIds) + ");";
        wxSQLite3::ResultSet rs = db.ExecuteQuery(sql.c_str());
        while (rs.NextRow()) {
            wxMemoryBuffer blob; // GetBlob appends
            rs.GetBlob(1, blob);
            MCContentDataBase clip;
            // A clip that cannot be unpacked or has no Unicode text gets no entry, and the join
            // then passes over it.
            if (DeserializeClip(clip, blob, true) && clip.HasFormat(CF_UNICODETEXT))
                out[rs.GetInt(0)] = GetClipText(clip);
        }
    }
}

// The strings are cloned so that the thread shares no string storage with the caller. The
// separator needs its own clone because copying the options would not promise that.
ClipTextJoinJob::ClipTextJoinJob(const wxString& fileName, const wxString& key, std::vector<PasteRow> rows,
                                 const JoinOptions& options)
    : m_fileName(fileName.Clone()), m_key(key.Clone()), m_rows(std::move(rows)), m_options([&options] {
          JoinOptions copy = options;
          copy.separator = options.separator.Clone();
          return copy;
      }())
{
    // Started in the body, when every member that Run uses has been constructed.
    m_thread = std::thread([this] { Run(); });
}

ClipTextJoinJob::~ClipTextJoinJob()
{
    // Set before joining, so the thread stops at its next row and skips the callback.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ClipTextJoinJob::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

// Takes the clip as well: a second call, or a TakeClip after it, finds nothing.
wxString ClipTextJoinJob::TakeText()
{
    const MCContentDataBasePtr clip = TakeClip();
    return clip ? GetClipText(*clip) : wxString();
}

MCContentDataBasePtr ClipTextJoinJob::TakeClip()
{
    // m_clip belongs to the thread until m_done is set; reading it earlier would be a data race.
    if (!m_done.load())
        return nullptr;
    return std::move(m_clip);
}

void ClipTextJoinJob::Run()
{
    try {
        HistoryDatabaseConnection db;
        db.Open(m_fileName, m_key, SQLITE_OPEN_READONLY);
        db.SetBusyTimeout(kBusyTimeoutMs);
        // The clipboard's form straight away: no joined text of many
        // megabytes is copied, converted or moved on the window's thread.
        Utf16TextBuilder text;
        const bool complete = ForEachJoinedText(
            m_rows, m_options, [&db](const std::vector<PasteRow>& batch, JoinTexts& out) {
                LoadJoinTextBatch(db, batch, out);
            },
            [&](const wxString& piece, bool first) {
                if (!first)
                    text.Append(m_options.separator);
                text.Append(piece);
            },
            &m_cancel);
        db.Close();
        // An empty join leaves m_clip null but still counts as a success, so callers tell it from
        // a failed read by Succeeded.
        if (complete && !text.IsEmpty())
            m_clip = text.TakeClip();
        m_ok = true;
    } catch (const wxSQLite3::Exception&) {
        m_clip.reset();
    } catch (const std::exception&) {
        m_clip.reset();
    }
    // Setting m_done and taking the callback under one lock means OnDone either stores its
    // callback in time or sees the job as done, so none is lost or run twice. It is called outside
    // the lock, so it may call OnDone itself.
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> lock(m_onDoneMutex);
        m_done = true;
        done = std::move(m_onDone);
    }
    if (done && !m_cancel.load())
        done();
}

void ClipTextJoinJob::OnDone(std::function<void()> done)
{
    {
        std::lock_guard<std::mutex> lock(m_onDoneMutex);
        if (!m_done.load()) {
            m_onDone = std::move(done);
            return;
        }
    }
    // Reached only when the job had already ended; runs on the caller's thread, with the lock
    // released.
    if (done)
        done();
}

std::unique_ptr<ClipTextJoinJob> MyDataProvider::StartJoinTexts(const std::vector<PasteRow>& rows,
                                                                const JoinOptions& options)
{
    if (!m_searchWorker || rows.empty())
        return nullptr;
    // The job's constructor starts the thread, and std::system_error is what that throws when no
    // thread can be had. The caller then gets null, as for an empty selection.
    try {
        return std::make_unique<ClipTextJoinJob>(m_searchWorker->FileName(), m_searchWorker->Key(), rows, options);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

void MyDataProvider::GetJoinTexts(const std::vector<PasteRow>& batch, JoinTexts& out)
{
    if (!db || !db->IsOpen())
        return;
    // After a read error, `out` keeps the texts that arrived before it.
    try {
        LoadJoinTextBatch(*db, batch, out);
    } catch (const wxSQLite3::Exception&) {
    }
}
