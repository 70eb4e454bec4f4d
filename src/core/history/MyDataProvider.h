#pragma once

// The store behind a history tab: one SQLite database (a file, or
// ":memory:") with the tables `log` (one row per clip) and `options`.
// Operations report failures in the log and return a failure value; only
// ReKey lets the access layer's exception through.
//
// The operations are spread over several files: this header's own block
// (MyDataProvider.cpp: open, upgrade, options, rekey, save, vacuum, file
// preview, counts; AddClip.cpp: adding clips and the duplicate list), then
// one marked block per further group, each defined in its own .cpp.

#include "core/history/DataProviderBase.h"
#include "core/history/FilterHelper.h"
#include "core/history/HistorySinks.h"
#include "db/SQLite.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ClipDeleteJob;
class ClipTextJoinJob;
struct JoinOptions;
struct PasteRow;
class DuplicateList;
class HistorySearchWorker;
class MCContentData;
class MCContentDataBase;

// The connection class of history databases: the provider, its search
// worker and the file preview all connect through it. The program makes no
// triggers, so a file from elsewhere runs none of its own; defensive mode
// and an untrusted schema keep it from doing more.
class HistoryDatabaseConnection : public wxSQLite3::Database
{
public:
    // Tests stand in for a refusing disk with a trigger in the file: while
    // set, connections opened from then on run the file's triggers.
    static void RunFileTriggersForTests(bool run);

protected:
    void ConfigureConnection(sqlite3* db) override;
};

// What ReadFileInfo finds in another history file.
struct HistoryFileInfo
{
    enum Status
    {
        Read = 0,       // read, or there is no file there yet
        NotReadable = 1, // not an SQLite database, or encrypted
        Failed = 2,      // any other error
    };
    int status = Read;
    int clips = 0;
    int starred = 0;
    int expiredImages = 0;
};

class MyDataProvider : public MyDataProviderBase
{
public:
    MyDataProvider();
    ~MyDataProvider() override;

    void Close() override;
    // fileName is a path or ":memory:"; an empty key opens without one. A
    // missing file is created; older schemas are upgraded in place.
    bool Open(const wxString& fileName, const wxString& key) override;
    // The last Open failed on a file that no password opens (its header
    // damaged, or no database at all): not a locked history.
    bool IsDamaged() const { return m_damaged; }
    // The last Open failed only because another connection held the file:
    // neither the key nor the file is known to be wrong.
    bool OpenMetLock() const override { return m_openMetLock; }

    // The window's connection waits at most a frame for a lock that another
    // connection holds; the statement then fails, changing nothing. Once
    // one has, the next ones fail at once until LockFreed: the window waits
    // for no program.
    static constexpr int kWindowBusyMs = 15;
    // Told on the GUI thread whenever a statement of this connection, or a
    // read for the window on another one, gave up on such a lock.
    void SetLockObserver(std::function<void()> observer) { m_lockObserver = std::move(observer); }
    // The failure is a lock held elsewhere: the observer is told and true
    // comes back (nothing to log); false for any other failure.
    bool NoteLockError(const wxSQLite3::Exception& e);
    void NoteLockMet();
    // The file let a reader in again: statements wait a frame once more.
    void LockFreed();
    bool IsLockMet() const { return m_lockMet; }
    // Throws wxSQLite3::Exception on failure; the database then stays usable
    // with the key it had, and so does the background search.
    bool ReKey(const wxString& newKey) override;

    wxString ReadOptionsString(const wxString& key);
    bool WriteOptionsString(const wxString& key, const wxString& value);
    // An unencrypted copy of the open database. The target is replaced only
    // once the copy is complete; on failure it stays as it was.
    bool SaveDBToFile(const wxString& path);
    bool VacuumDB();
    // At least 32 MiB and a quarter of the pages are free.
    bool IsVacuumNeeded();
    // Counts of another history file, read on a private read-only connection
    // with a short busy timeout. imageRetentionDays 0: no expired count.
    static HistoryFileInfo ReadFileInfo(const wxString& path, int imageRetentionDays);
    // Upgrade step: fills `url` of HTML clips from their "HTML Format".
    void ProcessDatabaseAndFillUrlField();

    // Adding a clip (AddClip.cpp). The row is committed before the call
    // returns. -1 when nothing was stored (error, too large, duplicate).
    int32_t AddNewLogEntry(const MCContentData& clip, DuplicateList* duplicates, bool checkDuplicates);
    // The same, saying why nothing was stored. Without waitForLocks a lock
    // held by another connection answers Busy at once instead of waiting
    // for the busy timeout; nothing was written then.
    struct AddClipResult
    {
        enum Status { Stored, Repeat, Busy, Failed } status = Failed;
        int32_t id = -1;
        wxString error; // Failed: the database's message, when there is one
    };
    AddClipResult AddClip(const MCContentData& clip, DuplicateList* duplicates, bool checkDuplicates,
                          bool waitForLocks);
    // The row of a clip whose compressed blob is given, on any connection
    // of this history (also a worker's); throws on failure. A description
    // given as UTF-8 is stored in place of the clip's own.
    static int32_t InsertClipRow(wxSQLite3::Database& conn, const MCContentData& clip, const void* bytes,
                                 size_t length, const std::string* descriptionUtf8 = nullptr);
    // A clip starred meanwhile is the user's: it stays. True when the row went.
    static bool DeleteUnstarredRow(wxSQLite3::Database& conn, int32_t id);
    // Whether row `id` stores exactly this compressed blob, read in slices;
    // false when the row is not there.
    static bool StoredBlobIs(wxSQLite3::Database& conn, int32_t id, const void* bytes, size_t length);
    // Deletes one unstarred clip unless a lock held elsewhere would make it
    // wait (Busy: nothing was deleted, try again later).
    enum class QuickDelete { Deleted, Left, Busy };
    QuickDelete DeleteClipWithoutWaiting(int32_t id, DuplicateList* duplicates);
    // Pushes the ids and blobs of the n newest rows, newest first.
    bool FillDuplicateList(DuplicateList* duplicates, size_t n);

    // Whether searches of this database run on a worker thread (a file
    // database while open).
    bool HasSearchWorker() const { return m_searchWorker != nullptr; }
    // Holds the file name and key every worker connection opens with.
    const HistorySearchWorker* GetSearchWorker() const { return m_searchWorker.get(); }
    // Moves whenever the worker is set aside (close, rekey), which drops the
    // search it was given: a caller still waiting for it posts it again.
    uint64_t GetSearchWorkerSerial() const { return m_searchWorkerSerial; }

    // ---- BEGIN history queries: list, counts, menu, preview, load, search ----
    // Defined in HistoryQueries.cpp. Reads only: none of these moves the
    // search worker's write generation.

    // Adds the root row, then the given rows (a background search's result)
    // or those of the list query with filter and limit (0 or below: all).
    bool FillTree(ClipListSink& tree, const FilterHelperPtr& filter, int limit,
                  const std::vector<ClipListRow>* rows = nullptr);
    // The clips newer (or older) than `id`, newest first.
    bool FillTreeWithFewItem(ClipListSink& tree, const FilterHelperPtr& filter, int id, bool newer,
                             int limit);
    // count below 1: every clip.
    bool FillClipMenu(ClipMenuSink& menu, int count);
    ClipCounts GetClipCounts();
    int GetCountClipInDatabase(const FilterHelperPtr& filter);
    // At least the number of clips, read from the first and last id alone
    // (ids only grow); 0 for an empty or closed history.
    int64_t ClipCountBound();
    int GetCountClipInDatabaseAfterSpecifiedItem(int id, const FilterHelperPtr& filter);
    wxArrayString GetApplicationNames();
    bool GetClipPreviewData(int id, ClipPreviewData& preview);
    wxString GetDescriptionById(int id);
    // Distinct format names of the newest clips, in UTF-16 code unit order.
    wxArrayString GetFormatNamesForLastXClips(int count);
    std::shared_ptr<MCContentData> GetMCContentDataFromDB(int id, bool decode);
    std::shared_ptr<MCContentDataBase> GetClipboardContentDataBase(int id, bool quiet, bool* tooLarge = nullptr);
    // n = 0 is the newest clip.
    std::shared_ptr<MCContentDataBase> GetClipboardContentDataForLastMinusNClip(int n);
    std::shared_ptr<MCContentData> GetClipboardContentDataForQuickPaste(int id, bool newer);

    // Background search; false when there is no worker (database in memory)
    // or the request could not be posted: the caller then searches itself.
    bool StartSearch(const FilterHelperPtr& filter, int limit);
    std::optional<HistorySearchResult> TakeSearchResult();
    void CancelSearch();
    // ---- END history queries ----

    // ---- BEGIN history changes and deletion ----
    // Stars, labels, titles, edits and swaps (HistoryChanges.cpp). Labels
    // are stored as ",a,b," (a lone "," for none); ids are written into the
    // statement in the caller's order.
    //
    // The window's changes do not fail on this program's own background
    // search: under the file's rollback journal a commit waits for every
    // reader, and the window's connection waits only a frame. A change that
    // meets the search (or comes while one is under way, or behind a change
    // kept before) is kept instead, the search is told to stop and to start
    // no other, and the change is made once it has let go: the operation
    // answers true then, as for a change made at once.
    //
    // Nor do they fail on another program's lock, as copies do not: a
    // change that meets one (or comes while another program holds the
    // file, or behind a change that waits for it) is kept, in order, until
    // the window says the file is free; the operation answers true and
    // ChangesWaitForFile says that it is not in the file yet. Searches go on
    // meanwhile. A kept change that the program ends before is told.

    // Runs `statements` (which throw on failure) as one such change; inside
    // another change they simply run, and inside a caller's transaction
    // they are made at once or fail, as the caller's commit is. Any other failure is logged with
    // `failure`, a format with the primary result code and the message
    // ("... Error (%d): %s"), or told through the lock observer; false then.
    // `after` runs once the change is made (not when it is made as the
    // store closes).
    bool ChangeStoredClips(const wxString& failure, std::function<void()> statements,
                           std::function<void()> after = {});
    // Told, on any thread, when kept changes can be made: the window calls
    // RunHeldChanges on its own thread then. Set before Open.
    void SetHeldChangesObserver(std::function<void()> ready) { m_heldChangesReady = std::move(ready); }
    // Told when a kept change failed after all, or was kept for the search
    // and then met another program's lock: what the window showed of it is
    // not in the file.
    void SetHeldChangeFailedObserver(std::function<void()> failed) { m_heldChangeFailed = std::move(failed); }
    // Told, on the GUI thread, whenever the kept changes begin to wait for
    // the file, one more joins them, or those that waited were made.
    void SetChangesWaitObserver(std::function<void()> changed) { m_changesWait = std::move(changed); }
    void RunHeldChanges();
    bool HasHeldChanges() const { return !m_heldChanges.empty(); }
    // The kept changes wait for a lock on the file that is not this
    // program's search (another program's); none of them is in it yet.
    bool ChangesWaitForFile() const { return m_waitForFile && !m_heldChanges.empty(); }
    std::size_t HeldChangeCount() const { return m_heldChanges.size(); }
    // Another program holds a lock on the open file that keeps writes out.
    bool FileHeldElsewhere() const;
    // The user chose to quit without the changes that wait: their loss is
    // no error to tell as the store closes.
    void LetHeldChangesGo() { m_heldChangesLetGo = true; }
    // starred 0 also clears the labels; otherwise a non-empty tag is moved
    // (or added) to the end of each clip's labels.
    bool SetStarredFlag(const std::vector<int32_t>& ids, int starred, const wxString& tag);
    // An empty tag removes every label of those clips; they stay starred.
    bool RemoveTag(const std::vector<int32_t>& ids, const wxString& tag);
    // On every starred clip and in the "tags" option, together or not at
    // all. An empty newTag deletes the label, an empty oldTag every label.
    // This and SwapClipsData also work inside a caller's transaction (a
    // failure then undoes only their own changes).
    bool RenameOrDeleteTag(const wxString& oldTag, const wxString& newTag);
    // The labels texts of those clips, joined in row order.
    wxString GetClipTags(const std::vector<int32_t>& ids);
    wxString GetClipTags(int32_t id);
    bool SetClipTitle(int32_t id, const wxString& title);
    // Stores the clip editor's result: title, description, blob and type.
    bool UpdateDataForEditClip(std::shared_ptr<MCContentData> clip);
    // Exchanges everything but the ids, so the clips change places in the
    // list. Both or neither change.
    bool SwapClipsData(int32_t a, int32_t b);

    // Deletion and image expiry (HistoryDelete.cpp). Starred clips go only
    // by DeleteClip or by a statement the clean-up builds itself.
    // Tells the duplicate list, which reloads when one of its clips went.
    bool DeleteClip(const std::vector<int32_t>& ids, DuplicateList* pDuplicateCheck);
    // The same on a thread and connection of its own (ClipDeleteJob.cpp);
    // null for a database in memory, which has no second connection, and
    // while changes are kept for the search. The caller tells the duplicate
    // list once the job succeeded.
    std::unique_ptr<ClipDeleteJob> StartDeleteClips(const std::vector<int32_t>& ids);
    // The texts of a selection joined on a thread and connection of its own
    // (ClipTextJoin.cpp); null for a database in memory.
    std::unique_ptr<ClipTextJoinJob> StartJoinTexts(const std::vector<PasteRow>& rows, const JoinOptions& options);
    // One batch of the texts a join takes, on this connection; nothing on
    // a read error.
    void GetJoinTexts(const std::vector<PasteRow>& batch, std::unordered_map<int, wxString>& out);
    // The n oldest unstarred clips.
    bool DeleteNOldRecord(int n);
    // Every unstarred clip.
    bool EmptyLog();
    int GetCountNotStarredClipInDatabase();
    // "count - appname" for unstarred clips, most clips first.
    wxArrayString GetListAppnamesAndCountForCleanupWizard();
    // Runs the whole statement held in the filter's condition text.
    bool RunSQLUsingFilter(FilterHelperPtr filter);
    // Unstarred image clips older than `days`; no value on failure.
    std::optional<int> CountExpiredImages(int days);
    // Deletes them in batches of 100, each committed by itself; returns the
    // ids of the committed deletions, also when a later batch failed. Inside
    // a caller's transaction the batches are savepoints: the ids are those
    // deleted within it, and the caller's commit or rollback decides.
    std::vector<int32_t> DeleteExpiredImages(int days);
    // A connection of its own to the open file (not for a database in
    // memory), for the clean-up and export workers; null on failure. It
    // waits for no lock here: while another program holds the file the key
    // is checked by the worker's first read.
    std::unique_ptr<HistoryDatabaseConnection> OpenWorkerConnection(bool readOnly);

private:
    // " 1, 2);": the tail of an "id IN (" list.
    static wxString IdListTail(const std::vector<int32_t>& ids);

public:
    // ---- END history changes and deletion ----

protected:
    // Gives a file database its background search and counts the writes of
    // the main connection for it; a database in memory gets none.
    void StartSearchWorker(const wxString& mainFileName, const wxString& key);
    // Removes the statement trace before the worker goes, so that no
    // callback reaches a deleted worker.
    void StopSearchWorker();

    std::unique_ptr<HistorySearchWorker> m_searchWorker;
    uint64_t m_searchWorkerSerial = 0;

private:
    std::unique_ptr<HistorySearchWorker> DetachSearchWorker();
    void AttachSearchWorker(std::unique_ptr<HistorySearchWorker> worker);

    struct HeldChange
    {
        wxString failure;
        std::function<void()> statements;
        std::function<void()> after;
    };
    // HeldBack: by this program's own search; Waits: for another lock.
    enum class ChangeOutcome { Made, HeldBack, Waits, Failed };
    // `mayKeep` false: a lock is a failure, whoever holds the file
    // (`metLock` says whether it was one).
    ChangeOutcome TryChange(const HeldChange& change, bool mayKeep, bool* metLock = nullptr);
    void KeepChange(HeldChange change, bool first);
    // The kept changes wait for the file: the search is let go meanwhile.
    void WaitForFile();
    void TellChangesWait();
    // With no search of the worker's left to wait for: every kept change,
    // in order, waiting for no lock; `afterwards` runs what follows each
    // one made. How many were not made for a lock.
    std::size_t MakeHeldChangesNow(bool afterwards);
    // Those the program could not make are an error of the log (a message
    // when the user chose to let them go).
    void TellChangesNotMade(std::size_t count);
    void EndSearchHold();
    // A search under way, or a job that holds the searches.
    bool OwnWorkHoldsFile();

    bool m_damaged = false;
    std::function<void()> m_lockObserver;
    std::deque<HeldChange> m_heldChanges;
    std::shared_ptr<void> m_searchHold; // while changes are kept
    bool m_inChange = false;
    std::function<void()> m_heldChangesReady;
    std::function<void()> m_heldChangeFailed;
    std::function<void()> m_changesWait;
    bool m_waitForFile = false;
    bool m_heldChangesLetGo = false;
    bool m_lockMet = false;
    bool m_openMetLock = false;
};

// The vacuum check's rule: at least 32 MiB and a quarter of the pages free.
bool IsVacuumWorthwhile(int64_t freePages, int64_t pageSize, int64_t pageCount);

// Number of clips and, when countStarred, of starred clips (else 0).
// Failures throw.
ClipCounts CountClips(wxSQLite3::Database& db, bool countStarred);

// Image clips created more than `days` calendar days ago, unstarred ones
// only when keepStarred: parameter 1 the type, parameter 2 the cut-off.
FilterHelperPtr MakeExpiredImagesFilter(int days, bool keepStarred);
// Failures throw.
int CountExpiredImageClips(wxSQLite3::Database& db, int days, bool keepStarred);
