#include "core/history/MyDataProvider.h"

#include "core/history/HistoryFileLook.h"
#include "core/history/WorkerConnection.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/clips/FormatFilter.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/HistoryTabRules.h"
#include "core/files/PrivateFiles.h"
#include "db/DatabaseCopy.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <utility>
#include <sys/stat.h>

namespace {

constexpr const char* kCreateLog =
    "CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "created TIMESTAMP not null default CURRENT_TIMESTAMP,"
    "title CHAR(55) not null default '',"
    "type INTEGER not null default 0,"
    "description  TEXT not null default '',"
    "data TEXT not null default '',"
    "datasize INTEGER not null default 0,"
    "appname CHAR(20) not null default '',"
    "apptitle CHAR(100) not null default '',"
    "starred INTEGER not null default 0,"
    "tags TEXT not null default ',',"
    "url TEXT not null default '');";

// Covers every column the list, its views and filters and the search read,
// in the list's order: a search then reads these rows alone, not the table's
// clip data. Any further column and the planner no longer prefers it.
constexpr const char* kCreateListIndex =
    "CREATE INDEX IF NOT EXISTS log_list ON log(id, title, description, type, starred, url, tags, appname, created);";

// Big pages turn a search over all clips on a cold cache into a few long
// reads, and keep long descriptions in the list index's own pages: with
// 16 KiB they spill into overflow pages that a search must follow, and a
// full scan took two to three times as long. A new file is made with them;
// an existing one takes them at its next compaction (the cipher library
// keeps an encrypted file's size).
constexpr const char* kSetPageSize = "PRAGMA page_size = 65536;";

constexpr const char* kCreateOptions =
    "CREATE TABLE options(key CHAR(30) PRIMARY KEY not null default '', value TEXT not null default '');";

constexpr int kSqliteNotADb = SQLITE_NOTADB;
constexpr int kSqliteCorrupt = SQLITE_CORRUPT;
constexpr int kSqliteCantOpen = SQLITE_CANTOPEN;

// Inside a schema step a failed write must abort the step, so this form
// throws instead of logging.
void StoreOption(wxSQLite3::Database& db, const wxString& key, const wxString& value)
{
    wxSQLite3::Statement st = db.PrepareStatement("INSERT OR REPLACE INTO options VALUES(?, ?);");
    st.Bind(1, key);
    st.Bind(2, value);
    st.ExecuteUpdate();
}

void StoreDefaultTags(wxSQLite3::Database& db)
{
    StoreOption(db, "tags", _(",Important,Work,Private,"));
}

// Only a faster search depends on it: a file that cannot take it (read
// only, a log of a shape we do not know) is used without it.
void AddListIndex(wxSQLite3::Database& db)
{
    try {
        db.ExecuteUpdate(kCreateListIndex);
    } catch (const wxSQLite3::Exception& e) {
        wxLogDebug("Could not add the list index. Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
    }
}

std::atomic<bool> g_runFileTriggers{false};

} // namespace

void HistoryDatabaseConnection::RunFileTriggersForTests(bool run)
{
    g_runFileTriggers = run;
}

void HistoryDatabaseConnection::ConfigureConnection(sqlite3* h)
{
    // Failures leave a setting at SQLite's default; none is needed for the
    // program's own work (its schema steps never write the schema table).
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, g_runFileTriggers ? 1 : 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

MyDataProvider::MyDataProvider() = default;

MyDataProvider::~MyDataProvider()
{
    MyDataProvider::Close();
}

void MyDataProvider::Close()
{
    StopSearchWorker();
    // The changes kept are the user's: made now that no search reads, and
    // those another program's lock still keeps out are told. The window
    // that waits for them is going or reads the history again, so neither
    // it nor its lock observer is told.
    const std::function<void()> lockObserver = std::exchange(m_lockObserver, nullptr);
    TellChangesNotMade(MakeHeldChangesNow(false));
    m_lockObserver = lockObserver;
    m_heldChangesLetGo = false;
    MyDataProviderBase::Close();
}

bool MyDataProvider::Open(const wxString& fileName, const wxString& key)
{
    Close();
    m_damaged = false;
    m_openMetLock = false;
    m_lockMet = false;
    try {
        // A new file is the user's alone, and so are the journals SQLite
        // makes beside it (they take the database file's mode). A failure
        // here is left to SQLite's open to report.
        if (!fileName.empty() && fileName != ":memory:") {
            CreatePrivateFile(fileName);
            // Reached through a link, or kept outside the data folder, the
            // file holds the clips all the same.
            if (const wxString real = ResolveLinks(fileName); !real.empty())
                MakeFilePrivate(real);
        }
        db = std::make_unique<HistoryDatabaseConnection>();
        db->Open(fileName, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db->SetBusyTimeout(kWindowBusyMs);

        // The first statements that read the file: a wrong key fails here.
        db->ExecuteUpdate(kSetPageSize);
        if (db->TableExists("log")) {
            if (!db->TableExists("options")) {
                // First schema: no options, no stars or labels.
                wxSQLite3::Transaction step(db.get());
                db->ExecuteUpdate(kCreateOptions);
                StoreDefaultTags(*db);
                db->ExecuteUpdate("Alter table log add starred INTEGER not null default 0;");
                db->ExecuteUpdate("Alter table log add tags TEXT not null default ',';");
                step.Commit();
            }
            const int columns = db->ExecuteQuery("SELECT * FROM log limit 1;").GetColumnCount();
            if (columns == 11) {
                // Second schema: no source URL yet.
                db->ExecuteUpdate("Alter table log add url TEXT not null default '';");
                ProcessDatabaseAndFillUrlField();
            }
        } else {
            wxSQLite3::Transaction create(db.get());
            db->ExecuteUpdate(kCreateLog);
            db->ExecuteUpdate(kCreateOptions);
            StoreDefaultTags(*db);
            create.Commit();
        }
        AddListIndex(*db);

        StartSearchWorker(db->GetDatabaseFilename("main"), key);
        return true;
    } catch (const wxSQLite3::Exception& e) {
        // Not a database, or the key does not fit: the caller asks for the
        // password, unless no password can open the file. Held by another
        // program: the caller waits for it elsewhere and tries again.
        m_openMetLock = IsLockError(e);
        if (m_openMetLock)
            wxLogMessage("The history %s is held by another program.", fileName);
        else if (PrimaryResultCode(e) == kSqliteCorrupt)
            // The header was read (with the right key, if any) and what it
            // promises is not there: a file cut short or overwritten. No
            // password makes it whole.
            m_damaged = true;
        else if (PrimaryResultCode(e) != kSqliteNotADb)
            wxLogError("Can't open database: %s.\nError (%d): %s", fileName, PrimaryResultCode(e), e.GetMessage());
        else
            m_damaged = NoPasswordOpensHistoryFile(fileName);
        Close();
        return false;
    }
}

bool MyDataProvider::ReKey(const wxString& newKey)
{
    if (!db)
        throw wxSQLite3::Exception(wxSQLite3::kLayerError, "No Database opened");
    const wxString fileName = db->GetDatabaseFilename("main");

    // The worker keeps the old key for its own connections. It is set aside
    // rather than deleted, so that a failed change leaves the search working
    // with the key that still opens the file.
    std::unique_ptr<HistorySearchWorker> previous = DetachSearchWorker();
    // The new key is written over every page: no search may read the file
    // meanwhile, and the changes kept for one are made first.
    if (previous)
        previous->Stop();
    TellChangesNotMade(MakeHeldChangesNow(true));
    try {
        db->ReKey(newKey);
    } catch (...) {
        AttachSearchWorker(std::move(previous));
        throw;
    }
    previous.reset();
    StartSearchWorker(fileName, newKey);
    return true;
}

void MyDataProvider::TellChangesNotMade(std::size_t count)
{
    if (count == 0)
        return;
    if (m_heldChangesLetGo)
        wxLogMessage("%s", HeldChangesLostNotice(count));
    else
        wxLogError("%s", HeldChangesLostNotice(count));
}

bool MyDataProvider::NoteLockError(const wxSQLite3::Exception& e)
{
    if (!IsLockError(e))
        return false;
    wxLogMessage("The history is held by another program: %s", e.GetMessage());
    NoteLockMet();
    return true;
}

void MyDataProvider::NoteLockMet()
{
    if (!m_lockMet && db && db->IsOpen()) {
        try {
            db->SetBusyTimeout(0);
        } catch (const wxSQLite3::Exception&) {
        }
    }
    m_lockMet = true;
    if (m_lockObserver)
        m_lockObserver();
}

void MyDataProvider::LockFreed()
{
    if (m_lockMet && db && db->IsOpen()) {
        try {
            db->SetBusyTimeout(kWindowBusyMs);
        } catch (const wxSQLite3::Exception&) {
        }
    }
    m_lockMet = false;
}

void MyDataProvider::StartSearchWorker(const wxString& mainFileName, const wxString& key)
{
    StopSearchWorker();
    if (!db || mainFileName.empty() || mainFileName == ":memory:")
        return;
    AttachSearchWorker(std::make_unique<HistorySearchWorker>(mainFileName, key));
}

void MyDataProvider::StopSearchWorker()
{
    DetachSearchWorker();  // the returned worker stops and joins as it goes
}

std::unique_ptr<HistorySearchWorker> MyDataProvider::DetachSearchWorker()
{
    if (m_searchWorker) {
        if (db && db->GetDatabaseHandle())
            sqlite3_trace_v2(db->GetDatabaseHandle(), 0, nullptr, nullptr);
        m_searchWorker->Cancel();
        // Whoever sets it aside makes the kept changes.
        m_searchHold.reset();
        ++m_searchWorkerSerial;
    }
    return std::move(m_searchWorker);
}

void MyDataProvider::AttachSearchWorker(std::unique_ptr<HistorySearchWorker> worker)
{
    if (worker)
        worker->SetYieldedObserver([this] {
            if (m_heldChangesReady)
                m_heldChangesReady();
        });
    m_searchWorker = std::move(worker);
    if (m_searchWorker && db && db->GetDatabaseHandle())
        sqlite3_trace_v2(db->GetDatabaseHandle(), SQLITE_TRACE_STMT, &HistorySearchWorker::OnStatement,
                         m_searchWorker.get());
}

wxString MyDataProvider::ReadOptionsString(const wxString& key)
{
    wxCHECK_MSG(db && db->IsOpen(), wxString(), "Database should be opened");
    try {
        // Keys are the program's own fixed names; the value is bound all the
        // same so that no text reaches the SQL.
        wxSQLite3::Statement st = db->PrepareStatement("SELECT value FROM options WHERE key = ?;");
        st.Bind(1, key);
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        if (rs.NextRow())
            return rs.GetString(0);
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't ReadOptionsString %s.\n Error (%d): %s", key, PrimaryResultCode(e), e.GetMessage());
    }
    return wxString();
}

bool MyDataProvider::WriteOptionsString(const wxString& key, const wxString& value)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    try {
        StoreOption(*db, key, value);
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't WriteOptionsString %s:%s.\n Error (%d): %s", key, value, PrimaryResultCode(e),
                       e.GetMessage());
        return false;
    }
}

void MyDataProvider::ProcessDatabaseAndFillUrlField()
{
    wxCHECK_RET(db && db->IsOpen(), "Database should be opened");
    try {
        wxSQLite3::Transaction fill(db.get());
        const uint32_t htmlId = GetFormatIdFromName(kFormatHtml);
        wxSQLite3::Statement update = db->PrepareStatement("UPDATE log SET url = ? WHERE id=?;");
        wxSQLite3::ResultSet rows = db->ExecuteQuery("SELECT id, data FROM log WHERE type = 3;");
        while (rows.NextRow()) {
            wxMemoryBuffer blob;
            rows.GetBlob(1, blob);
            MCContentDataBase clip;
            DeserializeClip(clip, blob, true);
            const MCFormatDataPtr html = clip.GetFormat(htmlId);
            if (!html)
                continue;
            const wxString url = GetSourceUrlFromHtmlFormat(*html);
            if (url.empty())
                continue;
            update.Bind(1, url);
            update.Bind(2, rows.GetInt(0));
            update.ExecuteUpdate();
        }
        rows.Finalize();
        fill.Commit();
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("ProcessDatabaseAndFillUrlField Error : Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
    }
}

namespace {

// A private file of our own next to the target (the copy holds every clip),
// so that the final rename stays on one file system. Empty on failure.
wxString MakeSiblingTempFile(const wxString& target, int& error)
{
    wxFileName name(target);
    name.MakeAbsolute();
    return CreatePrivateTempFile(name.GetPath(wxPATH_GET_SEPARATOR) + "." + name.GetFullName() + ".", wxString(), error);
}

// The cipher library's backup needs source and target keyed alike, so an
// encrypted history reaches a plain file through an attached database with
// an empty key instead, rows and all, in one transaction.
void CopyIntoPlainFile(wxSQLite3::Database& db, const wxString& target)
{
    db.AttachDatabase(target, kTransferSchema, wxString());
    try {
        CopyDatabaseContents(db, "main", kTransferSchema);
    } catch (const wxSQLite3::Exception&) {
        try {
            db.DetachDatabase(kTransferSchema);
        } catch (const wxSQLite3::Exception&) {
        }
        throw;
    }
    db.DetachDatabase(kTransferSchema);
}

bool IsSameFile(const wxString& a, const wxString& b)
{
    struct stat sa, sb;
    if (a.empty() || b.empty() || stat(a.utf8_string().c_str(), &sa) != 0 || stat(b.utf8_string().c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

bool MyDataProvider::SaveDBToFile(const wxString& path)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");

    // Renaming a copy over the live file would leave this connection writing
    // to an unlinked file, and every later clip would be lost.
    if (IsSameFile(path, db->GetDatabaseFilename("main"))) {
        wxLogError("Can't save database to file: %s.\nError (%d): %s", path, SQLITE_MISUSE,
                   "the target is the open database");
        return false;
    }

    // The copy goes to a temporary file that replaces the target only once
    // it is complete: a failed copy leaves an existing target untouched.
    int error = 0;
    const wxString temp = MakeSiblingTempFile(path, error);
    if (temp.empty()) {
        wxLogError("Can't save database to file: %s.\nError (%d): %s", path, SQLITE_CANTOPEN, SystemErrorText(error));
        return false;
    }
    try {
        if (db->IsEncrypted())
            CopyIntoPlainFile(*db, temp);
        else
            db->Backup(temp, wxString(), "main");
    } catch (const wxSQLite3::Exception& e) {
        std::remove(temp.utf8_string().c_str());
        wxLogError("Can't save database to file: %s.\nError (%d): %s", path, PrimaryResultCode(e), e.GetMessage());
        return false;
    }
    if (!RenameReplacing(temp, path, error)) {
        std::remove(temp.utf8_string().c_str());
        wxLogError("Can't save database to file: %s.\nError (%d): %s", path, SQLITE_IOERR, SystemErrorText(error));
        return false;
    }
    return true;
}

bool MyDataProvider::VacuumDB()
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    try {
        db->Vacuum();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't vacuum database.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

bool MyDataProvider::IsVacuumNeeded()
{
    if (!IsOpen())
        return false;
    try {
        wxSQLite3::ResultSet rs = db->ExecuteQuery(
            "SELECT freelist_count, page_size, page_count FROM pragma_freelist_count, pragma_page_size, "
            "pragma_page_count;");
        if (!rs.NextRow())
            return false;
        const int64_t freePages = rs.GetInt64(0);
        const int64_t pageSize = rs.GetInt64(1);
        const int64_t pages = rs.GetInt64(2);
        return IsVacuumWorthwhile(freePages, pageSize, pages);
    } catch (const wxSQLite3::Exception& e) {
        wxLogDebug("Could not read history database page counts. Error (%d): %s", PrimaryResultCode(e),
                   e.GetMessage());
        return false;
    }
}

HistoryFileInfo MyDataProvider::ReadFileInfo(const wxString& path, int imageRetentionDays)
{
    return history::ReadFileInfo(path, imageRetentionDays, nullptr);
}

HistoryFileInfo history::ReadFileInfo(const wxString& path, int imageRetentionDays, const std::atomic<bool>* cancel)
{
    HistoryFileInfo info;
    HistoryDatabaseConnection conn;
    try {
        conn.Open(path, wxString(), SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE);
        conn.SetBusyTimeout(250);
        // A read cancelled before it began reads nothing; a long statement
        // stops at its next progress check.
        if (cancel && cancel->load())
            throw wxSQLite3::Exception(SQLITE_INTERRUPT, "cancelled");
        if (cancel)
            sqlite3_progress_handler(
                conn.GetDatabaseHandle(), 1000,
                [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                const_cast<std::atomic<bool>*>(cancel));
        if (conn.TableExists("log")) {
            // Only files with `options` have the starred column.
            const bool hasStars = conn.TableExists("options");
            const ClipCounts counts = CountClips(conn, hasStars);
            const int expired = imageRetentionDays != 0 ? CountExpiredImageClips(conn, imageRetentionDays, hasStars) : 0;
            info.clips = counts.clips;
            info.starred = counts.starred;
            info.expiredImages = expired;
        }
        conn.Close();
        return info;
    } catch (const wxSQLite3::Exception& e) {
        if (conn.IsOpen())
            conn.Close();
        info = HistoryFileInfo();
        const int code = PrimaryResultCode(e);
        if (code == kSqliteNotADb) {
            info.status = HistoryFileInfo::NotReadable;
            return info;
        }
        if (code == kSqliteCantOpen) {
            wxFileName name(path);
            name.MakeAbsolute();
            const bool somethingThere = wxFileName::Exists(path, wxFILE_EXISTS_ANY);
            if (!somethingThere && wxFileName::DirExists(name.GetPath()))
                return info;  // no file there yet
        }
        wxLogDebug("Could not preview history database. Error (%d): %s", code, e.GetMessage());
        info.status = HistoryFileInfo::Failed;
        return info;
    }
}

bool IsVacuumWorthwhile(int64_t freePages, int64_t pageSize, int64_t pageCount)
{
    return freePages * pageSize >= int64_t(32) * 1024 * 1024 && 4 * freePages >= pageCount;
}

ClipCounts CountClips(wxSQLite3::Database& db, bool countStarred)
{
    ClipCounts counts;
    wxSQLite3::ResultSet rs = db.ExecuteQuery(countStarred
        ? "SELECT count(*), count(CASE WHEN starred > 0 THEN 1 END) FROM log;"
        : "SELECT count(*), 0 FROM log;");
    if (rs.NextRow()) {
        counts.clips = rs.GetInt(0);
        counts.starred = rs.GetInt(1);
    }
    return counts;
}

FilterHelperPtr MakeExpiredImagesFilter(int days, bool keepStarred)
{
    auto filter = std::make_shared<FilterHelper>();
    filter->AddIntCondition(keepStarred ? "type = ? AND starred = 0" : "type = ?", ClipTypeImage, false);
    const wxDateTime cutOff = wxDateTime::Now() - wxDateSpan::Days(days);
    filter->AddDateCondition("created < ?", cutOff, true);
    return filter;
}

int CountExpiredImageClips(wxSQLite3::Database& db, int days, bool keepStarred)
{
    const FilterHelperPtr filter = MakeExpiredImagesFilter(days, keepStarred);
    wxSQLite3::Statement st = db.PrepareStatement("SELECT count(*) FROM log WHERE " + filter->condition);
    filter->Bind(st);
    return st.ExecuteScalar();
}
