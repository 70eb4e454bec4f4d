/*
 * Creates files with mode 0600 and renames files into place, syncing the target's folder after a
 * successful rename. Failures come back as an empty name or false with the errno value in `error`,
 * which SystemErrorText turns into words; on success `error` is left as it was.
 */
#include "core/snippets/PrivateFiles.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Utf8(const wxString& s)
{
    return s.utf8_string();
}

} // namespace

wxString MakePrivateTempFile(const wxString& target, wxString& token, int& error)
{
    wxFileName name(target);
    name.MakeAbsolute();
    // The temporary name sits beside the target, so a later rename stays inside one folder: /a/b
    // gives /a/b.XXXXXX.tmp with the X's filled in.
    const std::string prefix = Utf8(name.GetFullPath()) + ".";
    const std::string suffix = ".tmp";
    std::string pattern = prefix + "XXXXXX" + suffix;
    // mkstemps creates the file with mode 0600 whatever the umask.
    const int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        error = errno;
        return wxString();
    }
    close(fd);
    // mkstemps has written its six chosen characters into `pattern`, right after the prefix.
    token = wxString::FromUTF8(pattern.substr(prefix.size(), 6));
    return wxString::FromUTF8(pattern);
}

bool CreatePrivateFileIfMissing(const wxString& path, int& error)
{
    const int fd = open(Utf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file that is already there counts as success and keeps its content and mode.
        if (errno == EEXIST)
            return true;
        error = errno;
        return false;
    }
    // The umask may have taken bits off, never added any; still pin it.
    fchmod(fd, 0600);
    close(fd);
    return true;
}

bool RenameReplacing(const wxString& from, const wxString& to, int& error)
{
    if (std::rename(Utf8(from).c_str(), Utf8(to).c_str()) != 0) {
        error = errno;
        return false;
    }
    SyncFolderOf(to);
    return true;
}

bool RenameNoReplace(const wxString& from, const wxString& to, int& error)
{
    const std::string a = Utf8(from), b = Utf8(to);
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) {
        SyncFolderOf(to);
        return true;
    }
    // An existing target ends here with EEXIST; just the two codes for an unsupported flag or call
    // go on to the fallback.
    if (errno != EINVAL && errno != ENOSYS) {
        error = errno;
        return false;
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name.
    if (link(a.c_str(), b.c_str()) != 0) {
        error = errno;
        return false;
    }
    // Between link and this unlink the file has both names.
    unlink(a.c_str());
    SyncFolderOf(to);
    return true;
}

void SyncFolderOf(const wxString& path)
{
    const std::string folder = Utf8(wxFileName(path).GetPath());
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Flushes the changed folder entry to disk; a failure is not passed on to the caller.
        fsync(fd);
        close(fd);
    }
}

wxString SystemErrorText(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}
