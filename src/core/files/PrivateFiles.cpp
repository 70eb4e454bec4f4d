/*
 * Creates, narrows, replaces and renames files so that their content stays with the current user.
 * Errors travel as errno, returned directly or through an out parameter, so it is read before a
 * later system call can overwrite it. EnsurePrivateFolder builds on CreatePrivateFolder and then
 * checks the result more strictly. WriteFileAtomically fills a temporary file from
 * OpenPrivateTempFile and renames it into place, while the two rename functions finish with
 * SyncFolderOf.
 */
#include "core/files/PrivateFiles.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returning false lets a caller store the text and leave in one statement; a null `error` drops
// the text.
bool Fail(wxString* error, const wxString& text)
{
    if (error)
        *error = text;
    return false;
}

// Opens a new file `head` + six random characters + `tail` with
// kPrivateFileMode; `path` receives its name. -1, with errno set, on failure.
int OpenPrivateTempFile(const std::string& head, const std::string& tail, std::string& path)
{
    // mkstemps overwrites the six X in this buffer with the chosen characters, and needs the
    // length of `tail` to find them.
    path = head + "XXXXXX" + tail;
    // mkstemps creates the file with mode 0600 whatever the umask; the mode is
    // still pinned in case that ever differs.
    const int fd = mkstemps(path.data(), static_cast<int>(tail.size()));
    if (fd >= 0)
        fchmod(fd, kPrivateFileMode);
    return fd;
}

} // namespace

bool CreatePrivateFile(const wxString& path)
{
    const std::string name = path.utf8_string();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    // O_EXCL makes the existence test and the creation one step. A link at the path, even a
    // dangling one, gives EEXIST, which counts as success below.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0)
        return errno == EEXIST;
    // The umask may have taken bits away (or a umask of 0 left none out):
    // the mode is set explicitly.
    const bool ok = fchmod(fd, kPrivateFileMode) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

wxString CreatePrivateTempFile(const wxString& head, const wxString& tail, int& error)
{
    std::string path;
    const int fd = OpenPrivateTempFile(head.utf8_string(), tail.utf8_string(), path);
    if (fd < 0) {
        error = errno;
        return wxString();
    }
    // The empty file stays on disk to hold the name; removing it is up to the caller.
    close(fd);
    return wxString::FromUTF8(path);
}

bool MakeFilePrivate(const wxString& path)
{
    struct stat st{};
    const std::string name = path.utf8_string();
    // lstat describes a link itself, so a link fails the regular file test and chmod, which would
    // follow it, isn't reached.
    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0777) == kPrivateFileMode)
        return true;
    return chmod(name.c_str(), kPrivateFileMode) == 0;
}

wxString ResolveLinks(const wxString& path)
{
    // With a null buffer realpath allocates the result, which must be released with free once it
    // is copied.
    char* real = realpath(path.utf8_string().c_str(), nullptr);
    if (!real)
        return wxString();
    const wxString resolved = wxString::FromUTF8(real);
    std::free(real);
    return resolved;
}

unsigned FileNameCount(const wxString& path)
{
    struct stat st{};
    return stat(path.utf8_string().c_str(), &st) == 0 ? unsigned(st.st_nlink) : 0u;
}

bool CreatePrivateFolder(const wxString& path)
{
    std::string name = path.utf8_string();
    // Stops at one character so that "/" remains the root and doesn't become an empty name.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const size_t slash = name.rfind('/');
    // A slash at position 0 means the parent is the root, and no slash means the current folder;
    // neither needs creating, which ends the recursion.
    if (slash != std::string::npos && slash > 0 && !CreatePrivateFolder(wxString::FromUTF8(name.substr(0, slash))))
        return false;
    // Another process may create the folder between the stat above and this call; that is accepted
    // if a folder is what now stands there.
    if (mkdir(name.c_str(), kPrivateFolderMode) != 0)
        return errno == EEXIST && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return chmod(name.c_str(), kPrivateFolderMode) == 0;
}

bool EnsurePrivateFolder(const wxString& path, wxString* error)
{
    wxString dir = path;
    while (dir.length() > 1 && dir.EndsWith("/"))
        dir.RemoveLast();
    if (dir.empty())
        return Fail(error, "No folder was given.");
    if (!CreatePrivateFolder(dir))
        return Fail(error, wxString::Format("Cannot create the folder \"%s\": %s.", dir, SystemErrorText(errno)));

    // CreatePrivateFolder accepts a link to a folder, as stat follows it. lstat doesn't, but a
    // trailing slash would make it follow the link too, hence the trimming above.
    const std::string name = dir.utf8_string();
    struct stat st{};
    if (lstat(name.c_str(), &st) != 0)
        return Fail(error, wxString::Format("Cannot read the folder \"%s\": %s.", dir, SystemErrorText(errno)));
    if (!S_ISDIR(st.st_mode))
        return Fail(error, wxString::Format("\"%s\" is not a folder.", dir));
    if (st.st_uid != geteuid())
        return Fail(error, wxString::Format("The folder \"%s\" belongs to another user.", dir));
    // The mask 077 picks the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0
    // and isn't touched.
    if ((st.st_mode & 077) != 0 && chmod(name.c_str(), kPrivateFolderMode) != 0)
        return Fail(error, wxString::Format("Cannot make the folder \"%s\" private: %s.", dir,
                                            SystemErrorText(errno)));
    return true;
}

bool WriteFileAtomically(const wxString& path, const void* data, size_t size, int* errorNumber)
{
    auto fail = [errorNumber](int err) {
        if (errorNumber)
            *errorNumber = err;
        return false;
    };
    std::string tmp;
    // The temporary name extends the target's own path, which keeps both in one folder: rename
    // can't move a file between file systems.
    const int fd = OpenPrivateTempFile(path.utf8_string() + ".", std::string(), tmp);
    if (fd < 0)
        return fail(errno);
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        // write may take fewer bytes than asked: if 4096 of 10000 are taken, the loop goes on with
        // the remaining 5904. An interrupted call is simply repeated.
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands in for it.
            const int err = n < 0 ? errno : EIO;
            close(fd);
            unlink(tmp.c_str());
            return fail(err);
        }
        p += n;
        left -= size_t(n);
    }
    // Data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content. The descriptor is closed even if fsync fails, and the first error is the
    // one reported.
    int err = fsync(fd) != 0 ? errno : 0;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        return fail(err);
    }
    if (rename(tmp.c_str(), path.utf8_string().c_str()) != 0) {
        err = errno;
        unlink(tmp.c_str());
        return fail(err);
    }
    return true;
}

bool RenameReplacing(const wxString& from, const wxString& to, int& error)
{
    if (std::rename(from.utf8_string().c_str(), to.utf8_string().c_str()) != 0) {
        error = errno;
        return false;
    }
    SyncFolderOf(to);
    return true;
}

bool RenameNoReplace(const wxString& from, const wxString& to, int& error)
{
    const std::string a = from.utf8_string(), b = to.utf8_string();
    // The kernel tests for `to` and renames in one step. EINVAL and ENOSYS lead to the fallback
    // below; other errors, EEXIST among them, are final.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) {
        SyncFolderOf(to);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = errno;
        return false;
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name.
    if (link(a.c_str(), b.c_str()) != 0) {
        error = errno;
        return false;
    }
    // Until this call the file has both names, so an interruption here leaves an extra name and no
    // lost data.
    unlink(a.c_str());
    SyncFolderOf(to);
    return true;
}

void SyncFolderOf(const wxString& path)
{
    // A bare file name has no folder part, so the current folder is opened instead. Failures
    // aren't reported, since the rename before it has already taken effect.
    const std::string folder = wxFileName(path).GetPath().utf8_string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

wxString SystemErrorText(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}
