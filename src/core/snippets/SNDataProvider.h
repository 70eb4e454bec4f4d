#pragma once

// The store of one snippet tab. The whole database file is loaded into a
// private in-memory database; every read and change of the snippet tree
// works on that copy, and saving writes the copy into a fresh file that
// replaces the target only while nobody else has changed it (otherwise the
// data goes to a conflict file beside it). Saving runs in the background
// 60 s after the last change, and at close; changes the file refuses at
// close go whole to a file of their own. The store can watch its file's
// folder and ask its tab to reload after an outside change.

#include "core/history/DataProviderBase.h"
#include "core/snippets/SnippetFileTransfer.h"
#include "core/snippets/SnippetItems.h"
#include "core/snippets/SnippetSaveQueue.h"
#include "core/snippets/SnippetSinks.h"
#include "core/snippets/SnippetTimer.h"

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace wxSQLite3 {
class Statement;
}

// What the store needs of its tab.
class SnippetStoreOwner
{
public:
    virtual ~SnippetStoreOwner() = default;
    // "/Tab/<n>".
    virtual wxString GetConfigGroup() const = 0;
    virtual bool HasOpenEditors() const = 0;
    // Called after an outside change; the tab replaces the whole store.
    virtual void ReloadDatabase() = 0;
    // What went wrong in the store, for the user to read in the window.
    virtual void ReportStoreProblem(const wxString& text);
    // A save to the store's file failed; SaveWorksAgain follows once a
    // later write to the file succeeds.
    virtual void ReportSaveFailure(const wxString& text) { ReportStoreProblem(text); }
    virtual void SaveWorksAgain() {}
    // Where unsaved changes go at close when neither their file nor its
    // folder takes them (empty: nowhere else).
    virtual wxString RescueFolder() const { return wxString(); }
};

// A folder's children in the wanted order (folder 0: the top level).
struct SNFolderOrder
{
    int64_t folderId = 0;
    std::vector<int64_t> ids;
};

// Item types in column `type` of table `common`.
enum SnippetType
{
    SNT_FOLDER = 0,
    SNT_RTF = 1,
    SNT_TEXT = 2,
    SNT_CLIP = 4,
    SNT_INVALID = 255,
};

class SNDataProvider : public MyDataProviderBase, public wxEvtHandler
{
public:
    static constexpr int kSaveTimerId = 10000;
    static constexpr int kReloadTimerId = 10001;
    static constexpr int kSaveDelayMs = 60000;
    static constexpr int kReloadDelayMs = 10000;
    static constexpr int kReloadRetryMs = 1000;

    // `timers` defaults to event-loop timers.
    SNDataProvider(SnippetStoreOwner* owner, bool readOnly, SnippetTimerFactory timers = {});
    ~SNDataProvider() override;

    // Saves when needed, then closes; stops the reload and the watcher.
    void Close() override;
    // Loads the file (created empty when missing) and prepares table
    // `common`. A wrong password gives false without a log record.
    bool Open(const wxString& fileName, const wxString& password) override;
    // Why the last Open failed (empty: a missing or wrong password).
    const wxString& GetOpenError() const { return openError; }
    bool IsEncrypted() override;
    // Writes the file with the new password (empty: none). False when the
    // file was not replaced (an error, or the data went to a conflict file,
    // which then carries the new password); the store keeps the old one.
    bool ReKey(const wxString& newPassword) override;
    // The same on the writer: false when no copy could be handed over
    // (`done` not run). `done` (ok, error) runs on this thread once written;
    // the new password holds from then on. Until then no save is started.
    bool ReKeyInBackground(const wxString& newPassword, std::function<void(bool, const wxString&)> done);

    // Every change of the in-memory copy is followed by this call.
    void NeedSaveDatabase();
    // True when nothing needed saving or the file was replaced. Waits for
    // the background writes before it.
    bool SaveDatabase();
    // Hands a copy of the changes to the writer and returns; what went
    // wrong is reported to the owner once the write ended.
    void SaveDatabaseInBackground();
    // Waits for the background writes and applies what they came to.
    void FinishSaves();
    // The save itself; throws wxSQLite3::Exception.
    bool SaveDatabaseFile(const wxString& password);
    // A copy of the in-memory database at another path (replaced). On
    // failure `error`, when given, receives the message; else it is logged.
    bool BackupDatabase(const wxString& targetPath, wxString* error = nullptr);
    // The same on the writer; `done` (ok, error) runs on this thread once it
    // is written. False when no copy could be handed over (`done` not run).
    bool BackupDatabaseInBackground(const wxString& targetPath,
                                    std::function<void(bool, const wxString&)> done);
    // Writes schema "main" of `source` over this store's file with the same
    // outside-change check as a save. Empty when replaced, else where the
    // data was left. Throws wxSQLite3::Exception.
    wxString ReplaceDatabaseFile(wxSQLite3::Database& source, const wxString& password);
    // The same on the writer, after the writes handed over before; `done`
    // (ok, leftAt, error) runs on this thread. False when no copy could be
    // handed over (`error` then says why). Until it ends no save is started.
    bool ReplaceDatabaseFileInBackground(wxSQLite3::Database& source, const wxString& password,
                                         std::function<void(bool, const wxString&, const wxString&)> done,
                                         wxString* error = nullptr);
    // The same, replacing the file as it is when the write begins: when
    // another program changed it since this store loaded or last wrote it,
    // that file is first copied whole to `keepChangedAt`. `done` (ok,
    // leftAt, error, keptAt) runs on this thread.
    bool ReplaceChangedFileInBackground(
        wxSQLite3::Database& source, const wxString& password, const wxString& keepChangedAt,
        std::function<void(bool, const wxString&, const wxString&, const wxString&)> done, wxString* error = nullptr);
    // Unsaved changes that the last save could not write to the store's
    // file go whole to a new file beside it, else in `folders`, in that
    // order (RescueCopyPath). `done` (path written, or empty and the error)
    // runs on this thread; once written the changes count as saved. False
    // when nothing waits for this (no failed save, or nothing unsaved).
    bool RescueUnsavedChanges(const std::vector<wxString>& folders, const wxDateTime& now,
                              std::function<void(const wxString& path, const wxString& error)> done);
    // What a rescue came to, for the user: with `path` where the changes
    // are, else `error` says why they are nowhere; `closed`: the store went
    // with them.
    wxString RescueReport(const wxString& path, const wxString& error, bool closed) const;
    // The last save to the file failed and no write to it succeeded since.
    bool SaveFailed() const { return saveFailed; }
    // Runs `then` on this thread once every write handed over has ended.
    void AfterWrites(std::function<void()> then);
    // A write is queued, running, or its result not yet applied.
    bool HasPendingWrites() const { return writer->HasWork(); }
    // Grows with every change of the in-memory copy.
    uint64_t ChangeCount() const { return changes; }
    // The watcher is created once the event loop runs.
    void WatchDatabaseFile(bool on);

    // The demo rows of a new default database; errors go to the caller.
    void CreateDemoSnippets();

    // ---- BEGIN tree data (SnippetTreeData.cpp) ----
    // Siblings are always read ORDER BY pos, id. Rows of unknown types are
    // left out with a log line; folders deeper than this are not descended.
    static constexpr int kMaxFolderDepth = 256;

    // folderItem null: a full refill from the hidden root. With patterns
    // (BuildLikePatterns: the first as typed, the others escaped with '!')
    // only matches and the folders holding them are shown. True when the
    // folder was read to its end.
    bool FillTree(SnippetTreeSink& tree, int64_t folderId, SnippetTreeItem folderItem,
                  const std::vector<wxString>& patterns);
    // Adds one stored item (a folder with everything below it); null when
    // there is no such row.
    SnippetTreeItem InsertItemInTree(SnippetTreeSink& tree, int64_t id, SnippetTreeItem parent,
                                     SnippetTreeItem previous, bool asFirst);
    bool FillClipMenu(SnippetMenuSink& menu, SnippetMenu root, int64_t folderId);
    // Null when the row is missing.
    SNDataPtr GetSnippetData(int64_t id);
    // Whether the row exists (a tree item may outlive it).
    bool HasSnippet(int64_t id);
    // column: "data", "description" or "name".
    wxString GetSnippetFieldText(int64_t id, const wxString& column);
    // id -1 inserts (and sets the id); otherwise the row must exist. pid and
    // pos of a stored item are never changed here.
    bool SaveSnippetData(const SNDataPtr& item);
    // Later siblings move up by one; everything below goes too.
    bool DeleteSnippet(int64_t id);
    // Throws wxSQLite3::Exception.
    void DeleteChildren(int64_t folderId);
    int64_t GetCountChildForId(int64_t folderId);
    // 0 (after an assertion) on failure.
    int ExecuteScalarHelper(const wxString& sql, const wxString& label);
    int ExecuteUpdateHelper(const wxString& sql, const wxString& label);
    // ---- END tree data ----

    // ---- BEGIN moves, copies and stored order (SnippetMoves.cpp) ----
    // Moves (or copies) an item to the end of a folder or before/after an
    // anchor there, renumbering the folders touched 1..n. A folder is never
    // placed into itself or below itself. The placed id, 0 on failure.
    int64_t PlaceSnippet(int64_t id, int64_t targetFolderId, int64_t anchorId, bool move, bool beforeAnchor);
    // Copies an item with everything below it; the copy keeps the pos values.
    // Throws wxSQLite3::Exception, also for a target inside the item.
    int64_t DuplicateSnippet(int64_t id, int64_t targetFolderId);
    // Appends a copy of another store's item (and all below it) to the top
    // level. 0 on failure.
    int64_t CopySnippetFromOtherDB(SNDataProvider& source, int64_t sourceId);
    // Throws wxSQLite3::Exception.
    int64_t CopySnippetTree(SNDataProvider& source, int64_t sourceId, int64_t pid, int64_t pos);
    // Throws wxSQLite3::Exception.
    SNFolderOrder GetChildIds(int64_t folderId);
    // Stores whole orders, writing only positions that differ.
    bool UpdateFolderPositions(const std::vector<SNFolderOrder>& orders);
    // True when some position was rewritten. Throws wxSQLite3::Exception.
    bool WriteFolderPositions(const std::vector<SNFolderOrder>& orders);
    // ---- END moves, copies and stored order ----

    bool IsDirty() const { return dirty; }
    // Unsaved changes that the user made, not only the store's own making
    // of its file at opening.
    bool HasUserChanges() const { return dirty && changes != openedChanges; }
    // After the unsaved changes went to a backup: the store is then
    // replaced without saving them again.
    void DiscardUnsavedChanges() { dirty = false; }
    // The reload after an outside change waits a little longer (the tab
    // could not put its unsaved changes anywhere yet).
    void PostponeReload() { reloadTimer->StartOnce(kReloadRetryMs); }
    bool IsReloadPending() const { return reloadTimer->IsRunning(); }
    // The password the store was opened with; kept in memory only.
    const wxString& GetPassword() const { return password; }
    bool IsReadOnly() const { return readOnly; }
    const wxString& GetFileName() const { return fileName; }
    bool IsWatching() const { return watcher != nullptr; }

    // Event entry points (public so that tests can feed them).
    void OnFileSystemEvent(wxFileSystemWatcherEvent& event);
    void OnTimerReload();
    void OnTimerSaveDB();

private:
    struct FillContext;
    bool FillFolder(FillContext& fill, int64_t folderId, SnippetTreeItem folderItem, int depth, int& shown);
    bool FillMenuLevel(SnippetMenuSink& sink, wxSQLite3::Statement& query, SnippetMenu menu, int64_t folderId, int depth,
                       const wxString& group);
    bool IsSameOrBelow(int64_t folderId, int64_t ancestorId);
    int64_t DuplicateBelow(int64_t id, int64_t targetFolderId, int depth);
    int64_t CopyTreeBelow(SNDataProvider& source, int64_t sourceId, int64_t pid, int64_t pos, int depth);
    void CreateWatcher();
    void StopWatching();
    // To the owner (the window), else to the log.
    void Report(const wxString& text);
    void ReportSaveFailure(const wxString& error);
    // A write reached the file: a failure told before is over.
    void NoteFileWritten();
    // No change since the opening but the store's own making of its file.
    bool OnlyOwnChanges() const { return changes == openedChanges; }
    // After a failed save of only those.
    void ForgetOwnChanges();
    void ReportConflict(const wxString& keptIn);
    // Writes a copy of the store to its file and waits; throws on failure.
    SnippetSaveQueue::Result WriteAndWait(const wxString& pass);

    bool dirty = false;
    bool saveFailed = false;
    wxString lastSaveError;
    uint64_t changes = 0;
    // `changes` once the opening had made what it makes itself.
    uint64_t openedChanges = 0;
    // Writes that replace the file (a new password, a restore) still out:
    // a save of the copy now would undo them.
    int replacing = 0;
    bool readOnly;
    wxString fileName;
    // Absolute form of fileName, compared with the watcher's paths.
    wxString watchedPath;
    wxString password;
    wxString openError;
    std::unique_ptr<wxFileSystemWatcher> watcher;
    bool watchWanted = false;
    // The file as loaded or as last written by this store: a later identity
    // that differs means somebody else changed it.
    FileIdentity fileIdentity;
    std::unique_ptr<SnippetTimer> reloadTimer;
    std::unique_ptr<SnippetTimer> saveTimer;
    SnippetStoreOwner* owner;
    // Last: stopped (after its writes) before anything it reports to goes.
    std::unique_ptr<SnippetSaveQueue> writer;
};
