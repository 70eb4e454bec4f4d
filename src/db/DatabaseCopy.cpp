#include "db/DatabaseCopy.h"

#include "db/SQLite.h"

#include <wx/intl.h>
#include <wx/regex.h>

#include <sqlite3.h>

#include <string>
#include <vector>

using wxSQLite3::Database;
using wxSQLite3::Exception;

namespace {

// The authorizer of a schema statement from a file. Returning SQLITE_DENY
// makes the prepare fail with "not authorized".
struct SchemaAuthorizer
{
    std::string targetSchema;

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
            return dbName && sqlite3_stricmp(dbName, target.c_str()) == 0 ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_OK;
        }
    }
};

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

// "CREATE [UNIQUE] TABLE|INDEX|VIEW|TRIGGER name..." becomes the same
// statement with the target schema in front of the name.
wxString RetargetSchemaStatement(const wxString& sql, const wxString& targetPrefix)
{
    static wxRegEx pattern("^(CREATE[[:space:]]+(UNIQUE[[:space:]]+)?(TABLE|INDEX|VIEW|TRIGGER)[[:space:]]+)",
                           wxRE_EXTENDED | wxRE_ICASE);
    size_t start = 0, length = 0;
    if (!pattern.IsValid() || !pattern.Matches(sql) || !pattern.GetMatch(&start, &length, 1))
        throw Unsupported();
    return sql.Mid(0, start + length) + targetPrefix + sql.Mid(start + length);
}

struct SchemaObject
{
    wxString type;
    wxString name;
    wxString sql;
};

} // namespace

wxString QuoteSqlIdentifier(const wxString& name)
{
    wxString quoted = name;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

void HardenConnection(Database& db)
{
    sqlite3* h = db.GetDatabaseHandle();
    if (!h)
        throw Exception(wxSQLite3::kLayerError, "No Database opened");
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

void ExecuteSchemaStatement(Database& db, const wxString& sql, const wxString& targetSchema)
{
    sqlite3* h = db.GetDatabaseHandle();
    if (!h)
        throw Exception(wxSQLite3::kLayerError, "No Database opened");
    SchemaAuthorizer auth{targetSchema.utf8_string()};
    // Kept through the steps: a statement prepared again after a schema
    // change is checked again.
    AuthorizerScope scope(h, &auth);
    const std::string text = sql.utf8_string();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(h, text.c_str(), -1, &stmt, &tail);
    if (rc != SQLITE_OK)
        throw Exception(rc, wxString::FromUTF8(sqlite3_errmsg(h)));
    if (!stmt)
        throw Unsupported();
    if (!IsBlank(tail)) {
        sqlite3_finalize(stmt);
        throw Unsupported();
    }
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE) {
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

    wxSQLite3::Transaction transaction(&db, 0);
    if (!transaction.IsActive())
        throw Exception(SQLITE_ERROR, "cannot begin transaction");

    std::vector<SchemaObject> objects;
    {
        wxSQLite3::ResultSet rows = db.ExecuteQuery("SELECT type, name, sql FROM " + S +
                                                    "sqlite_schema WHERE substr(name, 1, 7) <> 'sqlite_' AND sql IS "
                                                    "NOT NULL ORDER BY rowid");
        while (rows.NextRow())
            objects.push_back({rows.GetString(0), rows.GetString(1), rows.GetString(2)});
    }

    for (const SchemaObject& object : objects) {
        if (object.type != "table")
            continue;
        ExecuteSchemaStatement(db, RetargetSchemaStatement(object.sql, T), targetSchema);

        const wxString table = QuoteSqlIdentifier(object.name);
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
        wxSQLite3::Statement kind = db.PrepareStatement("SELECT wr FROM pragma_table_list WHERE schema = ? AND name = ?");
        kind.Bind(1, sourceSchema);
        kind.Bind(2, object.name);
        wxSQLite3::ResultSet kindRow = kind.ExecuteQuery();
        if (kindRow.NextRow() && kindRow.GetInt(0) == 0) {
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
        if (!columns.empty())
            db.ExecuteUpdate("INSERT INTO " + T + table + "(" + columns + ") SELECT " + columns + " FROM " + S + table);
    }

    if (db.ExecuteScalar("SELECT count(*) FROM " + S + "sqlite_schema WHERE name = 'sqlite_sequence'") != 0) {
        db.ExecuteUpdate("DELETE FROM " + T + "sqlite_sequence");
        db.ExecuteUpdate("INSERT INTO " + T + "sqlite_sequence SELECT * FROM " + S + "sqlite_sequence");
    }

    // Indexes, views and triggers come after the rows, so no trigger fires
    // while copying.
    for (const SchemaObject& object : objects) {
        if (object.type != "table")
            ExecuteSchemaStatement(db, RetargetSchemaStatement(object.sql, T), targetSchema);
    }

    for (const char* pragma : {"user_version", "application_id"}) {
        const int value = db.ExecuteScalar("PRAGMA " + S + pragma);
        db.ExecuteUpdate(wxString::Format("PRAGMA %s%s = %d", T, pragma, value));
    }
    transaction.Commit();
}
