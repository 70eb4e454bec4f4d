#pragma once

// Writes snapshots of a snippet store on a thread of its own, in the order
// they were handed over. The GUI thread only takes the snapshot: making the
// file, syncing it and renaming it over the target happen on the writer, so
// the file on disk is the old one or the new one at every moment. What each
// write came to is handed back on the GUI thread, in order, by Collect or
// Flush.

#include "core/snippets/SnippetFileTransfer.h"

#include <wx/string.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wxSQLite3 {
class Database;
}

class SnippetSaveQueue
{
public:
    struct Result
    {
        bool ok = false;
        int code = 0;           // error code when !ok
        wxString error;         // error text when !ok
        wxString conflictPath;  // the file kept beside a changed target
        FileIdentity identity;  // the target after a checked write
        wxString writtenTo;     // which target took an unchecked copy
        wxString keptAt;        // where the file found changed was copied
    };
    using Done = std::function<void(const Result&)>;

    // `wake` is called on the writer after each write, so that the owner
    // can have Collect run on its own thread; may be empty.
    explicit SnippetSaveQueue(std::function<void()> wake = {});
    // Writes what was handed over, then stops the writer.
    ~SnippetSaveQueue();
    SnippetSaveQueue(const SnippetSaveQueue&) = delete;
    SnippetSaveQueue& operator=(const SnippetSaveQueue&) = delete;

    // Takes a copy of schema "main" of `db` and queues its write to
    // `target`. With `checked` the target is replaced only while it is the
    // file the previous checked write left (see SetIdentity). Throws wxSQLite3::Exception when no copy
    // could be taken.
    void Push(wxSQLite3::Database& db, const wxString& target, const wxString& password, bool checked,
              Done done);
    // An unchecked copy that goes to the first of `targets` that takes it
    // (the result's writtenTo); the error is the last target's.
    void PushCopy(wxSQLite3::Database& db, const std::vector<wxString>& targets, const wxString& password, Done done);
    // A checked write against the file as it is when the write begins: a
    // file that is not the one the previous checked write left is first
    // copied whole to `keepChangedAt` (the result's keptAt), and nothing is
    // written when that copy fails.
    void PushOverChanged(wxSQLite3::Database& db, const wxString& target, const wxString& password,
                         const wxString& keepChangedAt, Done done);
    // `done` runs once every write handed over before it has ended.
    void PushMarker(Done done);
    // The file a checked write expects to find; only while nothing is queued.
    void SetIdentity(const FileIdentity& identity);
    // Runs the Done of every finished write.
    void Collect();
    // Waits for every queued write, then collects.
    void Flush();
    // Queued, being written, or finished and not collected.
    bool HasWork() const;

private:
    struct Job;
    std::unique_ptr<Job> MakeJob(wxSQLite3::Database& db, const wxString& target, const wxString& password,
                                 bool checked, Done done);
    void Enqueue(std::unique_ptr<Job> job);
    void Run();

    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Job>> m_queue;
    std::deque<std::pair<Done, Result>> m_finished;
    bool m_writing = false;
    bool m_stop = false;
    // Used by the writer only while a job runs, else by the owner.
    FileIdentity m_identity;
    std::thread m_thread;
};
