/*
 * Keeps a tab's snippets in an in-memory SQLite copy and hands snapshots of it to a writer queue
 * that puts them on disk. A change goes through NeedSaveDatabase, which marks the copy dirty and
 * starts the save timer; the timer pushes a snapshot, and the result, applied later on this
 * thread, updates `fileIdentity` or brings the dirty mark back. Foreground saves push in the same
 * way and then flush, so their results are applied before they return. `fileIdentity` also lets
 * the reload timer tell this store's own writes from outside ones. `replacing` holds background
 * saves back while a new password or a restore is being written.
 */
#include "core/snippets/SNDataProvider.h"

#include "core/snippets/SnippetBackups.h"
#include "db/SQLite.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The "id" declared here passes HasIntegerKey, and AUTOINCREMENT keeps the id of a deleted item
// from being given to a new one. A row inserted with defaults alone is a top-level text item: pid
// 0, type 2 (SNT_TEXT).
constexpr const char* kCreateCommon =
    "CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
    "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null default '',"
    "data TEXT not null default '',description TEXT not null default '');";

// OnFileSystemEvent compares paths as plain strings, so "." and ".." parts have to be gone from
// the stored one.
wxString AbsolutePath(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return name.GetFullPath();
}

// Every item is found, filled and changed by its id, and a new item takes
// the row id as its id: so "id" must be the row id itself. Without a key
// that SQLite keeps unique, one id may stand for several rows and a fill
// multiplies at every level; an "INTEGER PRIMARY KEY DESC" or a table
// WITHOUT ROWID keeps an id of its own (2.5 read as 2, new items get none).
bool HasIntegerKey(wxSQLite3::Database& db)
{
    // SQLite lists an index of origin "pk" only for a key that is not the
    // row id.
    wxSQLite3::ResultSet indexes = db.ExecuteQuery("PRAGMA index_list(common);");
    while (indexes.NextRow()) {
        if (indexes.GetString("origin") == "pk")
            return false;
    }
    indexes.Finalize();

    // The "pk" column of table_info is 0 for a column outside the key, else its place in the key.
    // PRIMARY KEY(id, pid) would count two keys and a table without a key none, and both are
    // refused. Names and types are compared without case, as SQLite does; the type must be exactly
    // INTEGER, because "INT" does not make the column the row id.
    bool idIsKey = false;
    int keys = 0;
    wxSQLite3::ResultSet columns = db.ExecuteQuery("PRAGMA table_info(common);");
    while (columns.NextRow()) {
        if (columns.GetInt("pk") == 0)
            continue;
        ++keys;
        idIsKey = idIsKey || (columns.GetString("name").IsSameAs("id", false) &&
                              columns.GetString("type").IsSameAs("INTEGER", false));
    }
    columns.Finalize();
    return idIsKey && keys == 1;
}

// A folder as one absolute path without a trailing separator.
wxString FolderPath(const wxString& folder)
{
    wxFileName name = wxFileName::DirName(folder);
    name.MakeAbsolute();
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return name.GetPath();
}

// GetActive gives null before a loop has been started, which counts as not running.
bool EventLoopRuns()
{
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop && loop->IsRunning();
}

} // namespace

SNDataProvider::SNDataProvider(SnippetStoreOwner* owner_, bool readOnly_, SnippetTimerFactory timers)
    : readOnly(readOnly_), owner(owner_)
{
    if (!timers)
        timers = EventLoopTimers();
    saveTimer = timers(kSaveTimerId, [this] { OnTimerSaveDB(); });
    reloadTimer = timers(kReloadTimerId, [this] { OnTimerReload(); });
    Bind(wxEVT_FSWATCHER, &SNDataProvider::OnFileSystemEvent, this);
    // The writer's results are applied on this thread: the event loop's,
    // or else at the next FinishSaves.
    writer = std::make_unique<SnippetSaveQueue>([this] {
        if (wxTheApp)
            CallAfter([this] { writer->Collect(); });
    });
}

// Virtual calls in a destructor do not reach a derived class, and the qualified name says so. A
// second Close is harmless: without an open database nothing is saved or rescued.
SNDataProvider::~SNDataProvider()
{
    SNDataProvider::Close();
}

void SNDataProvider::Close()
{
    // SaveDatabase also returns false when the data went to a conflict file, but then `dirty` is
    // already clear. Only a save that failed outright leaves it set, and only then is a rescue
    // tried.
    if (IsOpen() && !SaveDatabase() && dirty) {
        // The store is the only copy of these changes, and it goes now.
        std::vector<wxString> folders;
        if (owner)
            folders.push_back(owner->RescueFolder());
        wxString path, error;
        if (RescueUnsavedChanges(folders, wxDateTime::Now(), [&](const wxString& p, const wxString& e) {
                path = p;
                error = e;
            })) {
            // The callback writes to `path` and `error` by reference, so it must have run before
            // they are read and before this block ends.
            FinishSaves();
            Report(RescueReport(path, error, true));
        }
    }
    // Results still out are applied while the database and the members they change are in place.
    FinishSaves();
    MyDataProviderBase::Close();
    // Nothing is left to save once the connection is gone.
    saveTimer->Stop();
    StopWatching();
}

bool SNDataProvider::Open(const wxString& fileName_, const wxString& password_)
{
    // Closing comes before the members are overwritten: it may save the previous store, which
    // needs the old `fileName` and `password`. If neither that save nor the rescue worked, `dirty`
    // is still set and has to be cleared for the new file.
    Close();
    dirty = false;
    openError.clear();
    fileName = fileName_;
    watchedPath = AbsolutePath(fileName_);
    password = password_;

    bool watch = false;
    wxString group;
    if (owner)
        group = owner->GetConfigGroup();
    if (const wxConfigBase* config = wxConfigBase::Get(false)) {
        watch = config->ReadBool("/Options/WatchSnippetsDB", false);
        // The global setting is the default for the tab's own: with the global one true and the
        // tab's false, the file is not watched; with no entry for the tab, the global one holds.
        if (!group.empty())
            watch = config->ReadBool(group + "/WatchSnippetsDB", watch);
    }
    // When the event loop already runs, the folder is watched before the file is read, so a change
    // during loading still gives an event. A failed open ends in Close, which stops the watching
    // again.
    if (watch)
        WatchDatabaseFile(true);

    try {
        db = std::make_unique<wxSQLite3::Database>();
        fileIdentity = LoadDatabaseIntoMemory(*db, fileName, password);
        // The writer and this store must start from the same identity, or the first save would be
        // judged against the wrong file.
        writer->SetIdentity(fileIdentity);

        if (db->TableExists("common")) {
            if (!HasIntegerKey(*db)) {
                openError = wxString::Format(_("The snippets file cannot be used and was left unchanged:\n%s\n\nIts "
                                               "table \"common\" has no integer key \"id\", so its items cannot be "
                                               "told apart."),
                                             fileName);
                Report(openError);
                // `dirty` is still false at this point, so closing writes nothing to the refused
                // file.
                Close();
                return false;
            }
            bool hasDescription = false;
            wxSQLite3::ResultSet columns = db->ExecuteQuery("PRAGMA table_info(common);");
            while (columns.NextRow())
                hasDescription = hasDescription || columns.GetString("name") == "description";
            columns.Finalize();
            if (!hasDescription) {
                db->ExecuteUpdate("Alter table common add description TEXT not null default '';");
                NeedSaveDatabase();
            }
        } else {
            // The table and its demo rows are committed as one unit. Demo rows depend on the file
            // name: a new "work.sdb" starts with an empty table.
            wxSQLite3::Transaction create(db.get(), 0);
            db->ExecuteUpdate(kCreateCommon);
            if (fileName.EndsWith("snippets.sdb"))
                CreateDemoSnippets();
            create.Commit();
            NeedSaveDatabase();
        }
        // Every fill reads one folder's children in order; without this a
        // fill scans the table once per folder. Old files gain it in memory
        // and keep it from the next save on.
        db->ExecuteUpdate("CREATE INDEX IF NOT EXISTS common_pid_pos_id ON common(pid, pos, id);");
        // Creating the table or adding the column has raised `changes` by one, say from 0 to 1.
        // Storing 1 here makes HasUserChanges false although the copy is dirty; the first edit
        // makes it 2 and so a user change. `changes` is not reset between openings, so only the
        // comparison has a meaning, not the number.
        openedChanges = changes;
        return true;
    } catch (const wxSQLite3::Exception& e) {
        // A missing or wrong password: the tab asks for it, nothing to report.
        if (PrimaryResultCode(e) != SQLITE_NOTADB) {
            openError = wxString::Format(_("Cannot open the snippets file:\n%s\n\n%s"), fileName, e.GetMessage());
            Report(openError);
        }
        // Nothing of a failed open may be written back.
        dirty = false;
        Close();
        return false;
    }
}

bool SNDataProvider::IsEncrypted()
{
    // Judged by the password held for the next save, so it turns false once ReKey has succeeded
    // with an empty one.
    return IsOpen() && !password.empty();
}

bool SNDataProvider::ReKey(const wxString& newPassword)
{
    wxCHECK_MSG(!readOnly, false, "Database should be writable");
    wxCHECK_MSG(IsOpen(), false, "Database should be opened");
    try {
        // False without an exception means a conflict, which SaveDatabaseFile has already
        // reported.
        if (!SaveDatabaseFile(newPassword))
            return false;
        password = newPassword;
        return true;
    } catch (const wxSQLite3::Exception& e) {
        wxLogError("Can't save database: %s.\nError (%d): %s", fileName, PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

bool SNDataProvider::ReKeyInBackground(const wxString& newPassword, std::function<void(bool, const wxString&)> done)
{
    wxCHECK_MSG(!readOnly, false, "Database should be writable");
    wxCHECK_MSG(IsOpen(), false, "Database should be opened");
    // The snapshot holds the unsaved changes, so `dirty` is cleared once it is handed over. The
    // old value is kept for the callback, which puts it back when the file was not replaced.
    const bool wasDirty = dirty;
    try {
        writer->Push(*db, fileName, newPassword, true,
                     [this, wasDirty, newPassword, done = std::move(done)](const SnippetSaveQueue::Result& r) {
                         --replacing;
                         // A write that ended in a conflict file also has `ok` set, so both
                         // conditions are needed before the new password may be taken over.
                         if (r.ok && r.conflictPath.empty()) {
                             fileIdentity = r.identity;
                             password = newPassword;
                             NoteFileWritten();
                             done(true, wxString());
                             return;
                         }
                         // The file keeps the old password, and the changes
                         // are saved again with it.
                         dirty = dirty || wasDirty;
                         if (dirty)
                             saveTimer->StartOnce(kSaveDelayMs);
                         // The low byte of an extended SQLite code is its primary code:
                         // SQLITE_IOERR_WRITE, 778, is logged as 10, SQLITE_IOERR.
                         if (!r.ok)
                             wxLogMessage("Can't save database: %s.\nError (%d): %s", fileName, r.code & 0xFF, r.error);
                         else
                             ReportConflict(r.conflictPath);
                         done(false, r.error);
                     });
    } catch (const wxSQLite3::Exception& e) {
        wxLogMessage("Can't save database: %s.\nError (%d): %s", fileName, PrimaryResultCode(e), e.GetMessage());
        return false;
    }
    // These steps follow the push, so an exception from it leaves the dirty mark, the timer and
    // the counter as they were. Each increment is matched by the decrement at the start of the
    // callback, whatever the write came to; a missed one would put off background saves for good.
    ++replacing;
    dirty = false;
    saveTimer->Stop();
    return true;
}

// Each call starts the delay anew: changes at 0 s and 50 s are saved together at 110 s.
void SNDataProvider::NeedSaveDatabase()
{
    wxASSERT_MSG(!readOnly, "Database should be writable");
    ++changes;
    dirty = true;
    saveTimer->StartOnce(kSaveDelayMs);
}

// Callers must have `dirty` set before this call, because HasUserChanges reads it and the user is
// told nothing without it. The failure and its text are recorded first in either case;
// RescueUnsavedChanges and RescueReport rely on them.
void SNDataProvider::ReportSaveFailure(const wxString& error)
{
    saveFailed = true;
    lastSaveError = error;
    // Only what the store made itself waits (a new file, an added column):
    // the user has lost nothing, and the next opening makes it again.
    if (!HasUserChanges())
        return;
    const wxString text = wxString::Format(_("Could not save the snippets file:\n%s\n\n%s\n\nYour changes are kept "
                                             "while the program runs; use File > Back up to keep a copy."),
                                           fileName, error);
    if (owner)
        owner->ReportSaveFailure(text);
    else
        wxLogError("%s", text);
}

void SNDataProvider::NoteFileWritten()
{
    // Only the first success after a failure reaches the owner, so ordinary saves do not call
    // SaveWorksAgain.
    if (!saveFailed)
        return;
    saveFailed = false;
    lastSaveError.clear();
    if (owner)
        owner->SaveWorksAgain();
}

bool SNDataProvider::RescueUnsavedChanges(const std::vector<wxString>& folders, const wxDateTime& now,
                                          std::function<void(const wxString& path, const wxString& error)> done)
{
    // Besides user changes this needs a failed save on record: changes that merely wait for the
    // save timer are not rescued.
    if (readOnly || !HasUserChanges() || !saveFailed || !db || !db->IsOpen())
        return false;
    // The file's own folder comes first, then the given ones in their order. All pass through
    // FolderPath, so that "/data/notes/" and "/data/notes" compare equal and a folder is tried
    // once.
    std::vector<wxString> places{FolderPath(wxFileName(watchedPath).GetPath())};
    for (const wxString& folder : folders) {
        if (folder.empty())
            continue;
        const wxString place = FolderPath(folder);
        if (std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    }
    std::vector<wxString> targets;
    for (const wxString& place : places)
        targets.push_back(snbackup::RescueCopyPath(place, fileName, now, [](const wxString& p) {
            // NO_FOLLOW looks at the link itself, so a link to nowhere also counts as an existing
            // name.
            return wxFileName::Exists(p, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
        }));
    // Marks the state the copy is taken from. If `changes` is 7 here and an edit makes it 8 before
    // the write ends, the store stays dirty, as the rescue file lacks that edit.
    const uint64_t at = changes;
    try {
        writer->PushCopy(*db, targets, password, [this, at, done](const SnippetSaveQueue::Result& r) {
            if (!r.ok) {
                done(wxString(), r.error);
                return;
            }
            // A change made after the copy was taken is not in it.
            if (changes == at) {
                dirty = false;
                saveTimer->Stop();
            }
            done(r.writtenTo, wxString());
        });
    } catch (const wxSQLite3::Exception& e) {
        done(wxString(), e.GetMessage());
    }
    // True also after an exception, since `done` has then already run with the error; false
    // promises that it never runs.
    return true;
}

wxString SNDataProvider::RescueReport(const wxString& path, const wxString& error, bool closed) const
{
    // `lastSaveError` still names the failure that led here, because a rescue writes another file
    // and does not call NoteFileWritten.
    if (!path.empty())
        return wxString::Format(_("Could not save the snippets file:\n%s\n\n%s\n\nYour unsaved changes were saved "
                                  "to a separate file instead:\n%s\n\nTo get them back, choose File > Restore, then "
                                  "\"Custom file\" and that file."),
                                fileName, lastSaveError, path);
    if (closed)
        return wxString::Format(_("Could not save the snippets file:\n%s\n\n%s\n\nYour unsaved changes could not be "
                                  "saved to a separate file either, and were lost when the snippets were closed:\n%s"),
                                fileName, lastSaveError, error);
    return wxString::Format(_("Could not save the snippets file:\n%s\n\n%s\n\nYour unsaved changes could not be "
                              "saved to a separate file either:\n%s"),
                            fileName, lastSaveError, error);
}

void SNDataProvider::ReportConflict(const wxString& keptIn)
{
    Report(wxString::Format(_("Another program changed the snippets file:\n%s\n\nYour unsaved changes were not "
                              "written over it; they were saved to a separate file:\n%s\n\nTo get them back, "
                              "choose File > Restore, then \"Custom file\" and that file."),
                            fileName, keptIn));
}

void SNDataProvider::FinishSaves()
{
    // The callbacks run inside this call, so `dirty`, `fileIdentity` and `password` may differ
    // afterwards. Code that depends on them has to read them after it.
    writer->Flush();
}

bool SNDataProvider::SaveDatabase()
{
    FinishSaves();
    // Tested only after the wait: a background save that failed sets `dirty` again, and its
    // changes then belong to this save.
    if (readOnly || !dirty)
        return true;
    try {
        return SaveDatabaseFile(password);
    } catch (const wxSQLite3::Exception& e) {
        if (OnlyOwnChanges()) {
            ForgetOwnChanges();
            return true;
        }
        // The code for a report of the fault; the user reads the text below.
        wxLogMessage("Can't save database: %s.\nError (%d): %s", fileName, PrimaryResultCode(e), e.GetMessage());
        ReportSaveFailure(e.GetMessage());
        return false;
    }
}

void SNDataProvider::ForgetOwnChanges()
{
    // Only what the store made itself waited (a new file, an added column):
    // the user has lost nothing, and the next opening makes it again. A
    // folder that refuses it is tried neither again nor told of (at the end
    // of a run with a read-only data folder it was logged three times).
    dirty = false;
    saveTimer->Stop();
}

void SNDataProvider::SaveDatabaseInBackground()
{
    if (readOnly || !dirty || !db || !db->IsOpen())
        return;
    // A snapshot taken now would be queued behind the replacement and put the old contents or
    // password back. The copy stays dirty and the attempt is repeated every second until the
    // replacement has ended.
    if (replacing > 0) {
        saveTimer->StartOnce(kReloadRetryMs);
        return;
    }
    try {
        writer->Push(*db, fileName, password, true, [this](const SnippetSaveQueue::Result& r) {
            // Judged when the write has ended, not when it was handed over: an edit made meanwhile
            // raises `changes`, and the failure is then reported.
            if (!r.ok && OnlyOwnChanges()) {
                ForgetOwnChanges();
            } else if (!r.ok) {
                // Kept for the next save, as a failed save in the foreground.
                dirty = true;
                wxLogMessage("Can't save database: %s.\nError (%d): %s", fileName, r.code & 0xFF, r.error);
                ReportSaveFailure(r.error);
            } else if (!r.conflictPath.empty()) {
                NoteFileWritten();
                ReportConflict(r.conflictPath);
            } else {
                fileIdentity = r.identity;
                NoteFileWritten();
            }
        });
    } catch (const wxSQLite3::Exception& e) {
        ReportSaveFailure(e.GetMessage());
        return;
    }
    // Cleared at the handover rather than in the callback, so a change made while the write runs
    // sets it again and gets a save of its own. After an exception from the push this is not
    // reached and the changes stay unsaved.
    dirty = false;
    saveTimer->Stop();
}

// Turns the writer's result into a return value or an exception on this thread. A conflict is no
// exception; `fileIdentity` then stays as it was, so the other program's file still counts as
// changed.
SnippetSaveQueue::Result SNDataProvider::WriteAndWait(const wxString& pass)
{
    FinishSaves();
    SnippetSaveQueue::Result result;
    writer->Push(*db, fileName, pass, true, [&result](const SnippetSaveQueue::Result& r) { result = r; });
    writer->Flush();
    if (!result.ok)
        throw wxSQLite3::Exception(result.code, result.error);
    if (result.conflictPath.empty())
        fileIdentity = result.identity;
    return result;
}

bool SNDataProvider::SaveDatabaseFile(const wxString& pass)
{
    if (!db || !db->IsOpen())
        throw wxSQLite3::Exception(wxSQLite3::kLayerError, "No Database opened");
    const SnippetSaveQueue::Result result = WriteAndWait(pass);
    // An exception has skipped this, so a failed save stays dirty. A conflict clears it as well,
    // although false is returned, because the data is whole in the conflict file.
    dirty = false;
    saveTimer->Stop();
    NoteFileWritten();
    if (!result.conflictPath.empty()) {
        ReportConflict(result.conflictPath);
        return false;
    }
    return true;
}

bool SNDataProvider::BackupDatabase(const wxString& targetPath, wxString* error)
{
    if (!IsOpen())
        return false;
    // Earlier writes are settled first. The copy itself comes from memory, so it includes unsaved
    // changes, but these stay marked as unsaved: the store's own file has not received them.
    FinishSaves();
    SnippetSaveQueue::Result result;
    try {
        writer->Push(*db, targetPath, password, false, [&result](const SnippetSaveQueue::Result& r) { result = r; });
        writer->Flush();
    } catch (const wxSQLite3::Exception& e) {
        result.code = e.GetErrorCode();
        result.error = e.GetMessage();
    }
    if (result.ok)
        return true;
    if (error)
        *error = result.error;
    else
        wxLogError("Can't backup database: %s.\nError (%d): %s", fileName, result.code & 0xFF, result.error);
    return false;
}

bool SNDataProvider::BackupDatabaseInBackground(const wxString& targetPath,
                                                std::function<void(bool, const wxString&)> done)
{
    if (!IsOpen())
        return false;
    try {
        writer->Push(*db, targetPath, password, false,
                     [done = std::move(done)](const SnippetSaveQueue::Result& r) { done(r.ok, r.error); });
        return true;
    } catch (const wxSQLite3::Exception& e) {
        wxLogError("Can't backup database: %s.\nError (%d): %s", fileName, PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

wxString SNDataProvider::ReplaceDatabaseFile(wxSQLite3::Database& source, const wxString& pass)
{
    // The file is written directly on this thread, not through the queue, so no queued write may
    // still be under way. For the same reason the writer has to be told the new identity by hand
    // below.
    FinishSaves();
    const wxString result = SaveDatabaseFromMemory(source, fileName, pass, &fileIdentity);
    if (result.empty()) {
        // The save timer may still fire after this; it finds nothing dirty and does no work.
        dirty = false;
        writer->SetIdentity(fileIdentity);
        NoteFileWritten();
    }
    return result;
}

bool SNDataProvider::ReplaceDatabaseFileInBackground(wxSQLite3::Database& source, const wxString& pass,
                                                     std::function<void(bool, const wxString&, const wxString&)> done,
                                                     wxString* error)
{
    // An empty `keepChangedAt` selects the write that gives way to an outside change, so there is
    // no kept file to pass on.
    return ReplaceChangedFileInBackground(
        source, pass, wxString(),
        [done = std::move(done)](bool ok, const wxString& leftAt, const wxString& why, const wxString&) {
            done(ok, leftAt, why);
        },
        error);
}

// Only the file is replaced: the in-memory copy and `password` stay as they were, and `dirty` is
// cleared so that the old contents are not saved over the new file. On failure or conflict the old
// mark returns and a save is scheduled.
bool SNDataProvider::ReplaceChangedFileInBackground(
    wxSQLite3::Database& source, const wxString& pass, const wxString& keepChangedAt,
    std::function<void(bool, const wxString&, const wxString&, const wxString&)> done, wxString* error)
{
    const bool wasDirty = dirty;
    try {
        SnippetSaveQueue::Done written = [this, wasDirty, done = std::move(done)](const SnippetSaveQueue::Result& r) {
            --replacing;
            if (r.ok && r.conflictPath.empty()) {
                fileIdentity = r.identity;
                NoteFileWritten();
                done(true, wxString(), wxString(), r.keptAt);
                return;
            }
            // Nothing was restored: the changes of this copy are still to
            // be saved.
            dirty = dirty || wasDirty;
            if (dirty)
                saveTimer->StartOnce(kSaveDelayMs);
            done(false, r.conflictPath, r.error, r.keptAt);
        };
        // With a path, the other program's version is set aside and overwritten; without one, it
        // stays and the new data goes to a conflict file.
        if (keepChangedAt.empty())
            writer->Push(source, fileName, pass, true, std::move(written));
        else
            writer->PushOverChanged(source, fileName, pass, keepChangedAt, std::move(written));
    } catch (const wxSQLite3::Exception& e) {
        if (error)
            *error = e.GetMessage();
        return false;
    }
    ++replacing;
    dirty = false;
    saveTimer->Stop();
    return true;
}

void SNDataProvider::AfterWrites(std::function<void()> then)
{
    // The marker takes its place behind the writes queued so far, and its result is ignored, so
    // `then` also runs after writes that failed.
    writer->PushMarker([then = std::move(then)](const SnippetSaveQueue::Result&) { then(); });
}

void SNDataProvider::OnTimerSaveDB()
{
    wxCHECK_RET(db && db->IsOpen(), "Database should be opened");
    wxCHECK_RET(!readOnly, "Database should be writable");
    SaveDatabaseInBackground();
}

void SNDataProvider::WatchDatabaseFile(bool on)
{
    if (!on) {
        StopWatching();
        return;
    }
    watchWanted = true;
    // A watcher made before the event loop runs never reports: wait for it.
    if (EventLoopRuns())
        CreateWatcher();
    else
        CallAfter([this] {
            // StopWatching may have run since the call was queued, for instance when the store was
            // closed; a watcher made now would be unwanted.
            if (watchWanted)
                CreateWatcher();
        });
}

void SNDataProvider::CreateWatcher()
{
    watcher.reset();
    auto fresh = std::make_unique<wxFileSystemWatcher>();
    fresh->SetOwner(this);
    // The folder is watched rather than the file, since an atomic replace puts a different file
    // under the name and a watch on the old one would miss it.
    wxFileName folder = wxFileName::DirName(wxFileName(watchedPath).GetPath());
    if (!fresh->Add(folder, wxFSW_EVENT_ALL)) {
        Report(wxString::Format(_("Changes of the snippets file by other programs cannot be noticed: its folder "
                                  "cannot be watched:\n%s"),
                                folder.GetFullPath()));
        return;
    }
    // Kept only once the folder has been added, so IsWatching is true only for a watcher that
    // watches something.
    watcher = std::move(fresh);
}

void SnippetStoreOwner::ReportStoreProblem(const wxString& text)
{
    // The text is passed as an argument, not as the format, because a path in it may contain a
    // percent sign.
    wxLogError("%s", text);
}

void SNDataProvider::Report(const wxString& text)
{
    if (owner)
        owner->ReportStoreProblem(text);
    else
        wxLogError("%s", text);
}

void SNDataProvider::StopWatching()
{
    // Also cancels a watcher whose creation is still queued, and the timer drops a reload that an
    // earlier event asked for.
    watchWanted = false;
    reloadTimer->Stop();
    watcher.reset();
}

void SNDataProvider::OnFileSystemEvent(wxFileSystemWatcherEvent& event)
{
    wxString path;
    switch (event.GetChangeType()) {
    case wxFSW_EVENT_CREATE:
    case wxFSW_EVENT_MODIFY:
        path = event.GetPath().GetFullPath();
        break;
    case wxFSW_EVENT_RENAME:
        // Another program's atomic replace arrives as a rename onto the file.
        path = event.GetNewPath().GetFullPath();
        break;
    default:
        return;
    }
    // The whole folder is watched, so events for other files are dropped here. Each match starts
    // the delay anew: events at 0 s and 4 s lead to one check at 14 s. Saves of this store arrive
    // here too and are told apart in OnTimerReload.
    if (path == watchedPath)
        reloadTimer->StartOnce(kReloadDelayMs);
}

void SNDataProvider::OnTimerReload()
{
    // Our own write may be what changed the file: wait for its end.
    writer->Collect();
    if (writer->HasWork()) {
        reloadTimer->StartOnce(kReloadRetryMs);
        return;
    }
    // The file is still the one this store loaded or last wrote: the events
    // were its own save (or changed nothing), so there is nothing to reload.
    try {
        if (GetDatabaseFileIdentity(fileName) == fileIdentity)
            return;
    } catch (const wxSQLite3::Exception&) {
        // Unreadable now: let the tab's reload report it.
    }
    // A reload would replace the store under an open editor, so it is tried again every second
    // until none is open.
    if (owner && owner->HasOpenEditors()) {
        reloadTimer->StartOnce(kReloadRetryMs);
        return;
    }
    // The tab replaces the whole store in this call, so it must stay the last step: no member may
    // be used after it.
    if (owner)
        owner->ReloadDatabase();
}

void SNDataProvider::CreateDemoSnippets()
{
    wxCHECK_RET(!readOnly, "Database should be writable");
    struct Row
    {
        int pid, pos, type;
        wxString name, data;
    };
    // The parent numbers are the ids that an empty table gives these rows in order: "Emails" is
    // the third row and so id 3, "Information" is 4 and "Thanks..." is 8. Adding or moving a row
    // shifts the later ids, and the pid values have to follow.
    const Row rows[] = {
        {0, 1, SNT_TEXT, _("How to use"),
         _("1. Place the cursor in the text field where you want to paste.\n2. Press the main hotkey (Ctrl+D by "
           "default).\n3. Select a snippet and press Enter or double-click it to paste the text.\n4. You can also "
           "press Ctrl+C to copy the text to the clipboard.")},
        {0, 2, SNT_TEXT, _("How to delete demo text"),
         _("Press Ctrl+Delete or click the delete icon on the top toolbar to delete a sample snippet or an entire "
           "folder.")},
        {0, 3, SNT_FOLDER, _("Emails"), ""},
        {3, 1, SNT_FOLDER, _("Information"), ""},
        {4, 1, SNT_TEXT, _("Website"), "https://www.example.org/"},
        {4, 2, SNT_TEXT, _("Email"), "contact@example.org"},
        {4, 3, SNT_TEXT, _("Name"), "Alex Example"},
        {3, 2, SNT_FOLDER, _("Thanks..."), ""},
        {8, 1, SNT_TEXT, _("Interest"), _("Thank you for your interest.")},
        {8, 2, SNT_TEXT, _("Assistance"), _("Thank you for your assistance.")},
        {8, 3, SNT_TEXT, _("Feedback"), _("Thank you for your feedback.")},
        {3, 3, SNT_TEXT, _("Contact us"), _("If you have any other questions, please don't hesitate to contact us.")},
        {3, 4, SNT_TEXT, _("If you need help..."), _("If you need any help or have questions, please let me know.")},
        {3, 5, SNT_TEXT, _("Acknowledge receipt"), _("Please acknowledge receipt of this message.")},
        {3, 6, SNT_TEXT, _("Delay"), _("Sorry for the late response.")},
    };
    // One prepared statement serves all rows, with every parameter bound anew each time.
    // `description` keeps its default, and the id is left to SQLite. The changes are not announced
    // here; Open calls NeedSaveDatabase once after its commit.
    wxSQLite3::Statement insert =
        db->PrepareStatement("INSERT INTO common (pid, pos, type, name, data) VALUES (?, ?, ?, ?, ?)");
    for (const Row& row : rows) {
        insert.Bind(1, row.pid);
        insert.Bind(2, row.pos);
        insert.Bind(3, row.type);
        insert.Bind(4, row.name);
        insert.Bind(5, row.data);
        insert.ExecuteUpdate();
    }
}
