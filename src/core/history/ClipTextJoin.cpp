#include "core/history/ClipTextJoin.h"

#include "core/ClipBlob.h"
#include "core/ClipData.h"
#include "core/HistorySearchWorker.h"
#include "core/MyDataProvider.h"

#include <sqlite3.h>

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

wxString JoinClipTexts(const std::vector<PasteRow>& rows, const JoinOptions& options, const JoinBatchLoader& load,
                       const std::atomic<bool>* cancel)
{
    wxString result;
    const size_t n = rows.size();
    std::vector<PasteRow> batch;
    batch.reserve(kJoinRowsPerBatch);
    JoinTexts texts;
    auto flush = [&] {
        texts.clear();
        load(batch, texts);
        for (const PasteRow& row : batch) {
            const auto it = texts.find(row.id);
            if (it == texts.end())
                continue;
            if (row.type == ClipTypeFiles) {
                wxString text = it->second;
                text.Replace(wxS("\n"), wxS("\r\n"));
                result << text << options.separator;
            } else {
                result << it->second << options.separator;
            }
        }
        batch.clear();
    };
    for (size_t c = 0; c < n; ++c) {
        if (cancel && cancel->load())
            return wxString();
        const PasteRow& row = rows[options.reverse ? n - 1 - c : c];
        if (!RowPasses(options, row.type))
            continue;
        batch.push_back(row);
        if (batch.size() == kJoinRowsPerBatch)
            flush();
    }
    if (!batch.empty())
        flush();
    if (cancel && cancel->load())
        return wxString();
    if (!options.separator.empty() && !result.empty())
        result.RemoveLast(options.separator.length());
    return result;
}

void LoadJoinTextBatch(wxSQLite3::Database& db, const std::vector<PasteRow>& batch, JoinTexts& out)
{
    std::vector<int> fileIds, textIds;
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
            if (DeserializeClip(clip, blob, true) && clip.HasFormat(CF_UNICODETEXT))
                out[rs.GetInt(0)] = GetClipText(clip);
        }
    }
}

ClipTextJoinJob::ClipTextJoinJob(const wxString& fileName, const wxString& key, std::vector<PasteRow> rows,
                                 const JoinOptions& options)
    : m_fileName(fileName.Clone()), m_key(key.Clone()), m_rows(std::move(rows)), m_options([&options] {
          JoinOptions copy = options;
          copy.separator = options.separator.Clone();
          return copy;
      }())
{
    m_thread = std::thread([this] { Run(); });
}

ClipTextJoinJob::~ClipTextJoinJob()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ClipTextJoinJob::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

wxString ClipTextJoinJob::TakeText()
{
    if (!m_done.load())
        return wxString();
    m_clip.reset();
    return std::move(m_text);
}

MCContentDataBasePtr ClipTextJoinJob::TakeClip()
{
    if (!m_done.load())
        return nullptr;
    m_text.clear();
    return std::move(m_clip);
}

void ClipTextJoinJob::Run()
{
    try {
        HistoryDatabaseConnection db;
        db.Open(m_fileName, m_key, SQLITE_OPEN_READONLY);
        db.SetBusyTimeout(kBusyTimeoutMs);
        m_text = JoinClipTexts(
            m_rows, m_options, [&db](const std::vector<PasteRow>& batch, JoinTexts& out) {
                LoadJoinTextBatch(db, batch, out);
            },
            &m_cancel);
        db.Close();
        if (!m_text.empty())
            m_clip = MakeTextClip(m_text);
        m_ok = true;
    } catch (const wxSQLite3::Exception&) {
        m_text.clear();
    } catch (const std::exception&) {
        m_text.clear();
    }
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
    if (done)
        done();
}

std::unique_ptr<ClipTextJoinJob> MyDataProvider::StartJoinTexts(const std::vector<PasteRow>& rows,
                                                                const JoinOptions& options)
{
    if (!m_searchWorker || rows.empty())
        return nullptr;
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
    try {
        LoadJoinTextBatch(*db, batch, out);
    } catch (const wxSQLite3::Exception&) {
    }
}
