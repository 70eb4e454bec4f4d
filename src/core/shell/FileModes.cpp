/*
 * Keeps the user's folders and files closed to others and replaces files whole.
 * EnsurePrivateFolder and MakeFilePrivate look at what is on disk with lstat and take the
 * effective user id as the measure of ownership. Failures come back as false: the folder function
 * adds a sentence through Fail, the writer an errno value. No state is shared between calls.
 */
#include "core/shell/FileModes.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shellfs {
namespace {

wxString SysError(int err)
{
    return wxString::FromUTF8(std::strerror(err));
}

bool Fail(wxString* error, const wxString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool EnsurePrivateFolder(const wxString& path, wxString* error)
{
    wxString dir = path;
    // Trailing slashes go first, because lstat on "dir/" follows a link that lstat on "dir"
    // reports as one. The root "/" keeps its slash.
    while (dir.length() > 1 && dir.EndsWith("/"))
        dir.RemoveLast();
    if (dir.empty())
        return Fail(error, "No folder was given.");

    // Create missing parents first, each with 0700.
    const wxScopedCharBuffer utf8 = dir.fn_str();
    std::string full(utf8.data());
    // For "/a/b" this acts at 2 and 4, making "/a" and then "/a/b"; starting at 1 skips the
    // leading slash.
    for (size_t pos = 1; pos <= full.size(); ++pos) {
        if (pos != full.size() && full[pos] != '/')
            continue;
        std::string part = full.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            // Copied at once, since building the strings may change errno.
            const int err = errno;
            return Fail(error, wxString::Format("Cannot create the folder \"%s\": %s.",
                                                wxString(part.c_str(), wxConvFile), SysError(err)));
        }
    }

    struct stat st{};
    if (lstat(full.c_str(), &st) != 0)
        return Fail(error, wxString::Format("Cannot read the folder \"%s\": %s.", dir, SysError(errno)));
    if (!S_ISDIR(st.st_mode))
        return Fail(error, wxString::Format("\"%s\" is not a folder.", dir));
    if (st.st_uid != geteuid())
        return Fail(error, wxString::Format("The folder \"%s\" belongs to another user.", dir));
    if ((st.st_mode & 077) != 0 && chmod(full.c_str(), 0700) != 0)
        return Fail(error, wxString::Format("Cannot make the folder \"%s\" private: %s.", dir,
                                            SysError(errno)));
    return true;
}

bool MakeFilePrivate(const wxString& path)
{
    struct stat st{};
    const wxScopedCharBuffer name = path.fn_str();
    // A link fails the S_ISREG test, so the chmod below is not applied to a link's target.
    if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0777) == 0600)
        return true;
    return chmod(name, 0600) == 0;
}

bool WriteFileAtomically(const wxString& path, const void* data, size_t size, int* errorNumber)
{
    auto fail = [errorNumber](int err) {
        if (errorNumber)
            *errorNumber = err;
        return false;
    };
    std::string target(path.fn_str().data());
    std::string tmp = target + ".XXXXXX";
    // Beside the target, as rename cannot cross file systems.
    int fd = mkstemp(tmp.data()); // mode 0600
    if (fd < 0)
        return fail(errno);
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; EIO stands in for it.
            const int err = n < 0 ? errno : EIO;
            close(fd);
            unlink(tmp.c_str());
            return fail(err);
        }
        p += n;
        left -= size_t(n);
    }
    // The flush comes before the rename, or a crash could leave the new name on unwritten
    // contents. The first error is kept, and the descriptor is closed either way.
    int err = fsync(fd) != 0 ? errno : 0;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        return fail(err);
    }
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        return fail(err);
    }
    return true;
}

} // namespace shellfs
