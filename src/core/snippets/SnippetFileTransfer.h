#pragma once

// Moving a whole SQLite database between a file and a private in-memory
// copy. A file is attached only while it is copied, so no lock is held
// between a load and a save; a save always writes a fresh file and renames
// it over the target, so a failed save leaves the old file whole. All
// functions throw wxSQLite3::Exception on failure.
//
// A database file from elsewhere is untrusted: only tables of plain columns
// and indexes on plain columns are taken (views and triggers are left out
// with a warning; CHECK constraints, generated columns, expression and
// partial indexes refuse the file). Its schema is copied one statement at a
// time, each checked to be a single CREATE in the target schema, under an
// authorizer that refuses ATTACH, DETACH, transactions and PRAGMA, on a
// connection in defensive mode with untrusted schema functions refused. A
// copy runs under a time bound, a load under a bound on the memory it
// takes, and a lock held by another program is waited for briefly.

#include "db/DatabaseCopy.h"

#include <wx/string.h>

#include <cstdint>

namespace wxSQLite3 {
class Database;
}

// What is remembered of one file to notice that someone else changed it.
struct FileIdentityEntry
{
    std::uint64_t fileIndex = 0;     // inode
    std::uint64_t size = 0;
    std::uint64_t lastWriteTime = 0; // mtime in nanoseconds
    std::uint64_t volumeSerial = 0;  // device
    bool exists = false;

    bool operator==(const FileIdentityEntry&) const = default;
};

struct FileIdentity
{
    FileIdentityEntry mainFile;
    // All zero also when the "-wal" file exists but is empty.
    FileIdentityEntry walFile;

    bool operator==(const FileIdentity&) const = default;
};

// All zero for a missing path; other failures throw code 10.
FileIdentityEntry GetFileIdentity(const wxString& path);
FileIdentity GetDatabaseFileIdentity(const wxString& path);

// `db` must be unopened; afterwards it is open on ":memory:" with the file's
// content. A missing file is created empty (0600). Throws code 5 when the
// file changed during both of two attempts.
FileIdentity LoadDatabaseIntoMemory(wxSQLite3::Database& db, const wxString& fileName,
                                    const wxString& password);

// Writes schema "main" of `db` into a new file that replaces `targetPath`
// (through a link: the file the link names, keeping its mode). With an
// identity the target is replaced only while it still matches it, has no
// "-wal" or journal content and no other program holds a lock on it;
// otherwise the new file is left beside it as a conflict file whose path is
// returned. Empty result: replaced, and the identity (when given) now
// describes the new file.
wxString SaveDatabaseFromMemory(wxSQLite3::Database& db, const wxString& targetPath,
                                const wxString& password, FileIdentity* identity);

// A whole copy of the file `source` at the new path `target` (never over an
// existing file), private and synced. `expected` is the identity `source`
// had before: a file that changes while it is read gives no copy. Throws.
void KeepCopyOfFile(const wxString& source, const wxString& target, const FileIdentity& expected);

// Moves `temp` to "<target>.<token>.conflict.sdb", never over an existing
// file (a taken name counts on: "<target>.<token>-2.conflict.sdb", ...).
// The new path, or `temp` when no name was free.
wxString MoveToConflictFile(const wxString& temp, const wxString& target, const wxString& token);

