/*
 * Changes the password of a history database by working on a copy of it. ReKeyHistoryFile copies
 * the file beside the original under a read transaction, gives the copy the new key, reads it back
 * with that key and renames it over the original. Until that rename the old password stays valid,
 * so a failed or stopped run loses nothing. The caller's step function is asked after each copied
 * slice and once more before the rename, and returning false there stops the work.
 */
#include "core/tools/HistoryReKey.h"

#include "core/files/PrivateFiles.h"
#include "db/KeptFile.h"
#include "db/SQLite.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Also sets how often step is asked: a file of 10 MB is copied in 40 slices.
constexpr size_t kSliceBytes = 256 * 1024;

ReKeyResult Failure(int code, const wxString& message)
{
    ReKeyResult r;
    r.code = code;
    r.message = message;
    return r;
}

} // namespace

// Must not run while another change of password works on the same history, because that run's copy
// matches the same patterns.
void RemoveReKeyLeftovers(const wxString& path)
{
    if (path.empty() || path == ":memory:")
        return;
    const wxFileName file(path);
    if (!wxFileName::DirExists(file.GetPath()))
        return;
    wxDir dir(file.GetPath());
    if (!dir.IsOpened())
        return;
    wxString name;
    // The names CreatePrivateTempFile gives them: six random characters.
    for (const wxString& tail : {wxString(".tmp"), wxString(".tmp-journal")}) {
        // Each "?" stands for exactly one character: "history.db.rekey-a1b2c3.tmp" matches, while
        // "history.db" and "history.db.rekey-old.tmp" do not.
        const wxString pattern = file.GetFullName() + ".rekey-??????" + tail;
        wxArrayString found;
        // The names are collected first, so that no file is deleted while the folder is still
        // being read.
        for (bool more = dir.GetFirst(&name, pattern, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
            found.Add(wxFileName(file.GetPath(), name).GetFullPath());
        for (const wxString& full : found) {
            struct stat st {};
            // lstat looks at the entry itself, so a link with a matching name is left alone.
            if (lstat(full.utf8_str(), &st) == 0 && S_ISREG(st.st_mode))
                wxRemoveFile(full);
        }
    }
}

namespace {

// Copies the file's bytes and flushes them; false with `error` 0 when `step`
// stopped it. The history is read through its kept descriptor: the caller's
// connection holds it meanwhile. The copy is a new file no connection has
// opened yet.
bool CopyBytes(const wxString& from, const wxString& to, ReKeyProgress* progress, const std::function<bool()>& step,
               int& error)
{
    error = 0;
    // POSIX locks end when a process closes any descriptor of the file, so an ordinary open and
    // close here would drop the locks SQLite holds for the caller's connection.
    const KeptFile in(from.utf8_string());
    if (!in.IsOpen()) {
        error = in.OpenError();
        return false;
    }
    // There is no O_CREAT: the file must exist already and keeps the permissions it was created
    // with.
    const int out = open(to.utf8_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        error = errno;
        return false;
    }
    const int64_t total = in.Size();
    if (progress) {
        // Counted in units of 1024 bytes and at least 1, so a tiny file does not give a total of
        // 0.
        progress->total = int(std::max<int64_t>(1, total / 1024));
        progress->done = 0;
    }
    std::vector<char> buffer(kSliceBytes);
    int64_t copied = 0;
    bool ok = true;
    while (ok) {
        const ssize_t n = in.ReadSome(buffer.data(), buffer.size(), off_t(copied));
        if (n < 0) {
            error = errno;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // write may take only part of the slice, so the rest is offered again from where it
        // stopped.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = write(out, buffer.data() + written, size_t(n - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                ok = false;
                // Leaves only the inner loop; the outer one ends because ok is false.
                break;
            }
            written += w;
        }
        copied += n;
        if (progress)
            progress->done = int(copied / 1024);
        // error stays 0 here, which is how the caller tells a stop from a failure.
        if (ok && step && !step())
            ok = false;
    }
    // The copy is to replace the only history, so its bytes must be on the disk before success is
    // reported.
    if (ok && fsync(out) != 0) {
        error = errno;
        ok = false;
    }
    if (close(out) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok;
}

} // namespace

wxString RefusalForFileWithOtherNames(const wxString& path)
{
    // A rename replaces one name only, and a second hard link would go on leading to the old data.
    // An empty result means no objection, also when the path cannot be resolved.
    const wxString real = ResolveLinks(path);
    if (real.empty() || FileNameCount(real) <= 1)
        return wxString();
    return wxString::Format(_("The database file \"%s\" has another name elsewhere (a hard link).\n\nThat name would keep "
                              "the database as it is now, readable without the new password, so the password was not "
                              "changed.\n\nRemove the other name, or copy the file and use the copy, then try again."),
                            real);
}

ReKeyResult ReKeyHistoryFile(const wxString& linkedPath, const wxString& oldKey, const wxString& newKey,
                             ReKeyProgress* progress, const std::function<bool()>& step)
{
    // Written where the history really is: a copy renamed over a link
    // would take the link's place and leave its target as it was.
    const wxString path = linkedPath.empty() || linkedPath == ":memory:" ? wxString() : ResolveLinks(linkedPath);
    if (path.empty() || !wxFileName::FileExists(path))
        return Failure(SQLITE_CANTOPEN, "The history file does not exist.");
    if (const wxString refusal = RefusalForFileWithOtherNames(path); !refusal.empty())
        return Failure(EMLINK, refusal);

    // Has to come before the new temporary file is made, whose name matches the same patterns.
    RemoveReKeyLeftovers(path);
    int error = 0;
    // Beside the history, so that the final rename stays within one file system.
    const wxString temp = CreatePrivateTempFile(path + ".rekey-", ".tmp", error);
    if (temp.empty())
        return Failure(error, wxString::Format("Cannot create a file beside the history: %s",
                                               wxString::FromUTF8(std::strerror(error))));
    bool renamed = false;
    // Removes the copy and the journal SQLite may have put next to it. Each failure after this
    // point has to call it before returning.
    auto cleanUp = [&] {
        if (renamed)
            return;
        for (const wxString& f : {temp, temp + "-journal"})
            if (wxFileName::FileExists(f))
                wxRemoveFile(f);
    };

    try {
        // The copy of the old file: taken under a read transaction, which
        // also proves the old key and settles a journal a crash left behind.
        {
            wxSQLite3::Database source;
            source.Open(path, oldKey, SQLITE_OPEN_READWRITE);
            source.Begin();
            // In SQLite a plain BEGIN takes no lock; this first read does, and it needs the right
            // key, so a wrong old password ends here with an exception.
            source.ExecuteScalar("SELECT count(*) FROM sqlite_master;");
            if (!CopyBytes(path, temp, progress, step, error)) {
                source.Rollback();
                cleanUp();
                return error == 0 ? Failure(SQLITE_INTERRUPT, "The change of password was stopped.")
                                  : Failure(error, wxString::Format("Cannot copy the history: %s",
                                                                    wxString::FromUTF8(std::strerror(error))));
            }
            source.Rollback();
        }
        // Only the copy gets the new key; the file in use stays as it is.
        {
            // Each connection has its own block, so it is closed before the next one opens the
            // copy and before the rename.
            wxSQLite3::Database copy;
            copy.Open(temp, oldKey, SQLITE_OPEN_READWRITE);
            copy.ReKey(newKey);
        }
        // The copy must read back with the new key before it replaces anything.
        {
            wxSQLite3::Database check;
            check.Open(temp, newKey, SQLITE_OPEN_READONLY);
            check.ExecuteScalar("SELECT count(*) FROM sqlite_master;");
        }
    } catch (const wxSQLite3::Exception& e) {
        // The connections were closed while the exception left their blocks, so the copy is no
        // longer in use here.
        cleanUp();
        return Failure(e.GetErrorCode(), e.GetMessage());
    }
    // The last chance to stop; after the rename the new password is in force.
    if (step && !step()) {
        cleanUp();
        return Failure(SQLITE_INTERRUPT, "The change of password was stopped.");
    }

    // A connection that still has the old file open would go on with the old data, so the history
    // has to be opened again after success.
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
