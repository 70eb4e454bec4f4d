#include "core/history/DataProviderBase.h"

#include "db/SQLite.h"

#include <wx/log.h>

#include <sqlite3.h>

MyDataProviderBase::MyDataProviderBase() = default;

MyDataProviderBase::~MyDataProviderBase()
{
    MyDataProviderBase::Close();
}

void MyDataProviderBase::Close()
{
    if (db && db->IsOpen())
        db->Close();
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
