/*
 * Copies one schema of a connection into another by replaying its CREATE statements and moving its
 * rows. CopyDatabaseContents lists the source's objects and checks them all before it touches the
 * target. It then creates and fills the tables, carries over the autoincrement counters, builds
 * the indexes and sets two header values. Each CREATE text gets the target schema written before
 * its name and runs through ExecuteSchemaStatement, whose authorizer is in place for that one
 * statement only. One deadline and one transaction span the whole run.
 */
#include "db/DatabaseCopy.h"

#include "db/SQLite.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/regex.h>

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

using wxSQLite3::Database;
using wxSQLite3::Exception;

namespace {

// The authorizer of a schema statement from a file. Returning SQLITE_DENY
// makes the prepare fail with "not authorized".
struct SchemaAuthorizer
{
    // In UTF-8, the encoding in which SQLite hands schema names to the callback.
    std::string targetSchema;

    // SQLite calls this while it compiles a statement, once for each action the statement would
    // take. Actions not listed pass, because creating an object also reports steps such as the
    // insert into sqlite_schema; denying by default would refuse every CREATE.
    static int Check(void* self, int action, const char* arg1, const char* arg2, const char* dbName,
                     const char* /*trigger*/)
    {
        const auto& target = static_cast<SchemaAuthorizer*>(self)->targetSchema;
        switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
        case SQLITE_PRAGMA:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE:
        // Temp objects report codes of their own instead of SQLITE_CREATE_TABLE and its like, so
        // they never reach the schema comparison below and have to be denied here.
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_DROP_TABLE:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_VIEW:
        case SQLITE_DROP_TRIGGER:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_DROP_TEMP_VIEW:
        case SQLITE_DROP_TEMP_TRIGGER:
        case SQLITE_ALTER_TABLE:
            return SQLITE_DENY;
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_CREATE_VIEW:
        case SQLITE_CREATE_TRIGGER:
            // A missing schema name is denied. With the target "main", "MAIN" passes and "temp"
            // does not.
            return dbName && sqlite3_stricmp(dbName, target.c_str()) == 0 ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_OK;
        }
    }
};

// Holds a connection's only authorizer slot. The destructor empties the slot and does not bring
// back an earlier authorizer, so scopes on one connection must not nest. SQLite keeps the bare
// pointer, so `auth` has to outlive the scope.
class AuthorizerScope
{
public:
    AuthorizerScope(sqlite3* db, SchemaAuthorizer* auth) : m_db(db)
    {
        sqlite3_set_authorizer(m_db, &SchemaAuthorizer::Check, auth);
    }
    ~AuthorizerScope() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }
    AuthorizerScope(const AuthorizerScope&) = delete;
    AuthorizerScope& operator=(const AuthorizerScope&) = delete;

private:
    sqlite3* m_db;
};

// Null counts as blank. Only white space passes: a comment or a second semicolon after the
// statement does not.
bool IsBlank(const char* text)
{
    for (; text && *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r' && *text != '\f' && *text != '\v')
            return false;
    }
    return true;
}

Exception Unsupported()
{
    return Exception(1, _("Unsupported database schema."));
}

// One row of sqlite_schema. The name is bare and must go through QuoteSqlIdentifier before it is
// put into SQL text.
struct SchemaObject
{
    wxString type;
    wxString name;
    wxString sql;
};

// `what` is an already translated phrase that fits into the sentence, as in: the partial index "x"
// is not something a snippets file holds.
Exception Refused(const wxString& what, const wxString& name)
{
    return Exception(1, wxString::Format(_("Unsupported database schema: %s \"%s\" is not something a snippets "
                                           "file holds, so the file was not opened."),
                                         what, name));
}

// Whether a CREATE TABLE text holds a CHECK constraint. Quoted names,
// string literals and comments are skipped; CHECK is a keyword, so a bare
// word of that spelling is always the constraint.
bool HasCheckConstraint(const wxString& sql)
{
    const std::string text = sql.utf8_string();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++i; i < n; ++i) {
                if (text[i] == close) {
                    // A doubled quote stands for the quote itself, so 'it''s' is one literal.
                    // Brackets have no such escape and end at the first ].
                    if (close != ']' && i + 1 < n && text[i + 1] == close) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            // Steps over the closing quote. For a literal that never closes, i becomes n + 1,
            // which ends the loop as well.
            ++i;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            i = text.find('\n', i);
            i = i == std::string::npos ? n : i + 1;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            // The word is taken whole before it is compared, so a column named check_id (8
            // characters) is not mistaken for the keyword.
            const size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '$'))
                ++i;
            if (i - start == 5 && sqlite3_strnicmp(text.c_str() + start, "check", 5) == 0)
                return true;
        } else {
            ++i;
        }
    }
    return false;
}

// Everything a file's schema may make SQLite evaluate beyond storing rows
// (expressions of generated columns, CHECK constraints, expression or
// partial indexes) runs during the copy and on every later edit, so only
// what the program's own schema can hold is taken: tables with plain
// columns and indexes on plain columns. Views and triggers are left out,
// saying so; anything else refuses the file.
void CheckSourceObject(Database& db, const wxString& schemaPrefix, const wxString& schema, const SchemaObject& object,
                       bool& skip)
{
    // Three outcomes: an exception refuses the whole file, skip = true leaves this object out, and
    // a plain return takes it.
    skip = false;
    if (object.type == "view" || object.type == "trigger") {
        wxLogWarning(_("The snippets file holds the %s \"%s\", which the program does not use; it was left out."),
                     object.type, object.name);
        skip = true;
        return;
    }
    if (object.type == "table") {
        // Virtual tables run a module's code; the copy refuses them below.
        if (wxString(object.sql).Trim(false).Upper().StartsWith("CREATE VIRTUAL"))
            return;
        if (HasCheckConstraint(object.sql))
            throw Refused(_("the table with a CHECK constraint"), object.name);
        // table_xinfo rather than table_info, which does not list generated columns at all.
        wxSQLite3::ResultSet info =
            db.ExecuteQuery("PRAGMA " + schemaPrefix + "table_xinfo(" + QuoteSqlIdentifier(object.name) + ")");
        while (info.NextRow()) {
            // Column 6 is 0 for a plain column, 2 for a generated column computed on reading and 3
            // for a stored one.
            const int hidden = info.GetInt(6);
            if (hidden == 2 || hidden == 3)
                throw Refused(_("the table with a generated column"), object.name);
        }
        return;
    }
    if (object.type == "index") {
        wxSQLite3::Statement partial =
            db.PrepareStatement("SELECT partial FROM pragma_index_list(?1, ?2) WHERE name = ?3");
        wxSQLite3::Statement table = db.PrepareStatement("SELECT tbl_name FROM " + schemaPrefix +
                                                         "sqlite_schema WHERE type = 'index' AND name = ?");
        table.Bind(1, object.name);
        const wxString tableName = table.ExecuteQuery().GetString(0);
        partial.Bind(1, tableName);
        // Bound as a value, so it is the bare schema name; the quoted prefix with its dot fits
        // only into SQL text. That is why the function takes both forms.
        partial.Bind(2, schema);
        partial.Bind(3, object.name);
        if (partial.ExecuteScalar() != 0)
            throw Refused(_("the partial index"), object.name);
        wxSQLite3::ResultSet columns =
            db.ExecuteQuery("PRAGMA " + schemaPrefix + "index_xinfo(" + QuoteSqlIdentifier(object.name) + ")");
        while (columns.NextRow()) {
            // Column 1 is the column's number in the table, -1 for the rowid and -2 for an
            // expression. Ordinary indexes carry the rowid too, so -1 must not be refused.
            if (columns.GetInt(1) == -2)
                throw Refused(_("the index on an expression"), object.name);
        }
        return;
    }
    throw Unsupported();
}

// How long one load or save may run inside SQLite, and how large the
// in-memory copy may grow, so that a crafted file cannot hold the program.
constexpr std::chrono::seconds kTransferTimeLimit{30};
// How many virtual machine steps pass, roughly, between two looks at the clock. A larger number
// makes the deadline coarser, a smaller one costs more calls.
constexpr int kProgressSteps = 10000;

// Puts a deadline on everything the connection runs while the object lives. The handler receives
// the object's address, so it must not be copied or moved, and the destructor clears the
// connection's only handler slot.
class TransferBound
{
public:
    explicit TransferBound(sqlite3* db)
        : m_db(db), m_deadline(std::chrono::steady_clock::now() + kTransferTimeLimit)
    {
        sqlite3_progress_handler(m_db, kProgressSteps, &TransferBound::Check, this);
    }
    ~TransferBound() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    TransferBound(const TransferBound&) = delete;
    TransferBound& operator=(const TransferBound&) = delete;

private:
    // A non-zero result makes SQLite break off the running statement with SQLITE_INTERRUPT. The
    // steady clock keeps changes of the system time out of it.
    static int Check(void* self)
    {
        return std::chrono::steady_clock::now() > static_cast<TransferBound*>(self)->m_deadline ? 1 : 0;
    }
    sqlite3* m_db;
    std::chrono::steady_clock::time_point m_deadline;
};

// "CREATE [UNIQUE] TABLE|INDEX|VIEW|TRIGGER name..." becomes the same
// statement with the target schema in front of the name.
wxString RetargetSchemaStatement(const wxString& sql, const wxString& targetPrefix)
{
    // One for each thread: every snippet tab saves on a writer thread of its
    // own, and a match keeps its state in the expression (two saves at once
    // met each other's and refused a sound schema).
    thread_local wxRegEx pattern("^(CREATE[[:space:]]+(UNIQUE[[:space:]]+)?(TABLE|INDEX|VIEW|TRIGGER)[[:space:]]+)",
                           wxRE_EXTENDED | wxRE_ICASE);
    // Group 1 runs through the white space before the name. For CREATE UNIQUE INDEX i ON t(a) it
    // is 20 characters long, and the prefix "main". gives CREATE UNIQUE INDEX "main".i ON t(a).
    // CREATE VIRTUAL TABLE does not match and is refused here.
    size_t start = 0, length = 0;
    if (!pattern.IsValid() || !pattern.Matches(sql) || !pattern.GetMatch(&start, &length, 1))
        throw Unsupported();
    return sql.Mid(0, start + length) + targetPrefix + sql.Mid(start + length);
}


} // namespace

// Takes a bare name: a"b becomes "a""b". Quoting a name twice would name a different object.
wxString QuoteSqlIdentifier(const wxString& name)
{
    wxString quoted = name;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

// Both settings belong to the connection, not the file, and CopyDatabaseContents does not make
// them, so whoever opens the connection has to call this.
void HardenConnection(Database& db)
{
    sqlite3* h = db.GetDatabaseHandle();
    if (!h)
        throw Exception(wxSQLite3::kLayerError, "No Database opened");
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // With this off, views, triggers and other schema expressions cannot call application
    // functions unless these are registered as innocuous.
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

void ExecuteSchemaStatement(Database& db, const wxString& sql, const wxString& targetSchema)
{
    sqlite3* h = db.GetDatabaseHandle();
    if (!h)
        throw Exception(wxSQLite3::kLayerError, "No Database opened");
    // Declared before the scope so that it is destroyed after it.
    SchemaAuthorizer auth{targetSchema.utf8_string()};
    // Kept through the steps: a statement prepared again after a schema
    // change is checked again.
    AuthorizerScope scope(h, &auth);
    // `tail` points into this string, so it must live until the blank check is done.
    const std::string text = sql.utf8_string();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(h, text.c_str(), -1, &stmt, &tail);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxString::FromUTF8(sqlite3_errmsg(h)));
    // Empty text or a lone comment prepares without an error but gives no statement.
    if (!stmt)
        throw Unsupported();
    // Checked before the first step, so a text with two statements is refused before either has
    // run.
    if (!IsBlank(tail)) {
        sqlite3_finalize(stmt);
        throw Unsupported();
    }
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE) {
        // Copied before the finalize, which may change the connection's error message.
        const wxString message = wxString::FromUTF8(sqlite3_errmsg(h));
        sqlite3_finalize(stmt);
        throw Exception(step, message);
    }
    sqlite3_finalize(stmt);
}

void CopyDatabaseContents(Database& db, const wxString& sourceSchema, const wxString& targetSchema)
{
    const wxString S = QuoteSqlIdentifier(sourceSchema) + ".";
    const wxString T = QuoteSqlIdentifier(targetSchema) + ".";

    // The clock starts here, so checks, rows, index builds and the commit share the one time
    // limit.
    TransferBound bound(db.GetDatabaseHandle());
    wxSQLite3::Transaction transaction(&db, 0);
    // Without a transaction each statement would commit by itself, and a failure halfway would
    // leave a partial copy.
    if (!transaction.IsActive())
        throw Exception(SQLITE_ERROR, "cannot begin transaction");

    std::vector<SchemaObject> objects;
    {
        // Leaves out SQLite's own tables, which a CREATE cannot name, and the automatic indexes,
        // whose sql is NULL. LIKE would take the underscore for a wildcard; substr compares it as
        // it is.
        wxSQLite3::ResultSet rows = db.ExecuteQuery("SELECT type, name, sql FROM " + S +
                                                    "sqlite_schema WHERE substr(name, 1, 7) <> 'sqlite_' AND sql IS "
                                                    "NOT NULL ORDER BY rowid");
        while (rows.NextRow())
            objects.push_back({rows.GetString(0), rows.GetString(1), rows.GetString(2)});
    }

    const wxString sourceName = sourceSchema;
    std::vector<bool> skipped(objects.size(), false);
    for (size_t k = 0; k < objects.size(); ++k) {
        bool skip = false;
        CheckSourceObject(db, S, sourceName, objects[k], skip);
        skipped[k] = skip;
    }

    for (const SchemaObject& object : objects) {
        if (object.type != "table")
            continue;
        ExecuteSchemaStatement(db, RetargetSchemaStatement(object.sql, T), targetSchema);

        const wxString table = QuoteSqlIdentifier(object.name);
        // Hidden columns are listed too, since any column's name can cover a rowid alias.
        std::vector<wxString> allNames;
        wxString columns;
        {
            wxSQLite3::ResultSet info = db.ExecuteQuery("PRAGMA " + S + "table_xinfo(" + table + ")");
            while (info.NextRow()) {
                const wxString name = info.GetString(1);
                allNames.push_back(name);
                // Hidden and generated columns are not written.
                if (info.GetInt(6) == 0)
                    columns += (columns.empty() ? "" : ",") + QuoteSqlIdentifier(name);
            }
        }
        // `wr` is 1 for a WITHOUT ROWID table, which has no row id to carry over.
        wxSQLite3::Statement kind = db.PrepareStatement("SELECT wr FROM pragma_table_list WHERE schema = ? AND name = ?");
        kind.Bind(1, sourceSchema);
        kind.Bind(2, object.name);
        wxSQLite3::ResultSet kindRow = kind.ExecuteQuery();
        if (kindRow.NextRow() && kindRow.GetInt(0) == 0) {
            // Picks the first alias that no column uses, ignoring case. With columns rowid and a,
            // the list becomes "_rowid_","rowid","a". When all three are taken, the row ids cannot
            // be named and are assigned anew.
            for (const char* alias : {"rowid", "_rowid_", "oid"}) {
                bool taken = false;
                for (const wxString& name : allNames)
                    taken = taken || name.IsSameAs(alias, false);
                if (!taken) {
                    columns = QuoteSqlIdentifier(alias) + (columns.empty() ? "" : ",") + columns;
                    break;
                }
            }
        }
        kindRow.Finalize();
        // One list serves both sides, so values go by name and not by position.
        if (!columns.empty())
            db.ExecuteUpdate("INSERT INTO " + T + table + "(" + columns + ") SELECT " + columns + " FROM " + S + table);
    }

    if (db.ExecuteScalar("SELECT count(*) FROM " + S + "sqlite_schema WHERE name = 'sqlite_sequence'") != 0) {
        // Filling the tables has already written counters here, so they are replaced, not added
        // to. The source's counter can be above its largest row id: with 9 stored and row 7 the
        // last left, the next id must be 10, not 8.
        db.ExecuteUpdate("DELETE FROM " + T + "sqlite_sequence");
        db.ExecuteUpdate("INSERT INTO " + T + "sqlite_sequence SELECT * FROM " + S + "sqlite_sequence");
    }

    // Indexes, views and triggers come after the rows, so no trigger fires
    // while copying.
    for (size_t k = 0; k < objects.size(); ++k) {
        // Views and triggers were all marked as skipped, so only indexes get here. Each is built
        // once from the finished rows instead of being updated at every insert.
        if (objects[k].type != "table" && !skipped[k])
            ExecuteSchemaStatement(db, RetargetSchemaStatement(objects[k].sql, T), targetSchema);
    }

    for (const char* pragma : {"user_version", "application_id"}) {
        const int value = db.ExecuteScalar("PRAGMA " + S + pragma);
        db.ExecuteUpdate(wxString::Format("PRAGMA %s%s = %d", T, pragma, value));
    }
    transaction.Commit();
}
