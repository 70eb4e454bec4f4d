#include "core/tools/HistoryReKey.h"

#include "core/files/PrivateFiles.h"
#include "db/SQLite.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

constexpr int kPagesPerSlice = 16;

ReKeyResult Failure(int code, const wxString& message)
{
    ReKeyResult r;
    r.code = code;
    r.message = message;
    return r;
}

// Copies of changes that a crash cut short; they may hold the history under
// a key the user no longer has in mind.
void RemoveLeftoverCopies(const wxString& path)
{
    const wxFileName file(path);
    wxDir dir(file.GetPath());
    if (!dir.IsOpened())
        return;
    wxString name;
    const wxString pattern = file.GetFullName() + ".rekey-*";
    for (bool more = dir.GetFirst(&name, pattern, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name)) {
        const wxString full = wxFileName(file.GetPath(), name).GetFullPath();
        struct stat st {};
        if (lstat(full.utf8_str(), &st) == 0 && S_ISREG(st.st_mode))
            wxRemoveFile(full);
    }
}

} // namespace

ReKeyResult ReKeyHistoryFile(const wxString& path, const wxString& oldKey, const wxString& newKey,
                             ReKeyProgress* progress, const std::function<bool()>& step)
{
    if (path.empty() || path == ":memory:" || !wxFileName::FileExists(path))
        return Failure(SQLITE_CANTOPEN, "The history file does not exist.");

    RemoveLeftoverCopies(path);
    int error = 0;
    const wxString temp = CreatePrivateTempFile(path + ".rekey-", ".tmp", error);
    if (temp.empty())
        return Failure(error, wxString::Format("Cannot create a file beside the history: %s",
                                               wxString::FromUTF8(std::strerror(error))));
    bool renamed = false;
    auto cleanUp = [&] {
        if (!renamed) {
            wxRemoveFile(temp);
            wxRemoveFile(temp + "-journal");
        }
    };

    try {
        wxSQLite3::Database source;
        source.Open(path, oldKey, SQLITE_OPEN_READWRITE);
        // Reading the schema proves the key before anything is written.
        source.ExecuteScalar("SELECT count(*) FROM sqlite_master;");
        wxSQLite3::Database target;
        target.Open(temp, newKey, SQLITE_OPEN_READWRITE);

        sqlite3_backup* backup =
            sqlite3_backup_init(target.GetDatabaseHandle(), "main", source.GetDatabaseHandle(), "main");
        if (!backup) {
            const int code = sqlite3_extended_errcode(target.GetDatabaseHandle());
            const wxString message = wxString::FromUTF8(sqlite3_errmsg(target.GetDatabaseHandle()));
            cleanUp();
            return Failure(code, message);
        }
        int rc = SQLITE_OK;
        bool stopped = false;
        do {
            rc = sqlite3_backup_step(backup, kPagesPerSlice);
            if (progress) {
                const int total = sqlite3_backup_pagecount(backup);
                progress->total = total;
                progress->done = total - sqlite3_backup_remaining(backup);
            }
            if (rc == SQLITE_OK && step && !step())
                stopped = true;
        } while (rc == SQLITE_OK && !stopped);
        sqlite3_backup_finish(backup);
        if (stopped) {
            target.Close();
            source.Close();
            cleanUp();
            return Failure(SQLITE_INTERRUPT, "The change of password was stopped.");
        }
        if (rc != SQLITE_DONE) {
            const wxString message = wxString::FromUTF8(sqlite3_errstr(rc));
            target.Close();
            source.Close();
            cleanUp();
            return Failure(rc, message);
        }
        // The copy must read back with the new key before it replaces anything.
        target.ExecuteScalar("SELECT count(*) FROM sqlite_master;");
        target.Close();
        source.Close();
    } catch (const wxSQLite3::Exception& e) {
        cleanUp();
        return Failure(e.GetErrorCode(), e.GetMessage());
    }

    if (!RenameReplacing(temp, path, error)) {
        cleanUp();
        return Failure(error, wxString::Format("Cannot replace the history file: %s",
                                               wxString::FromUTF8(std::strerror(error))));
    }
    renamed = true;
    ReKeyResult ok;
    ok.ok = true;
    return ok;
}
