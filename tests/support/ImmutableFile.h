#pragma once

// A file the file system refuses to replace or change, as `chattr +i`
// leaves it, and changeable again at the end. Only the superuser may set
// the flag, and only on a file system that keeps it (ext4, xfs, btrfs).

#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

class ImmutableFile
{
public:
    explicit ImmutableFile(std::string path) : m_path(std::move(path)) { m_set = Flag(true); }
    ~ImmutableFile() { Release(); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    // The file is immutable now.
    bool Effective() const { return m_set; }
    void Release()
    {
        if (m_set)
            Flag(false);
        m_set = false;
    }

private:
    bool Flag(bool on)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string m_path;
    bool m_set = false;
};

} // namespace testsupport
