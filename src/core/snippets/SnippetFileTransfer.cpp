#include "core/snippets/SnippetFileTransfer.h"

#include "core/files/PrivateFiles.h"
#include "db/SQLite.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/regex.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

using wxSQLite3::Database;
using wxSQLite3::Exception;

namespace {

constexpr int kCodeChanged = 5;
constexpr int kCodeCantRename = 10;
constexpr int kCodeNoTempFile = 14;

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

class AttachedFile
{
public:
    AttachedFile(Database& db, const wxString& fileName, const wxString& password) : m_db(db)
    {
        m_db.AttachDatabase(fileName, kTransferSchema, password);
    }
    // Detaches on the error path too; the happy path calls Detach itself so
    // that its failure is reported.
    ~AttachedFile()
    {
        if (m_attached) {
            try {
                m_db.DetachDatabase(kTransferSchema);
            } catch (const Exception&) {
            }
        }
    }
    void Detach()
    {
        m_attached = false;
        m_db.DetachDatabase(kTransferSchema);
    }

private:
    Database& m_db;
    bool m_attached = true;
};

wxString MoveToConflictFile(const wxString& temp, const wxString& target, const wxString& token)
{
    // Each save has its own token; should the name still exist, count on
    // rather than replace it.
    for (int n = 1; n <= 100; ++n) {
        const wxString conflict = n == 1 ? wxString::Format("%s.%s.conflict.sdb", target, token)
                                         : wxString::Format("%s.%s-%d.conflict.sdb", target, token, n);
        int error = 0;
        if (RenameNoReplace(temp, conflict, error))
            return conflict;
        if (error != EEXIST)
            break;
    }
    return temp;
}

} // namespace

FileIdentityEntry GetFileIdentity(const wxString& path)
{
    FileIdentityEntry entry;
    struct stat st;
    if (stat(path.utf8_string().c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return entry;
        throw Exception(kCodeCantRename, SystemErrorText(errno));
    }
    entry.fileIndex = st.st_ino;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.lastWriteTime = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    entry.volumeSerial = st.st_dev;
    entry.exists = true;
    return entry;
}

FileIdentity GetDatabaseFileIdentity(const wxString& path)
{
    FileIdentity identity;
    identity.walFile = GetFileIdentity(path + "-wal");
    if (identity.walFile.size == 0)
        identity.walFile = FileIdentityEntry();
    identity.mainFile = GetFileIdentity(path);
    return identity;
}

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

FileIdentity LoadDatabaseIntoMemory(Database& db, const wxString& fileName, const wxString& password)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const FileIdentity before = GetDatabaseFileIdentity(fileName);
        if (db.IsOpen())
            db.Close();
        db.Open(":memory:", wxString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        HardenConnection(db);
        if (!before.mainFile.exists) {
            // The attach would create it with the umask's mode; snippets are
            // private. A failure here shows in the attach.
            CreatePrivateFile(fileName);
        }
        {
            AttachedFile attached(db, fileName, password);
            CopyDatabaseContents(db, kTransferSchema, "main");
            attached.Detach();
        }
        const FileIdentity after = GetDatabaseFileIdentity(fileName);
        const bool createdEmpty = !before.mainFile.exists && after.mainFile.exists && after.mainFile.size == 0 &&
                                  !after.walFile.exists;
        if (after == before || createdEmpty)
            return after;
        db.Close();
    }
    throw Exception(kCodeChanged, _("The snippets database changed while it was being opened."));
}

wxString SaveDatabaseFromMemory(Database& db, const wxString& targetPath, const wxString& password,
                                FileIdentity* identity)
{
    // "<target>.XXXXXX.tmp" beside the target; the random part also names
    // a conflict file.
    wxFileName absolute(targetPath);
    absolute.MakeAbsolute();
    const wxString head = absolute.GetFullPath() + ".";
    int error = 0;
    const wxString temp = CreatePrivateTempFile(head, ".tmp", error);
    if (temp.empty())
        throw Exception(kCodeNoTempFile, SystemErrorText(error));
    const wxString token = temp.Mid(head.length(), 6);
    try {
        HardenConnection(db);
        {
            AttachedFile attached(db, temp, password);
            CopyDatabaseContents(db, "main", kTransferSchema);
            attached.Detach();
        }

        if (!identity) {
            if (!RenameReplacing(temp, targetPath, error))
                throw Exception(kCodeCantRename, SystemErrorText(error));
            return wxString();
        }

        const FileIdentityEntry written = GetFileIdentity(temp);
        bool changed = true;
        try {
            const FileIdentity now = GetDatabaseFileIdentity(targetPath);
            changed = !(now == *identity) || now.walFile.exists;
        } catch (const Exception&) {
        }
        if (changed)
            return MoveToConflictFile(temp, targetPath, token);

        if (!RenameReplacing(temp, targetPath, error)) {
            if (error == EACCES || error == EPERM || error == EBUSY || error == ETXTBSY)
                return MoveToConflictFile(temp, targetPath, token);
            throw Exception(kCodeCantRename, SystemErrorText(error));
        }
        identity->mainFile = written;
        identity->walFile = FileIdentityEntry();
        return wxString();
    } catch (...) {
        std::remove(temp.utf8_string().c_str());
        throw;
    }
}
