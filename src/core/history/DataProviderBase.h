#pragma once

// The database interface of a tab's store: the history provider and the
// snippet store both implement it. Passwords live only in memory.

#include <wx/string.h>

#include <memory>

namespace wxSQLite3 {
class Database;
class Exception;
}

class MyDataProviderBase
{
public:
    MyDataProviderBase();
    virtual ~MyDataProviderBase();
    MyDataProviderBase(const MyDataProviderBase&) = delete;
    MyDataProviderBase& operator=(const MyDataProviderBase&) = delete;

    virtual void Close();
    virtual bool Open(const wxString& fileName, const wxString& key);
    // The last Open failed only because another program held the file.
    virtual bool OpenMetLock() const { return false; }
    virtual wxSQLite3::Database* GetDatabase();
    virtual bool IsOpen();
    // Whether the connection was opened with a key; a later ReKey does not
    // change the answer until the next Open.
    virtual bool IsEncrypted();
    // True when the database now has the new key.
    virtual bool ReKey(const wxString& newKey);
    // Valid only while a connection exists; they throw otherwise.
    virtual void Begin();
    virtual void Rollback();
    virtual void Commit();

protected:
    std::unique_ptr<wxSQLite3::Database> db;
};

// The number printed in "Error (%d): %s" records: the primary SQLite result
// code of an extended one (the access layer's own 1000 prints as 232).
int PrimaryResultCode(const wxSQLite3::Exception& e);
// Another connection holds the database: nothing was written.
bool IsLockError(const wxSQLite3::Exception& e);
// The same for the last statement of a connection (false while closed).
bool LastErrorIsLock(wxSQLite3::Database& db);
// The file, or the folder its journal is made in, cannot be written now: a
// read-only file system (a remount) or a permission taken away.
bool FileNotWritable(const wxString& file);
// A write to `file` failed only because it cannot be written now (see
// FileNotWritable): nothing was written, and it succeeds once it can be.
bool IsNotWritableError(const wxSQLite3::Exception& e, const wxString& file);
