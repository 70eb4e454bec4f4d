#pragma once

// Joining the texts of many selected clips (copy or paste of a selection):
// the rows are read in batches, one query per batch, and the texts appended
// in the order of the selection as each batch arrives, so a selection of
// tens of thousands of rows costs a few hundred queries, never one per row.
// A join of a file database runs on a thread of its own, over a connection
// of its own, so the window stays responsive while it reads.

#include "core/history/HistoryPaste.h"

#include <wx/buffer.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wxSQLite3 { class Database; }

// Rows read by one query.
inline constexpr size_t kJoinRowsPerBatch = 500;

using JoinBatchLoader = std::function<void(const std::vector<PasteRow>& batch, JoinTexts& out)>;

// What JoinSelectedClipTexts does, with the texts taken from `load`, at
// most kJoinRowsPerBatch rows a call. `cancel` (optional) stops it early
// with an empty result.
wxString JoinClipTexts(const std::vector<PasteRow>& rows, const JoinOptions& options, const JoinBatchLoader& load,
                       const std::atomic<bool>* cancel = nullptr);

// The texts JoinClipTexts joins, one call each, in order (`first` for the
// first one); the separator is left to `put`. False when `cancel` stopped it.
bool ForEachJoinedText(const std::vector<PasteRow>& rows, const JoinOptions& options, const JoinBatchLoader& load,
                       const std::function<void(const wxString& text, bool first)>& put,
                       const std::atomic<bool>* cancel = nullptr);

// A CF_UNICODETEXT block made piece by piece, as MakeTextClip would make it
// from the pieces joined (no joined text of many megabytes is needed).
class Utf16TextBuilder
{
public:
    void Append(const wxString& text);
    // True while no character was appended.
    bool IsEmpty() const { return m_empty; }
    // The clip with the block and its terminating NUL unit; starts anew.
    MCContentDataBasePtr TakeClip();

private:
    wxMemoryBuffer m_bytes{size_t(1)};
    bool m_empty = true;
};

// One batch from a history database. Throws wxSQLite3::Exception.
void LoadJoinTextBatch(wxSQLite3::Database& db, const std::vector<PasteRow>& batch, JoinTexts& out);

class ClipTextJoinJob
{
public:
    // Starts at once. `fileName` and `key` open the same database file.
    ClipTextJoinJob(const wxString& fileName, const wxString& key, std::vector<PasteRow> rows,
                    const JoinOptions& options);
    // Stops the reading and waits for the thread.
    ~ClipTextJoinJob();
    ClipTextJoinJob(const ClipTextJoinJob&) = delete;
    ClipTextJoinJob& operator=(const ClipTextJoinJob&) = delete;

    bool IsDone() const { return m_done.load(); }
    // `done` runs once the text is ready: on the thread at its end, e.g. to
    // post an event, or here at once when it is ready already.
    void OnDone(std::function<void()> done);
    // Blocks until the thread has ended (tests).
    void Wait();
    // Valid once done: false when the file could not be read.
    bool Succeeded() const { return m_ok.load(); }
    // Once done: the joined text as a text clip, made on the thread (a
    // text of many megabytes costs the window nothing); null when the text
    // is empty. Taking it leaves nothing behind.
    MCContentDataBasePtr TakeClip();
    // The clip's text (tests).
    wxString TakeText();
    const std::vector<PasteRow>& Rows() const { return m_rows; }

private:
    void Run();

    const wxString m_fileName;
    const wxString m_key;
    const std::vector<PasteRow> m_rows;
    const JoinOptions m_options;
    std::mutex m_onDoneMutex;
    std::function<void()> m_onDone;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ok{false};
    MCContentDataBasePtr m_clip; // written by the thread before m_done
    std::thread m_thread;
};
