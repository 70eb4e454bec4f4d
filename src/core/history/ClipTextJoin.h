#pragma once

// Joining the texts of many selected clips (copy or paste of a selection):
// the rows are read in batches, one query per batch, and the texts appended
// in the order of the selection as each batch arrives, so a selection of
// tens of thousands of rows costs a few hundred queries, never one per row.
// A join of a file database runs on a thread of its own, over a connection
// of its own, so the window stays responsive while it reads.

#include "core/history/HistoryPaste.h"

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
    // Once done: the joined text (moved out; empty when nothing had text).
    wxString TakeText();
    // Once done: the same as a text clip made on the thread (the encoding
    // of a text of many megabytes costs the window nothing); null when the
    // text is empty. Taking one empties the other.
    MCContentDataBasePtr TakeClip();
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
    wxString m_text; // written by the thread before m_done
    MCContentDataBasePtr m_clip;
    std::thread m_thread;
};
