/*
 * Runs SQL through SQLite's C API and turns its result codes into exceptions. A connection opened
 * here is held by a shared handle that prepared statements and result sets also hold, so it stays
 * open until the last of them is gone. Running a query takes the first step at once, and the
 * result set then hands out that row before it steps further. A result set shares the statement it
 * came from, so finalizing through one is seen by the other. Scoped transactions sit on top and
 * issue plain SQL through the connection object.
 */
#include "db/SQLite.h"

#include <sqlite3.h>
#include <wx/datetime.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// The header repeats this value as a number because it does not include sqlite3.h; the build stops
// here if the two ever differ.
static_assert(wxSQLite3::kOpenDefault == (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));

namespace wxSQLite3 {

namespace {

const char kNoDatabase[] = "No Database opened";
const char kNoStatement[] = "Statement not accessible";
const char kInvalidScalar[] = "Invalid scalar query";
const char kInvalidField[] = "Invalid field index";

// Being noreturn lets a function that must return a value, such as FindColumnIndex, end with this
// call.
[[noreturn]] void ThrowLayer(const char* message)
{
    throw Exception(kLayerError, wxString::FromUTF8(message));
}

// The text belongs to the connection, so callers must fetch it before they close db. The copy in
// the returned wxString stays valid afterwards.
wxString ErrorMessage(sqlite3* db)
{
    if (db) {
        if (const char* m = sqlite3_errmsg(db))
            return wxString::FromUTF8(m);
        if (const char* s = sqlite3_errstr(sqlite3_errcode(db)))
            return wxString::FromUTF8(s);
    }
    return wxS("Unknown error");
}

wxString FromUtf8(const char* text)
{
    return text ? wxString::FromUTF8(text) : wxString();
}

// Keys select the build's default cipher; nothing else is configured.
int ApplyKey(sqlite3* db, const wxString& key)
{
    // The key length counts UTF-8 bytes, not characters: a key of one "é" is 2 bytes long. The
    // named buffer keeps the bytes alive during the call.
    const wxScopedCharBuffer bytes = key.utf8_str();
    return sqlite3_key_v2(db, "main", bytes.data(), int(bytes.length()));
}

// The text's leading decimal number, 0 when there is none or it does not
// fit in 32 bits.
int LeadingInt(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // end == text means no digits were found, and ERANGE means even 64 bits were too few. "42abc"
    // gives 42 and "2.9" gives 2, while "3000000000" parses but exceeds INT_MAX and gives 0.
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return int(v);
}

const char* BeginText(int type)
{
    switch (type) {
    case 1: return "begin deferred transaction";
    case 2: return "begin immediate transaction";
    case 3: return "begin exclusive transaction";
    default: return "begin transaction";
    }
}

} // namespace

// what() carries the code in front, as in "[1000] No Database opened", while GetMessage returns
// the bare text.
Exception::Exception(int code, const wxString& message)
    : std::runtime_error(wxString::Format(wxS("[%d] "), code).utf8_string() + message.utf8_string())
    , m_code(code)
    , m_message(message)
{
}

DatabaseHandle::~DatabaseHandle()
{
    // close_v2 so that a statement leaked outside the layer cannot keep the
    // file open forever.
    if (m_db)
        sqlite3_close_v2(m_db);
}

// The pointer is null when a failed step or ResultSet::Finalize has already finalized the
// statement; finalizing it twice would be a use after free.
StatementHandle::~StatementHandle()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// ---------------------------------------------------------------------------
// Database

Database::Database() = default;

Database::~Database() = default;

void Database::CheckDatabase() const
{
    if (!IsOpen())
        ThrowLayer(kNoDatabase);
}

bool Database::IsOpen() const
{
    return m_db && m_db->m_db && m_isOpen;
}

sqlite3* Database::GetDatabaseHandle() const
{
    return m_db ? m_db->m_db : nullptr;
}

// The members change only after the open, the configuration and the key have succeeded, so a
// failure reported by SQLite leaves the object as it was. On success an earlier connection is
// released, though statements made from it keep it alive.
void Database::Open(const wxString& fileName, const wxString& key, int flags, const wxString& vfs)
{
    const wxScopedCharBuffer file = fileName.utf8_str();
    const wxScopedCharBuffer vfsName = vfs.utf8_str();
    sqlite3* db = nullptr;
    // A null VFS name selects SQLite's default one. Even a failed open normally yields a handle,
    // which must be closed; db stays null only when SQLite could not allocate it.
    int rc = sqlite3_open_v2(file.data(), &db, flags, vfs.empty() ? nullptr : vfsName.data());
    // Always throws, so nothing after a call to it runs. The message is read first because closing
    // the connection discards it.
    auto fail = [&db](int code) {
        const wxString message = ErrorMessage(db);
        sqlite3_close(db);
        throw Exception(code, message);
    };
    if (rc != SQLITE_OK) {
        if (!db)
            throw Exception(rc, wxS("Out of memory"));
        fail(rc);
    }
    // From here on the codes carry their detail: a unique violation arrives as 2067 (19 + 8 * 256)
    // rather than plain 19. Code that compares with a primary code has to mask with 0xff.
    rc = sqlite3_extended_result_codes(db, 1);
    if (rc != SQLITE_OK)
        fail(rc);
    // m_db is not assigned yet, so an override must work on the handle it is given; this object's
    // own query methods would not reach the new connection.
    ConfigureConnection(db);
    if (!key.empty()) {
        rc = ApplyKey(db, key);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    m_db = std::make_shared<DatabaseHandle>(db);
    m_isOpen = true;
    m_isEncrypted = !key.empty();
    // The timeout belongs to the connection, so the remembered value is applied again at each
    // open.
    sqlite3_busy_timeout(db, m_busyTimeoutMs);
}

// Gives up this object's share only. Statements and result sets still alive keep the connection,
// and with it the file, open until they are destroyed. Throws when nothing is open.
void Database::Close()
{
    CheckDatabase();
    m_db.reset();
    m_isOpen = false;
    m_isEncrypted = false;
}

void Database::Begin(int type)
{
    ExecuteUpdate(BeginText(type));
}

void Database::Commit()
{
    ExecuteUpdate("commit transaction");
}

void Database::Rollback(const wxString& savepointName)
{
    if (savepointName.empty()) {
        ExecuteUpdate(wxString(wxS("rollback transaction")));
        return;
    }
    wxString name = savepointName;
    // Doubling the quotes keeps the name a single quoted identifier: a"b becomes "a""b" in the
    // statement.
    name.Replace(wxS("\""), wxS("\"\""));
    ExecuteUpdate(wxS("rollback transaction to savepoint \"") + name + wxS("\""));
}

int Database::ExecuteUpdate(const wxString& sql)
{
    // The temporary UTF-8 buffer lives until the end of this full expression, which covers the
    // whole call.
    return ExecuteUpdate(sql.utf8_str().data(), false);
}

// Runs every statement in the text, stopping at the first that fails. The returned count is that
// of the latest INSERT, UPDATE or DELETE on the connection, so after a BEGIN or a CREATE TABLE it
// can still be the count of earlier work.
int Database::ExecuteUpdate(const char* sqlUtf8, bool saveRollbackResult)
{
    CheckDatabase();
    sqlite3* db = m_db->m_db;
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sqlUtf8, nullptr, nullptr, &error);
    // The prefix is 20 characters long and matched in lower case, so the savepoint form counts
    // too. The code is stored before the throw below, which keeps a failed rollback visible.
    if (saveRollbackResult && std::strncmp(sqlUtf8, "rollback transaction", 20) == 0)
        m_lastRollbackRC = rc;
    if (rc != SQLITE_OK) {
        // SQLite allocated this text, so it is copied before it is freed and before the exception
        // leaves.
        const wxString message = error ? wxString::FromUTF8(error) : ErrorMessage(db);
        sqlite3_free(error);
        throw Exception(rc, message);
    }
    return sqlite3_changes(db);
}

ResultSet Database::ExecuteQuery(const wxString& sql)
{
    return ExecuteQuery(sql.utf8_str().data());
}

ResultSet Database::ExecuteQuery(const char* sqlUtf8)
{
    Statement stmt = PrepareStatement(sqlUtf8);
    sqlite3_stmt* s = stmt.m_stmt->m_stmt;
    // Empty SQL, or SQL holding only a comment, prepares successfully but yields no statement.
    if (!s)
        ThrowLayer(kNoStatement);
    // Stepping here makes run-time errors surface in this call instead of at the first NextRow.
    // The result set is told whether that step already reached the end.
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return ResultSet(stmt.m_db, stmt.m_stmt, rc == SQLITE_DONE);
    // Finalizing returns the code of the failed step. The shared pointer must then be cleared, or
    // the StatementHandle destructor would finalize it again.
    const int frc = sqlite3_finalize(s);
    stmt.m_stmt->m_stmt = nullptr;
    throw Exception(frc, ErrorMessage(m_db->m_db));
}

// Reads the row that ExecuteQuery has already stepped to, so NextRow is not needed. A result
// without rows throws, whereas a NULL value has no text and gives 0.
static int ScalarOf(ResultSet& rs, sqlite3_stmt* stmt)
{
    if (!stmt)
        throw Exception(kLayerError, wxString::FromUTF8(kNoStatement));
    if (rs.Eof() || rs.GetColumnCount() < 1)
        throw Exception(kLayerError, wxString::FromUTF8(kInvalidScalar));
    return LeadingInt(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
}

int Database::ExecuteScalar(const wxString& sql)
{
    return ExecuteScalar(sql.utf8_str().data());
}

int Database::ExecuteScalar(const char* sqlUtf8)
{
    ResultSet rs = ExecuteQuery(sqlUtf8);
    return ScalarOf(rs, rs.m_stmt ? rs.m_stmt->m_stmt : nullptr);
}

Statement Database::PrepareStatement(const wxString& sql)
{
    return PrepareStatement(sql.utf8_str().data());
}

// Only the first statement in the text is compiled; whatever follows it is ignored, unlike in
// ExecuteUpdate, which runs them all.
Statement Database::PrepareStatement(const char* sqlUtf8)
{
    CheckDatabase();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db->m_db, sqlUtf8, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw Exception(rc, ErrorMessage(m_db->m_db));
    return Statement(m_db, std::make_shared<StatementHandle>(stmt));
}

std::int64_t Database::GetLastRowId()
{
    CheckDatabase();
    return sqlite3_last_insert_rowid(m_db->m_db);
}

int Database::GetLimit(int id)
{
    CheckDatabase();
    if (id < SQLITE_LIMIT_LENGTH || id > SQLITE_LIMIT_WORKER_THREADS)
        return -1;
    // A new value of -1 makes SQLite report the limit without changing it.
    return sqlite3_limit(m_db->m_db, id, -1);
}

void Database::SetBusyTimeout(int milliseconds)
{
    CheckDatabase();
    m_busyTimeoutMs = milliseconds;
    sqlite3_busy_timeout(m_db->m_db, milliseconds);
}

wxString Database::GetDatabaseFilename(const wxString& schemaName)
{
    CheckDatabase();
    return FromUtf8(sqlite3_db_filename(m_db->m_db, schemaName.utf8_str().data()));
}

// The table name is bound as a value, but a schema name cannot be a parameter and has to be part
// of the text. Since LIKE can match several tables, the test is for more than 0 rather than
// exactly 1.
bool Database::TableExists(const wxString& tableName, const wxString& schemaName)
{
    wxString sql;
    if (schemaName.empty()) {
        sql = wxS("select count(*) from sqlite_schema where type='table' and name like ?");
    } else {
        // Quoted so that a schema name can never change the statement.
        wxString schema = schemaName;
        schema.Replace(wxS("\""), wxS("\"\""));
        sql = wxS("select count(*) from \"") + schema + wxS("\".sqlite_schema where type='table' and name like ?");
    }
    Statement stmt = PrepareStatement(sql);
    stmt.Bind(1, tableName);
    return stmt.ExecuteScalar() > 0;
}

void Database::Vacuum()
{
    ExecuteUpdate("vacuum");
}

void Database::ReKey(const wxString& newKey)
{
    ReKey(Cipher(), newKey);
}

void Database::ReKey(const Cipher& cipher, const wxString& newKey)
{
    CheckDatabase();
    sqlite3* db = m_db->m_db;
    // The cipher settings have to be in place before the rekey call, which writes the database
    // with them. A default Cipher is not Ok and is skipped.
    if (cipher.IsOk())
        cipher.Apply(db);
    const wxScopedCharBuffer bytes = newKey.utf8_str();
    const int rc = newKey.empty() ? sqlite3_rekey_v2(db, "main", nullptr, 0)
                                  : sqlite3_rekey_v2(db, "main", bytes.data(), int(bytes.length()));
    if (rc != SQLITE_OK)
        throw Exception(rc, ErrorMessage(db));
}

void Database::Backup(const wxString& targetFileName, const wxString& targetKey, const wxString& sourceSchemaName)
{
    Backup(targetFileName, Cipher(), targetKey, sourceSchemaName);
}

// Copies page by page into a second connection that exists only for this call. Cipher settings and
// key must be applied to the target before the first page is written.
void Database::Backup(const wxString& targetFileName, const Cipher& cipher, const wxString& targetKey,
                      const wxString& sourceSchemaName)
{
    CheckDatabase();
    sqlite3* target = nullptr;
    int rc = sqlite3_open(targetFileName.utf8_str().data(), &target);
    if (rc != SQLITE_OK) {
        sqlite3_close(target);
        throw Exception(rc, wxS("Database open failed"));
    }
    auto fail = [&target](int code) {
        const wxString message = ErrorMessage(target);
        sqlite3_close(target);
        throw Exception(code, message);
    };
    if (cipher.IsOk())
        cipher.Apply(target);
    if (!targetKey.empty()) {
        rc = ApplyKey(target, targetKey);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    // SQLite records a failure to start the backup in the target connection, which is why the code
    // and message are read from there.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db->m_db, sourceSchemaName.utf8_str().data());
    if (!backup)
        fail(sqlite3_extended_errcode(target));
    // Each step copies up to m_backupPageCount pages: with 10, a database of 25 pages takes three
    // steps, the last returning SQLITE_DONE. A busy or locked database is tried again after 250
    // ms, and any other code ends the loop.
    do {
        rc = sqlite3_backup_step(backup, m_backupPageCount);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(250);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // The backup must be finished before the target is closed, because SQLite refuses to close a
    // connection with a backup still in progress. rc keeps the result of the last step for the
    // check below.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        fail(rc);
    sqlite3_close(target);
}

void Database::AttachDatabase(const wxString& fileName, const wxString& schemaName, const wxString& key)
{
    // All three values are bound, so file names and keys containing quotes need no escaping.
    Statement stmt = PrepareStatement("ATTACH DATABASE ? AS ? KEY ?");
    stmt.Bind(1, fileName);
    stmt.Bind(2, schemaName);
    stmt.Bind(3, key);
    stmt.ExecuteUpdate();
}

void Database::DetachDatabase(const wxString& schemaName)
{
    Statement stmt = PrepareStatement("DETACH DATABASE ?");
    stmt.Bind(1, schemaName);
    stmt.ExecuteUpdate();
}

// Acts on the whole process, not on one object, and expects every connection to be closed
// beforehand.
void Database::ShutdownSQLite()
{
    const int rc = sqlite3_shutdown();
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Shutdown of SQLite failed"));
}

// ---------------------------------------------------------------------------
// Statement

Statement::Statement(std::shared_ptr<DatabaseHandle> db, std::shared_ptr<StatementHandle> stmt)
    : m_db(std::move(db))
    , m_stmt(std::move(stmt))
{
}

// Lets go of the statement while the connection is still held, so it is finalized before the
// connection can close. A result set sharing the statement keeps both alive.
Statement::~Statement()
{
    m_stmt.reset();
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test, moving an object onto itself would drop its own handles.
    if (this != &other) {
        m_stmt.reset();
        m_db.reset();
        m_db = std::move(other.m_db);
        m_stmt = std::move(other.m_stmt);
    }
    return *this;
}

void Statement::CheckStmt() const
{
    if (!IsOk())
        ThrowLayer(kNoStatement);
}

void Statement::CheckDatabase() const
{
    if (!m_db || !m_db->m_db)
        ThrowLayer(kNoDatabase);
}

sqlite3* Statement::Db() const
{
    return m_db ? m_db->m_db : nullptr;
}

void Statement::Bind(int index, const wxString& value)
{
    Bind(index, value.utf8_str().data());
}

void Statement::Bind(int index, const char* valueUtf8)
{
    CheckStmt();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's temporary buffer may go right
    // after the call. The length of -1 reads up to the first NUL, and a null pointer binds SQL
    // NULL.
    const int rc = sqlite3_bind_text(m_stmt->m_stmt, index, valueUtf8, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Error binding string param"));
}

void Statement::BindKeptText(int index, const std::string& utf8)
{
    CheckStmt();
    // SQLITE_STATIC makes SQLite keep the pointer itself, so changing or destroying the string
    // before the statement is done with it would leave it reading stale memory. The explicit size
    // lets embedded NULs through.
    const int rc = sqlite3_bind_text64(m_stmt->m_stmt, index, utf8.data(), utf8.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Error binding string param"));
}

void Statement::Bind(int index, int value)
{
    CheckStmt();
    const int rc = sqlite3_bind_int(m_stmt->m_stmt, index, value);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Error binding int param"));
}

void Statement::Bind(int index, const wxMemoryBuffer& blob)
{
    BindBlob(index, blob.GetData(), int(blob.GetDataLen()));
}

void Statement::BindInt64(int index, std::int64_t value)
{
    CheckStmt();
    const int rc = sqlite3_bind_int64(m_stmt->m_stmt, index, value);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Error binding int64 param"));
}

void Statement::BindDouble(int index, double value)
{
    CheckStmt();
    const int rc = sqlite3_bind_double(m_stmt->m_stmt, index, value);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Error binding double param"));
}

void Statement::BindNull(int index)
{
    CheckStmt();
    const int rc = sqlite3_bind_null(m_stmt->m_stmt, index);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Error binding NULL param"));
}

void Statement::BindBlob(int index, const void* data, int length)
{
    CheckStmt();
    // A null data pointer binds SQL NULL whatever the length, not an empty blob.
    const int rc = sqlite3_bind_blob(m_stmt->m_stmt, index, data, length, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxS("Error binding blob param"));
}

void Statement::BindDateTime(int index, const wxDateTime& value)
{
    CheckStmt();
    if (!value.IsValid())
        ThrowLayer("Error binding date/time param");
    // The fields run from year to second with leading zeros, as in 2024-03-05 07:08:09, so for
    // four-digit years text order is time order. Milliseconds are dropped.
    Bind(index, value.Format(wxS("%Y-%m-%d %H:%M:%S")));
}

void Statement::ClearBindings()
{
    CheckStmt();
    // This is the largest parameter index, not the number of distinct parameters: a statement
    // using only ?5 gives 5, and the loop binds 1 to 5.
    const int n = sqlite3_bind_parameter_count(m_stmt->m_stmt);
    for (int i = 1; i <= n; ++i)
        BindNull(i);
}

int Statement::GetParamCount()
{
    CheckStmt();
    return sqlite3_bind_parameter_count(m_stmt->m_stmt);
}

int Statement::ExecuteUpdate()
{
    CheckStmt();
    CheckDatabase();
    sqlite3_stmt* s = m_stmt->m_stmt;
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) {
        // Read straight after the step, before other work on the connection can change the count.
        const int changes = sqlite3_changes(Db());
        rc = sqlite3_reset(s);
        if (rc != SQLITE_OK)
            throw Exception(rc, ErrorMessage(Db()));
        return changes;
    }
    // The reset returns the failed step's code and also makes the statement ready for another try
    // with the same bindings.
    rc = sqlite3_reset(s);
    throw Exception(rc, ErrorMessage(Db()));
}

// The result set shares this statement rather than owning a copy, so resetting or running the
// statement again moves the result set too. No reset happens first: after a partly read query,
// call Reset, or this step merely fetches the next row. A failure resets instead of finalizing, so
// the statement stays usable.
ResultSet Statement::ExecuteQuery()
{
    CheckStmt();
    CheckDatabase();
    sqlite3_stmt* s = m_stmt->m_stmt;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return ResultSet(m_db, m_stmt, rc == SQLITE_DONE);
    const int rrc = sqlite3_reset(s);
    throw Exception(rrc, ErrorMessage(Db()));
}

int Statement::ExecuteScalar()
{
    ResultSet rs = ExecuteQuery();
    const int value = ScalarOf(rs, rs.m_stmt ? rs.m_stmt->m_stmt : nullptr);
    // The value is read; leave the statement ready to be bound and run again.
    sqlite3_reset(m_stmt->m_stmt);
    return value;
}

void Statement::Reset()
{
    CheckStmt();
    // The returned code only repeats the error of the last step, which was reported when it
    // happened, so it is not checked.
    sqlite3_reset(m_stmt->m_stmt);
}

bool Statement::IsReadOnly()
{
    CheckStmt();
    return sqlite3_stmt_readonly(m_stmt->m_stmt) != 0;
}

// ---------------------------------------------------------------------------
// ResultSet

ResultSet::ResultSet(std::shared_ptr<DatabaseHandle> db, std::shared_ptr<StatementHandle> stmt, bool eof)
    : m_db(std::move(db))
    , m_stmt(std::move(stmt))
    , m_eof(eof)
    , m_first(true)
    , m_cols(sqlite3_column_count(m_stmt->m_stmt))
{
}

ResultSet::~ResultSet()
{
    m_stmt.reset();
}

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept
{
    if (this != &other) {
        m_stmt.reset();
        m_db.reset();
        m_db = std::move(other.m_db);
        m_stmt = std::move(other.m_stmt);
        m_eof = other.m_eof;
        m_first = other.m_first;
        m_cols = other.m_cols;
    }
    return *this;
}

void ResultSet::CheckStmt() const
{
    if (!m_stmt || !m_stmt->m_stmt)
        ThrowLayer(kNoStatement);
}

// SQLite leaves reads of a column index out of range undefined, so the bounds are enforced here.
void ResultSet::CheckColumn(int column) const
{
    if (column < 0 || column >= m_cols)
        ThrowLayer(kInvalidField);
}

// The first call takes no step, because the query already did. With two rows, call one clears
// m_first and returns true, call two steps to the second row, and call three meets SQLITE_DONE and
// returns false, as does every later call.
bool ResultSet::NextRow()
{
    CheckStmt();
    int rc;
    if (m_first) {
        m_first = false;
        rc = m_eof ? SQLITE_DONE : SQLITE_ROW;
    } else if (m_eof) {
        // Stepping past the end would silently restart the query.
        return false;
    } else {
        rc = sqlite3_step(Stmt());
    }
    if (rc == SQLITE_DONE) {
        m_eof = true;
        return false;
    }
    if (rc == SQLITE_ROW)
        return true;
    // The failed statement is finalized for all who share it, so the Statement that produced this
    // result set is no longer Ok either.
    const int frc = sqlite3_finalize(Stmt());
    m_stmt->m_stmt = nullptr;
    throw Exception(frc, ErrorMessage(m_db ? m_db->m_db : nullptr));
}

int ResultSet::GetColumnCount()
{
    CheckStmt();
    return m_cols;
}

// The getters that start with IsNull get their statement and range checks from here and then use
// Stmt() directly.
int ResultSet::GetColumnType(int column)
{
    CheckStmt();
    CheckColumn(column);
    return sqlite3_column_type(Stmt(), column);
}

bool ResultSet::IsNull(int column)
{
    return GetColumnType(column) == SQLITE_NULL;
}

// With duplicate names the first column wins. An unknown or empty name throws, so callers never
// see a special index.
int ResultSet::FindColumnIndex(const wxString& columnName)
{
    CheckStmt();
    const wxScopedCharBuffer name = columnName.utf8_str();
    if (name.length() > 0) {
        for (int i = 0; i < m_cols; ++i) {
            const char* c = sqlite3_column_name(Stmt(), i);
            if (c && std::strcmp(c, name.data()) == 0)
                return i;
        }
    }
    ThrowLayer(kInvalidField);
}

wxString ResultSet::GetColumnName(int column)
{
    CheckStmt();
    CheckColumn(column);
    return FromUtf8(sqlite3_column_name(Stmt(), column));
}

// The default stands in for NULL only; text such as "abc" converts to 0. Values beyond 32 bits
// keep just their low bits, so 4294967298 reads as 2; GetInt64 returns them whole.
int ResultSet::GetInt(int column, int defaultValue)
{
    if (IsNull(column))
        return defaultValue;
    return sqlite3_column_int(Stmt(), column);
}

int ResultSet::GetInt(const wxString& columnName, int defaultValue)
{
    return GetInt(FindColumnIndex(columnName), defaultValue);
}

std::int64_t ResultSet::GetInt64(int column, std::int64_t defaultValue)
{
    if (IsNull(column))
        return defaultValue;
    return sqlite3_column_int64(Stmt(), column);
}

std::int64_t ResultSet::GetInt64(const wxString& columnName, std::int64_t defaultValue)
{
    return GetInt64(FindColumnIndex(columnName), defaultValue);
}

double ResultSet::GetDouble(int column, double defaultValue)
{
    if (IsNull(column))
        return defaultValue;
    return sqlite3_column_double(Stmt(), column);
}

wxString ResultSet::GetString(int column, const wxString& defaultValue)
{
    if (IsNull(column))
        return defaultValue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt(), column));
    // Has to follow the text call, which may convert the value: only then is this the size of the
    // UTF-8 form. Passing the size keeps text after an embedded NUL.
    const int bytes = sqlite3_column_bytes(Stmt(), column);
    return text ? wxString::FromUTF8(text, size_t(bytes)) : wxString();
}

wxString ResultSet::GetString(const wxString& columnName, const wxString& defaultValue)
{
    return GetString(FindColumnIndex(columnName), defaultValue);
}

void ResultSet::GetBlob(int column, wxMemoryBuffer& buffer)
{
    CheckStmt();
    CheckColumn(column);
    const void* data = sqlite3_column_blob(Stmt(), column);
    const int bytes = sqlite3_column_bytes(Stmt(), column);
    // A NULL or an empty blob leaves the buffer untouched, so the two cannot be told apart here;
    // IsNull can.
    if (data && bytes > 0)
        buffer.AppendData(data, size_t(bytes));
}

void ResultSet::GetBlob(const wxString& columnName, wxMemoryBuffer& buffer)
{
    GetBlob(FindColumnIndex(columnName), buffer);
}

wxDateTime ResultSet::GetDateTime(int column)
{
    if (IsNull(column))
        return wxDateTime();
    wxDateTime value;
    wxString::const_iterator end;
    if (!value.ParseDateTime(GetString(column), &end))
        return wxDateTime();
    // Keeps whole seconds, matching what BindDateTime writes.
    value.SetMillisecond(0);
    return value;
}

// Reports an error still pending from the last step. The message is fetched while the connection
// is held, and both handles are dropped before the throw, so the object ends up empty either way.
// A second call does nothing.
void ResultSet::Finalize()
{
    int rc = SQLITE_OK;
    if (m_stmt && m_stmt->m_stmt) {
        rc = sqlite3_finalize(m_stmt->m_stmt);
        m_stmt->m_stmt = nullptr;
    }
    const wxString message = rc == SQLITE_OK ? wxString()
                             : m_db          ? ErrorMessage(m_db->m_db)
                                             : wxString(wxS("Finalize failed"));
    m_stmt.reset();
    m_db.reset();
    if (rc != SQLITE_OK)
        throw Exception(rc, message);
}

// ---------------------------------------------------------------------------
// Transaction

namespace {

// The scope's own savepoint inside a caller's transaction. One name serves
// every depth: ROLLBACK TO and RELEASE act on the innermost of that name.
constexpr const char* kScopeSavepoint = "kestrivon_scope";

} // namespace

Transaction::Transaction(Database* db, int type)
    : m_db(db)
{
    wxASSERT_MSG(db != nullptr, "db != nullptr");
    if (!m_db)
        return;
    // BEGIN inside an open transaction fails; a savepoint instead keeps this
    // scope all-or-nothing and leaves the outcome to the caller's commit.
    sqlite3* handle = m_db->GetDatabaseHandle();
    // Autocommit is off exactly while a transaction is open. In that case the type argument has no
    // effect, as the outer transaction has already set the locking.
    if (handle && !sqlite3_get_autocommit(handle)) {
        m_db->ExecuteUpdate(wxString::Format("savepoint %s", kScopeSavepoint));
        m_nested = true;
    } else {
        m_db->Begin(type);
    }
}

Transaction::~Transaction()
{
    if (!m_db)
        return;
    try {
        if (m_nested) {
            m_db->Rollback(kScopeSavepoint);
            // Rolling back to a savepoint undoes its changes but leaves it on the stack. Were it
            // not released, an enclosing scope's rollback to the same name would stop at this
            // leftover instead of its own savepoint.
            m_db->ExecuteUpdate(wxString::Format("release savepoint %s", kScopeSavepoint));
        } else {
            m_db->Rollback();
        }
    } catch (...) {
        // SQLite may have rolled back already (e.g. after SQLITE_FULL).
    }
}

void Transaction::Commit()
{
    // A commit that fails keeps the connection, so the destructor still
    // rolls back.
    if (m_db && m_nested)
        m_db->ExecuteUpdate(wxString::Format("release savepoint %s", kScopeSavepoint));
    else if (m_db)
        m_db->Commit();
    // Reached only on success; it makes IsActive false, tells the destructor to do nothing and
    // turns a second Commit into a no-op.
    m_db = nullptr;
}

} // namespace wxSQLite3
