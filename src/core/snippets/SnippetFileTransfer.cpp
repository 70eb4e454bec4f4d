#include "core/snippets/SnippetFileTransfer.h"

#include "core/files/PrivateFiles.h"
#include "db/SQLite.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/regex.h>

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using wxSQLite3::Database;
using wxSQLite3::Exception;

namespace {

constexpr int kCodeChanged = 5;
constexpr int kCodeCantRename = 10;
constexpr int kCodeNoTempFile = 14;

// SQLite's own lock bytes in a database file (pending, reserved and the
// shared range), as its unix file layer places them.
constexpr off_t kSqliteLockStart = 0x40000000;
constexpr off_t kSqliteLockLength = 2 + 510;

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

// Holds SQLite's write lock on a database file while it is replaced, so
// that no other program is inside a transaction on it then (their COMMIT
// would go to the file we are about to unlink). Busy when another process
// holds any SQLite lock on it (a writer, a reader inside a transaction, or
// any connection in WAL mode) or a journal beside it is not empty.
class TargetWriteLock
{
public:
    explicit TargetWriteLock(const std::string& path)
    {
        m_fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        // An immutable file refuses writing with EPERM: still read, and the
        // rename tells what it refuses.
        if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
            m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            m_busy = errno != ENOENT;
            return;
        }
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kSqliteLockStart;
        lock.l_len = kSqliteLockLength;
        if (fcntl(m_fd, F_SETLK, &lock) != 0) {
            // A read-only descriptor cannot take a write lock: ask instead.
            if (errno == EBADF) {
                lock.l_type = F_WRLCK;
                m_busy = fcntl(m_fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
            } else {
                m_busy = true;
            }
        }
        struct stat journal{};
        if (!m_busy && stat((path + "-journal").c_str(), &journal) == 0 && journal.st_size > 0)
            m_busy = true;
    }
    ~TargetWriteLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TargetWriteLock(const TargetWriteLock&) = delete;
    TargetWriteLock& operator=(const TargetWriteLock&) = delete;

    bool IsBusy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};

// The file a save replaces: a link is followed to the file it names, so the
// link stays and its target gets the new content.
struct SaveTarget
{
    wxString path;
    bool viaLink = false;
    mode_t linkedMode = 0;
};

SaveTarget ResolveSaveTarget(const wxString& targetPath)
{
    wxFileName absolute(targetPath);
    absolute.MakeAbsolute();
    SaveTarget target{absolute.GetFullPath()};
    const std::string name = target.path.utf8_string();
    struct stat st{};
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return target;
    char* real = realpath(name.c_str(), nullptr);
    if (!real) {
        // A dangling link: the file it names is made.
        std::string linked(PATH_MAX, '\0');
        const ssize_t n = readlink(name.c_str(), linked.data(), linked.size() - 1);
        if (n <= 0)
            return target;
        linked.resize(size_t(n));
        wxFileName to(wxString::FromUTF8(linked));
        to.MakeAbsolute(absolute.GetPath());
        target.path = to.GetFullPath();
        target.viaLink = true;
        return target;
    }
    target.path = wxString::FromUTF8(real);
    std::free(real);
    target.viaLink = true;
    if (stat(target.path.utf8_string().c_str(), &st) == 0)
        target.linkedMode = st.st_mode & 07777;
    return target;
}

} // namespace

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

void KeepCopyOfFile(const wxString& source, const wxString& target, const FileIdentity& expected)
{
    int error = 0;
    const wxString temp = CreatePrivateTempFile(target + ".", ".tmp", error);
    if (temp.empty())
        throw Exception(kCodeNoTempFile, SystemErrorText(error));
    const int in = open(source.utf8_string().c_str(), O_RDONLY | O_CLOEXEC);
    const int out = in < 0 ? -1 : open(temp.utf8_string().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    error = ok ? 0 : errno;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            error = errno;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            error = ok ? 0 : (put < 0 ? errno : ENOSPC);
            done += put > 0 ? put : 0;
        }
    }
    if (ok && fsync(out) != 0) {
        ok = false;
        error = errno;
    }
    if (out >= 0 && close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (in >= 0)
        close(in);
    try {
        if (!ok)
            throw Exception(kCodeCantRename, SystemErrorText(error));
        if (!(GetDatabaseFileIdentity(source) == expected))
            throw Exception(kCodeChanged, _("The snippets database changed while it was being copied."));
        if (!RenameNoReplace(temp, target, error))
            throw Exception(kCodeCantRename, SystemErrorText(error));
    } catch (...) {
        std::remove(temp.utf8_string().c_str());
        throw;
    }
}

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


namespace {

// Waiting for another program's lock is bounded: long enough for a commit,
// short enough not to hold the program.
constexpr int kTransferBusyMs = 1000;
// During a load the in-memory copy may grow to this much more than the
// file; the limit is lifted once the file is in.
constexpr std::int64_t kLoadGrowthBytes = 64 * 1024 * 1024;

void SetPageLimit(Database& db, std::int64_t bytes)
{
    const std::int64_t pageSize = db.ExecuteScalar("PRAGMA main.page_size");
    const std::int64_t pages = pageSize > 0 ? bytes / pageSize + 1 : 0;
    db.ExecuteUpdate(wxString::Format("PRAGMA main.max_page_count = %lld", static_cast<long long>(pages)));
}

// The messages a user sees for a file another program holds, or one whose
// copy ran past its bounds.
[[noreturn]] void ThrowClearer(const Exception& e, bool loading)
{
    switch (e.GetErrorCode() & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw Exception(e.GetErrorCode(), _("The snippets file is in use by another program. Close it there, "
                                            "or try again in a moment."));
    case SQLITE_INTERRUPT:
        throw Exception(e.GetErrorCode(), _("The snippets file took too long to copy and was left as it is."));
    case SQLITE_FULL:
        if (!loading)
            throw;
        throw Exception(e.GetErrorCode(), _("The snippets file would take too much memory to open."));
    default:
        throw;
    }
}

[[noreturn]] void ThrowReplaceRefused(int error)
{
    throw Exception(kCodeCantRename,
                    wxString::Format(_("The file system refused to replace the file (%s)."), SystemErrorText(error)));
}

// A pipe or a device named as the snippets file is never opened (a pipe
// would block the reader) nor replaced by a save. Only stat looks at it.
void RefuseIfNotRegular(const wxString& path, bool saving)
{
    struct stat st{};
    if (stat(path.utf8_string().c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    throw Exception(SQLITE_CANTOPEN,
                    saving ? wxString::Format(_("%s is not a regular file (it is a pipe, a device or a folder), "
                                                "so it was not replaced."),
                                              path)
                           : wxString(_("It is not a regular file (it is a pipe, a device or a folder), so it was "
                                        "not opened and is left as it is.")));
}

} // namespace

FileIdentity LoadDatabaseIntoMemory(Database& db, const wxString& fileName, const wxString& password)
{
    RefuseIfNotRegular(fileName, false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const FileIdentity before = GetDatabaseFileIdentity(fileName);
        if (db.IsOpen())
            db.Close();
        db.Open(":memory:", wxString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        HardenConnection(db);
        db.SetBusyTimeout(kTransferBusyMs);
        if (!before.mainFile.exists) {
            // The attach would create it with the umask's mode; snippets are
            // private. A failure here shows in the attach.
            CreatePrivateFile(fileName);
        }
        try {
            SetPageLimit(db, static_cast<std::int64_t>(before.mainFile.size + before.walFile.size) * 2 +
                                 kLoadGrowthBytes);
            AttachedFile attached(db, fileName, password);
            CopyDatabaseContents(db, kTransferSchema, "main");
            attached.Detach();
            SetPageLimit(db, std::int64_t{4294967294} * 4096);
        } catch (const Exception& e) {
            ThrowClearer(e, true);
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
    const SaveTarget target = ResolveSaveTarget(targetPath);
    RefuseIfNotRegular(target.path, true);
    // "<target>.XXXXXX.tmp" beside the target; the random part also names
    // a conflict file.
    const wxString head = target.path + ".";
    int error = 0;
    const wxString temp = CreatePrivateTempFile(head, ".tmp", error);
    if (temp.empty())
        throw Exception(kCodeNoTempFile, SystemErrorText(error));
    const wxString token = temp.Mid(head.length(), 6);
    try {
        HardenConnection(db);
        db.SetBusyTimeout(kTransferBusyMs);
        try {
            AttachedFile attached(db, temp, password);
            CopyDatabaseContents(db, "main", kTransferSchema);
            attached.Detach();
        } catch (const Exception& e) {
            ThrowClearer(e, false);
        }
        if (target.viaLink && target.linkedMode != 0)
            chmod(temp.utf8_string().c_str(), target.linkedMode);

        if (!identity) {
            if (!RenameReplacing(temp, target.path, error))
                ThrowReplaceRefused(error);
            return wxString();
        }

        const FileIdentityEntry written = GetFileIdentity(temp);
        // Held until the rename is done.
        const TargetWriteLock lock(target.path.utf8_string());
        bool changed = true;
        try {
            const FileIdentity now = GetDatabaseFileIdentity(target.path);
            changed = !(now == *identity) || now.walFile.exists;
        } catch (const Exception&) {
        }
        if (changed || lock.IsBusy())
            return MoveToConflictFile(temp, target.path, token);

        // A file the file system will not let go (immutable, a mount point)
        // is no change of another program's: the save failed, and says so.
        if (!RenameReplacing(temp, target.path, error))
            ThrowReplaceRefused(error);
        identity->mainFile = written;
        identity->walFile = FileIdentityEntry();
        return wxString();
    } catch (...) {
        std::remove(temp.utf8_string().c_str());
        throw;
    }
}
