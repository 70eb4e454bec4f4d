/*
 * Creates files and folders with fixed permissions. The mode passed to open or mkdir can only be
 * narrowed by the umask, so a second call sets it exactly; CreatePrivateFile does this through
 * MakeFilePrivate on the still open descriptor.
 */
#include "core/files/FileModes.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool MakeFilePrivate(int fd)
{
    return fchmod(fd, kPrivateFileMode) == 0;
}

bool CreatePrivateFile(const wxString& path)
{
    const std::string name = path.utf8_string();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0)
        return errno == EEXIST;
    // The umask may have taken bits away (or a umask of 0 left none out):
    // the mode is set explicitly.
    const bool ok = MakeFilePrivate(fd);
    // A successful close may still change errno, so the value from the mode change is saved first
    // and restored for the caller.
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

bool CreatePrivateFolder(const wxString& path)
{
    std::string name = path.utf8_string();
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
    // Parents come first: for a/b/c with only a present, the recursion makes a/b before c.
    if (slash != std::string::npos && slash > 0 && !CreatePrivateFolder(wxString::FromUTF8(name.substr(0, slash))))
        return false;
    if (mkdir(name.c_str(), kPrivateFolderMode) != 0)
        return errno == EEXIST && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return chmod(name.c_str(), kPrivateFolderMode) == 0;
}
