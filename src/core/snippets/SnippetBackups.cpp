/*
 * Names, finds, prunes and test-opens the backups of a database file, keeping no state between
 * calls. Split, Join and Stamp build the names, and the same " backup " and " backup before
 * restore " texts are used again to recognise them, so a changed spelling has to change in each
 * place. ListBackups searches broadly by prefix and suffix; BackupRows shows its result as it is,
 * while DeleteOldBackups first narrows it with IsOwnBackupName. OpenBackup stands apart from these
 * and hands over a database only once its checks have passed.
 */
#include "core/snippets/SnippetBackups.h"

#include "core/snippets/SnippetFileTransfer.h"
#include "db/SQLite.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace snbackup {

namespace {

struct NameParts
{
    wxString base;
    wxString ext;
};

// The extension is what follows the last dot: "/x/a.b.db" gives the base "a.b" and the extension
// "db".
NameParts Split(const wxString& databasePath)
{
    const wxFileName fn(databasePath);
    return {fn.GetName(), fn.GetExt()};
}

// An empty folder would give "/name", a path at the root, which is why BackupPath tests for it
// first.
wxString Join(const wxString& folder, const wxString& name)
{
    return folder.EndsWith("/") ? folder + name : folder + "/" + name;
}

// The result is 19 characters wide, and IsStamp and IsOwnBackupName count on that width.
wxString Stamp(const wxDateTime& time)
{
    return time.Format("%Y-%m-%d %H-%M-%S");
}

} // namespace

wxString BackupPath(const wxString& folder, const wxString& databasePath, int64_t localTime)
{
    const NameParts parts = Split(databasePath);
    const wxString name = parts.base + " backup " + Stamp(wxDateTime(static_cast<time_t>(localTime))) + "." + parts.ext;
    // A tab without a backup folder makes no backup; the bare name only
    // appears in its message.
    return folder.empty() ? name : Join(folder, name);
}

bool BackupDue(int64_t now, int64_t lastBackup, int64_t periodDays)
{
    if (periodDays <= 0)
        return false;
    // Past this test 0 <= lastBackup <= now holds, so the subtraction at the end cannot overflow.
    if (lastBackup < 0 || now < lastBackup)
        return true;
    // Days to seconds cannot overflow for any period a user can type.
    const int64_t period = periodDays > INT64_MAX / 86400 ? INT64_MAX : periodDays * 86400;
    // With lastBackup 1000 and a period of 1 day, a backup is due from 1000 + 86400 = 87400 on,
    // that second included.
    return now - lastBackup >= period;
}

std::vector<BackupFile> ListBackups(const wxString& folder, const wxString& databasePath)
{
    std::vector<BackupFile> files;
    const NameParts parts = Split(databasePath);
    wxDir dir;
    if (!wxDir::Exists(folder) || !dir.Open(folder))
        return files;
    // Matched by hand rather than as a wildcard, so that a '*' or '?' in the
    // database's own name stays a plain character.
    const wxString prefix = parts.base + " backup ";
    const wxString suffix = "." + parts.ext;
    wxString name;
    // Hidden files are asked for because a database whose name starts with a dot has backups that
    // start with one too.
    for (bool more = dir.GetFirst(&name, wxString(), wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name)) {
        // The length test keeps the prefix and the suffix from matching the same characters of a
        // short name.
        if (!name.StartsWith(prefix) || !name.EndsWith(suffix) || name.length() < prefix.length() + suffix.length())
            continue;
        const wxString path = Join(folder, name);
        struct stat st {};
        // lstat does not follow links, so a symbolic link is skipped, as is a file that vanished
        // after it was listed.
        if (::lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({wxDateTime(time_t(st.st_mtime)), path, wxString()});
        // Sub-second times order files written within the same second.
        files.back().modified.SetMillisecond(uint16_t(st.st_mtim.tv_nsec / 1000000));
    }
    // DeleteOldBackups takes the files to remove from the front of this order, and BackupRows
    // reverses it.
    std::stable_sort(files.begin(), files.end(),
                     [](const BackupFile& a, const BackupFile& b) { return a.modified < b.modified; });
    return files;
}

namespace {

// "%Y-%m-%d %H-%M-%S" as Stamp writes it.
bool IsStamp(const wxString& s)
{
    // Only the shape is checked, not the calendar: a month of 99 passes. 'd' stands for one ASCII
    // digit, anything else for itself.
    static const char kShape[] = "dddd-dd-dd dd-dd-dd";
    if (s.length() != sizeof kShape - 1)
        return false;
    for (size_t i = 0; i < s.length(); ++i) {
        const wxUniChar c = s[i];
        if (kShape[i] == 'd' ? !(c >= '0' && c <= '9') : c != wxUniChar(kShape[i]))
            return false;
    }
    return true;
}

} // namespace

bool IsOwnBackupName(const wxString& fileName, const wxString& databasePath)
{
    const NameParts parts = Split(databasePath);
    const wxString suffix = "." + parts.ext;
    if (!fileName.EndsWith(suffix))
        return false;
    const wxString stem = fileName.Left(fileName.length() - suffix.length());
    const wxString plain = parts.base + " backup ";
    const wxString safety = parts.base + " backup before restore ";
    // Tested before the plain form because a safety name also starts with the plain prefix. If
    // this test fails, the plain one below fails too, since "before restore" is no stamp.
    if (stem.StartsWith(safety)) {
        const wxString rest = stem.Mid(safety.length());
        // What follows the stamp is either nothing or a space and a number, as FreeStampedPath
        // adds it: " 2" passes, " copy" does not.
        const wxString counter = rest.Mid(19);
        if (IsStamp(rest.Left(19)) &&
            (counter.empty() || (counter.length() > 1 && counter[0] == ' ' && counter.Mid(1).IsNumber())))
            return true;
    }
    // The stamp must end the stem, so "notes backup old.db" is listed by ListBackups but is not an
    // own name.
    return stem.StartsWith(plain) && IsStamp(stem.Mid(plain.length()));
}

wxString UnusableReason(const wxString& path)
{
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0)
        return wxString::FromUTF8(std::strerror(errno));
    if (st.st_size == 0)
        return _("the file is empty");
    // SQLite's smallest page is 512 bytes and its other page sizes are multiples of it. 1000 bytes
    // leave a remainder of 488 and are refused; 1024 pass, which does not yet prove a database.
    if (st.st_size < 512 || st.st_size % 512 != 0)
        return wxString::Format(wxPLURAL("%lld byte is not a whole number of database pages: the file is cut off "
                                         "or not a database",
                                         "%lld bytes is not a whole number of database pages: the file is cut off "
                                         "or not a database",
                                         static_cast<unsigned long>(st.st_size)),
                                static_cast<long long>(st.st_size));
    return wxString();
}

std::vector<BackupFile> BackupRows(const wxString& folder, const wxString& databasePath)
{
    std::vector<BackupFile> all = ListBackups(folder, databasePath);
    std::reverse(all.begin(), all.end());
    for (BackupFile& file : all)
        file.unusable = UnusableReason(file.path);
    return all;
}

wxString RowText(const BackupFile& file, const wxString& databasePath)
{
    const wxString name = wxFileName(file.path).GetFullName();
    // The kind is read from the name alone; the stamp after the prefix is not checked.
    const wxString kind = name.StartsWith(Split(databasePath).base + " backup before restore ")
                              ? _("Before restore")
                              : _("Backup");
    return file.modified.Format("%x %X") + wxString::FromUTF8("  \xE2\x80\x94  ") + kind;
}

namespace {

// name + label + time (+ " 1", " 2", ... while taken) + "." + extension.
wxString FreeStampedPath(const wxString& folder, const wxString& databasePath, const wxString& label,
                         const wxDateTime& now, const std::function<bool(const wxString&)>& exists)
{
    const NameParts parts = Split(databasePath);
    const wxString stem = parts.base + label + Stamp(now);
    wxString path = Join(folder, stem + "." + parts.ext);
    // Stamps are exact to the second, so a second copy within the same second meets a taken name:
    // "x.db" is followed by "x 1.db", then "x 2.db". The file is not created here, and the loop
    // ends only when exists returns false.
    for (int n = 1; exists(path); ++n)
        path = Join(folder, stem + wxString::Format(" %i.", n) + parts.ext);
    return path;
}

} // namespace

wxString SafetyCopyPath(const wxString& folder, const wxString& databasePath, const wxDateTime& now,
                        const std::function<bool(const wxString&)>& exists)
{
    // The label must match the safety prefix in IsOwnBackupName, or pruning would no longer count
    // these copies.
    return FreeStampedPath(folder, databasePath, " backup before restore ", now, exists);
}

wxString RescueCopyPath(const wxString& folder, const wxString& databasePath, const wxDateTime& now,
                        const std::function<bool(const wxString&)>& exists)
{
    return FreeStampedPath(folder, databasePath, " unsaved ", now, exists);
}

std::vector<wxString> DeleteOldBackups(const wxString& folder, const wxString& databasePath, int keep)
{
    std::vector<wxString> deleted;
    // A keep of 0 or less becomes 1, which also makes the conversions to size_t below valid.
    keep = std::max(keep, 1);
    std::vector<BackupFile> files = ListBackups(folder, databasePath);
    // Filtered before counting, so that the user's own files do not use up places among the ones
    // to keep.
    std::erase_if(files, [&](const BackupFile& f) {
        return !IsOwnBackupName(wxFileName(f.path).GetFullName(), databasePath);
    });
    // Past this test the subtraction below cannot wrap. With 5 files and keep 2, i runs through 2,
    // 1, 0, and the two newest, 3 and 4, stay.
    if (files.size() <= size_t(keep))
        return deleted;
    // From the newest of the old ones to the oldest.
    for (size_t i = files.size() - size_t(keep); i-- > 0;) {
        // A file that cannot be removed is left out of the result, and the loop goes on with the
        // others.
        if (wxRemoveFile(files[i].path))
            deleted.push_back(files[i].path);
    }
    return deleted;
}

int BackupsToKeep(bool tabHasValue, long tabValue, long globalValue)
{
    // A tab value of 0 still counts as the tab's own: it is raised to 1 and does not fall back to
    // the global value.
    const long n = tabHasValue ? tabValue : globalValue;
    return int(std::clamp(n, 1L, 100000L));
}

OpenResult OpenBackup(const wxString& path, const wxString& key)
{
    OpenResult result;
    if (!wxFileName::FileExists(path)) {
        result.message = _("The selected backup file does not exist.");
        return result;
    }
    // Owned locally until every check has passed; when one throws, the copy is destroyed and
    // result.db stays null.
    auto db = std::make_unique<wxSQLite3::Database>();
    try {
        LoadDatabaseIntoMemory(*db, path, key);
        {
            // A sound database answers with the single row "ok"; otherwise the rows describe
            // problems. The inner block ends the result set before the next query runs.
            wxSQLite3::ResultSet rs = db->ExecuteQuery("PRAGMA integrity_check");
            if (!rs.NextRow() || rs.GetString(0) != "ok")
                throw wxSQLite3::Exception(1, _("The database integrity check failed."));
        }
        // Reads no rows: preparing the statement is enough to make SQLite report a missing table
        // or column.
        db->ExecuteQuery("SELECT id, pid, pos, type, name, data FROM common LIMIT 0").Finalize();
        result.status = OpenResult::Opened;
        result.db = std::move(db);
    } catch (const wxSQLite3::Exception& e) {
        // The low byte of an extended SQLite code is the primary code, and 26 is SQLITE_NOTADB.
        // The integrity failure above is thrown with 1 and so ends as Failed.
        result.status = (e.GetErrorCode() & 0xFF) == 26 ? OpenResult::WrongKey : OpenResult::Failed;
        result.message = e.GetMessage();
    }
    return result;
}

} // namespace snbackup
