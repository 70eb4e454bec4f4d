/*
 * Holds a store's SQLite connection in db and sorts SQLite failures into the kinds callers must
 * tell apart. Open and ReKey here only log and fail, so a derived class has to fill db; until then
 * the transaction calls throw through Connection, while the getters answer null or false. The free
 * functions work on primary result codes to recognise a lock or a file that cannot be written.
 */
#include "core/history/DataProviderBase.h"

#include "db/SQLite.h"

#include <wx/log.h>

#include <sqlite3.h>

#include <cerrno>

#include <unistd.h>

MyDataProviderBase::MyDataProviderBase() = default;

MyDataProviderBase::~MyDataProviderBase()
{
    // Qualified because a derived part is already gone when this destructor runs, so no override
    // can be reached from here.
    MyDataProviderBase::Close();
}

void MyDataProviderBase::Close()
{
    if (db && db->IsOpen())
        db->Close();
    // Dropped even if it was not open, so GetDatabase gives null afterwards.
    db.reset();
}

bool MyDataProviderBase::Open(const wxString&, const wxString&)
{
    wxLogError("MyDataProviderBase!!!");
    return false;
}

wxSQLite3::Database* MyDataProviderBase::GetDatabase()
{
    return db.get();
}

bool MyDataProviderBase::IsOpen()
{
    return db && db->IsOpen();
}

bool MyDataProviderBase::IsEncrypted()
{
    return db && db->IsEncrypted();
}

bool MyDataProviderBase::ReKey(const wxString&)
{
    wxLogError("MyDataProviderBase!!!");
    return false;
}

namespace {

wxSQLite3::Database& Connection(const std::unique_ptr<wxSQLite3::Database>& db)
{
    if (!db)
        throw wxSQLite3::Exception(wxSQLite3::kLayerError, "No Database opened");
    return *db;
}

} // namespace

void MyDataProviderBase::Begin()
{
    Connection(db).Begin(0);
}

void MyDataProviderBase::Rollback()
{
    Connection(db).Rollback();
}

void MyDataProviderBase::Commit()
{
    Connection(db).Commit();
}

int PrimaryResultCode(const wxSQLite3::Exception& e)
{
    // An extended code keeps its primary one in the low byte: SQLITE_BUSY_RECOVERY, 261, gives 5,
    // SQLITE_BUSY.
    return e.GetErrorCode() & 0xFF;
}

bool IsLockError(const wxSQLite3::Exception& e)
{
    const int code = PrimaryResultCode(e);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool LastErrorIsLock(wxSQLite3::Database& db)
{
    sqlite3* handle = db.GetDatabaseHandle();
    const int code = handle ? sqlite3_errcode(handle) & 0xFF : SQLITE_OK;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool FileNotWritable(const wxString& file)
{
    if (file.empty() || file == ":memory:")
        return false;
    const auto refused = [](const wxString& path) {
        // A missing folder or file is no read-only one.
        return access(path.fn_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM);
    };
    // "/a/b.db" gives folder "/a" and "b.db" gives "."; "/b.db" needs its own case, as Left(0)
    // would be empty.
    const int slash = file.Find('/', true);
    const wxString folder = slash == wxNOT_FOUND ? wxString(".") : slash == 0 ? wxString("/") : file.Left(slash);
    return refused(folder) || refused(file);
}

bool IsNotWritableError(const wxSQLite3::Exception& e, const wxString& file)
{
    // SQLite tells it as a read-only database, as a journal it cannot
    // create, or as a failed write, depending on where it met it.
    const int code = PrimaryResultCode(e);
    // These codes have other causes too, such as a missing folder, so the file itself is asked as
    // well.
    return (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_PERM) &&
           FileNotWritable(file);
}
