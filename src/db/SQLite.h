#pragma once

// Thin object layer over SQLite (SQLite3 Multiple Ciphers). Connections and
// statements are shared, reference-counted handles; every failure throws
// wxSQLite3::Exception. Texts cross into SQLite as UTF-8.

#include <wx/buffer.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <stdexcept>

class wxDateTime;
struct sqlite3;
struct sqlite3_stmt;

namespace wxSQLite3 {

// Code of the errors the layer raises itself (as opposed to SQLite's codes).
inline constexpr int kLayerError = 1000;

// SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; other SQLITE_OPEN_* bits come
// from <sqlite3.h>.
inline constexpr int kOpenDefault = 0x00000006;

class Exception : public std::runtime_error
{
public:
    Exception(int code, const wxString& message);

    // SQLite result code (extended codes kept) or kLayerError.
    int GetErrorCode() const { return m_code; }
    const wxString& GetMessage() const { return m_message; }

private:
    int m_code;
    wxString m_message;
};

// Owns one connection; closes it when the last holder lets go.
class DatabaseHandle
{
public:
    explicit DatabaseHandle(sqlite3* db) : m_db(db) {}
    virtual ~DatabaseHandle();
    DatabaseHandle(const DatabaseHandle&) = delete;
    DatabaseHandle& operator=(const DatabaseHandle&) = delete;

    sqlite3* m_db;
};

// Owns one prepared statement; finalizes it unless that happened already.
class StatementHandle
{
public:
    explicit StatementHandle(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    virtual ~StatementHandle();
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;

    sqlite3_stmt* m_stmt;
};

// An explicit cipher configuration. The default object applies nothing, so
// keys use the library's default scheme (aes256cbc in our build).
class Cipher
{
public:
    Cipher() = default;
    virtual ~Cipher() = default;
    bool IsOk() const { return m_initialised; }
    int GetCipherType() const { return m_cipherType; }
    // Applies the configuration to a connection; false when nothing applied.
    virtual bool Apply(sqlite3* /*db*/) const { return false; }

protected:
    bool m_initialised = false;
    int m_cipherType = 0;
};

class ResultSet;
class Statement;

class Database
{
public:
    Database();
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // An empty key opens without encryption; flags are SQLITE_OPEN_* bits.
    // A wrong key is not detected here: the first read fails with
    // SQLITE_NOTADB.
    void Open(const wxString& fileName, const wxString& key = wxString(),
              int flags = kOpenDefault, const wxString& vfs = wxString());
    void Close();
    bool IsOpen() const;
    bool IsEncrypted() const { return m_isEncrypted; }

    // 1 deferred, 2 immediate, 3 exclusive, anything else plain.
    void Begin(int type = 0);
    void Commit();
    // Empty name: rolls back the whole transaction.
    void Rollback(const wxString& savepointName = wxString());

    int ExecuteUpdate(const wxString& sql);
    int ExecuteUpdate(const char* sqlUtf8, bool saveRollbackResult = false);
    ResultSet ExecuteQuery(const wxString& sql);
    ResultSet ExecuteQuery(const char* sqlUtf8);
    // First column of the first row as a decimal integer (0 when not one).
    int ExecuteScalar(const wxString& sql);
    int ExecuteScalar(const char* sqlUtf8);
    Statement PrepareStatement(const wxString& sql);
    Statement PrepareStatement(const char* sqlUtf8);

    std::int64_t GetLastRowId();
    // -1 for ids outside 0..11.
    int GetLimit(int id);
    void SetBusyTimeout(int milliseconds);
    int GetBusyTimeout() const { return m_busyTimeoutMs; }
    // Empty for an in-memory database.
    wxString GetDatabaseFilename(const wxString& schemaName = wxS("main"));
    // Null while closed; for installing trace and progress handlers.
    sqlite3* GetDatabaseHandle() const;
    // Matches with LIKE: '_' and '%' are wildcards, case and accents ignored.
    bool TableExists(const wxString& tableName, const wxString& schemaName = wxString());
    void Vacuum();
    // Empty key: writes the database unencrypted.
    void ReKey(const wxString& newKey);
    void ReKey(const Cipher& cipher, const wxString& newKey);
    void Backup(const wxString& targetFileName, const wxString& targetKey = wxString(),
                const wxString& sourceSchemaName = wxS("main"));
    void Backup(const wxString& targetFileName, const Cipher& cipher, const wxString& targetKey,
                const wxString& sourceSchemaName = wxS("main"));
    void AttachDatabase(const wxString& fileName, const wxString& schemaName,
                        const wxString& key = wxString());
    void DetachDatabase(const wxString& schemaName);

    int GetLastRollbackResult() const { return m_lastRollbackRC; }
    void SetBackupStepSize(int pages) { m_backupPageCount = pages; }

    static void ShutdownSQLite();

protected:
    // Placeholder slot kept for derived connection classes.
    virtual void Reserved() {}
    // Runs once Open has the connection, before any statement; a derived
    // connection class sets its connection options here.
    virtual void ConfigureConnection(sqlite3* /*db*/) {}

private:
    void CheckDatabase() const;

    std::shared_ptr<DatabaseHandle> m_db;
    bool m_isOpen = false;
    int m_busyTimeoutMs = 60000;
    bool m_isEncrypted = false;
    int m_lastRollbackRC = 0;
    int m_backupPageCount = 10;
};

class Statement
{
public:
    Statement() = default;
    virtual ~Statement();
    Statement(Statement&& other) noexcept = default;
    // Takes both handles of the other statement, releasing its own first
    // (statement handle before connection handle).
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsOk() const { return m_stmt && m_stmt->m_stmt; }

    // Indexes start at 1; texts and blobs are copied at bind time.
    void Bind(int index, const wxString& value);
    void Bind(int index, const char* valueUtf8);
    void Bind(int index, int value);
    void Bind(int index, const wxMemoryBuffer& blob);
    void BindInt64(int index, std::int64_t value);
    void BindDouble(int index, double value);
    void BindNull(int index);
    void BindBlob(int index, const void* data, int length);
    // Local time, "%Y-%m-%d %H:%M:%S"; an invalid date-time throws.
    void BindDateTime(int index, const wxDateTime& value);
    // Not copied: `utf8` must outlive the statement's next reset. For texts
    // of many megabytes, which a copy would hold twice.
    void BindKeptText(int index, const std::string& utf8);
    void ClearBindings();
    int GetParamCount();

    // Runs to the end, resets for the next run and returns the change count.
    int ExecuteUpdate();
    ResultSet ExecuteQuery();
    int ExecuteScalar();
    // Makes the statement runnable again (bindings are kept).
    void Reset();
    bool IsReadOnly();

private:
    friend class Database;
    Statement(std::shared_ptr<DatabaseHandle> db, std::shared_ptr<StatementHandle> stmt);
    void CheckStmt() const;
    void CheckDatabase() const;
    sqlite3* Db() const;

    std::shared_ptr<DatabaseHandle> m_db;
    std::shared_ptr<StatementHandle> m_stmt;
};

class ResultSet
{
public:
    ResultSet() = default;
    virtual ~ResultSet();
    ResultSet(ResultSet&&) noexcept = default;
    ResultSet& operator=(ResultSet&& other) noexcept;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // True while a row is current.
    bool NextRow();
    bool Eof() const { return m_eof; }
    int GetColumnCount();
    // SQLITE_INTEGER .. SQLITE_NULL (5).
    int GetColumnType(int column);
    bool IsNull(int column);
    // Exact, case-sensitive match on the column name.
    int FindColumnIndex(const wxString& columnName);
    wxString GetColumnName(int column);

    int GetInt(int column, int defaultValue = 0);
    int GetInt(const wxString& columnName, int defaultValue = 0);
    std::int64_t GetInt64(int column, std::int64_t defaultValue = 0);
    std::int64_t GetInt64(const wxString& columnName, std::int64_t defaultValue = 0);
    double GetDouble(int column, double defaultValue = 0.0);
    wxString GetString(int column, const wxString& defaultValue = wxString());
    wxString GetString(const wxString& columnName, const wxString& defaultValue = wxString());
    // Appends the column's bytes to the buffer (does not empty it first).
    void GetBlob(int column, wxMemoryBuffer& buffer);
    void GetBlob(const wxString& columnName, wxMemoryBuffer& buffer);
    // Invalid date-time for NULL or unparsable text.
    wxDateTime GetDateTime(int column);

    void Finalize();

private:
    friend class Database;
    friend class Statement;
    ResultSet(std::shared_ptr<DatabaseHandle> db, std::shared_ptr<StatementHandle> stmt, bool eof);
    void CheckStmt() const;
    void CheckColumn(int column) const;
    sqlite3_stmt* Stmt() const { return m_stmt->m_stmt; }

    std::shared_ptr<DatabaseHandle> m_db;
    std::shared_ptr<StatementHandle> m_stmt;
    bool m_eof = true;
    bool m_first = false;
    int m_cols = 0;
};

// Begins in the constructor; rolls back in the destructor unless committed.
// A BEGIN that fails throws (the scope never runs unprotected). Inside a
// transaction the connection already has, the scope is a savepoint: its
// rollback undoes only its own changes, and its commit leaves them to the
// outer transaction.
class Transaction
{
public:
    explicit Transaction(Database* db, int type = 0);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    bool IsActive() const { return m_db != nullptr; }
    bool IsNested() const { return m_nested; }

private:
    Database* m_db;
    bool m_nested = false;
};

} // namespace wxSQLite3
