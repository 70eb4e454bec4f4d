#pragma once

// Copying a whole SQLite database from one schema of a connection into
// another. A database file from elsewhere is untrusted: only tables of plain
// columns and indexes on plain columns are taken (views and triggers are left
// out with a warning; CHECK constraints, generated columns, expression and
// partial indexes refuse the file). Its schema is copied one statement at a
// time, each checked to be a single CREATE in the target schema, under an
// authorizer that refuses ATTACH, DETACH, transactions and PRAGMA, and the
// copy runs under a time bound. All functions throw wxSQLite3::Exception on
// failure.

#include <wx/string.h>

namespace wxSQLite3 {
class Database;
}

// The schema name under which a file is attached while it is copied.
inline constexpr const char* kTransferSchema = "kestrivon_transfer";

wxString QuoteSqlIdentifier(const wxString& name);

// Defensive mode on, trusted_schema off.
void HardenConnection(wxSQLite3::Database& db);

// Copies every object and all rows of one schema of `db` into another
// (empty) one, keeping row ids, autoincrement counters, user_version and
// application_id, in one transaction.
void CopyDatabaseContents(wxSQLite3::Database& db, const wxString& sourceSchema,
                          const wxString& targetSchema);

// Runs one schema statement taken from a file, under the copy's checks: the
// text must hold exactly one statement, it may create objects only in
// `targetSchema`, and ATTACH, DETACH, transactions and PRAGMA are refused.
// Throws code 1 "Unsupported database schema." for more than one statement.
void ExecuteSchemaStatement(wxSQLite3::Database& db, const wxString& sql, const wxString& targetSchema);
