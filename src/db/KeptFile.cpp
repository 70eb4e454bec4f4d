/*
 * Keeps one read-only descriptor for each regular file, known by device and inode, and lends it to
 * every KeptFile on that file. The constructor searches a process-wide list under a mutex and
 * opens the path only when no entry matches. The list and its readers share ownership of the
 * Descriptor, which closes the file when the last owner goes. Reads give their own offset, so
 * readers do not disturb each other through a common file position.
 */
#include "db/KeptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

struct KeptFile::Descriptor
{
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() { ::close(fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

KeptFile::KeptFile(const std::string& path)
{
    using Key = std::pair<dev_t, ino_t>;
    static std::mutex mutex;
    static std::vector<std::pair<Key, std::shared_ptr<const Descriptor>>> kept;
    const std::lock_guard<std::mutex> lock(mutex);
    // A link count of 0 means no name leads to the file any more. When fstat fails, the entry
    // stays.
    std::erase_if(kept, [](const auto& entry) {
        struct stat st{};
        return ::fstat(entry.second->fd, &st) == 0 && st.st_nlink == 0;
    });
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = EINVAL;
        return;
    }
    for (const auto& [key, descriptor] : kept)
        if (key == Key{st.st_dev, st.st_ino}) {
            m_kept = descriptor;
            m_fd = descriptor->fd;
            return;
        }
    // The path may have become a pipe since the stat; O_NONBLOCK keeps the open from waiting for a
    // writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    // The name may have been given to another file since the look: kept as
    // the file it is, unless that is no longer a regular file (then no
    // database lock of this process can be on it).
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_error = EINVAL;
        return;
    }
    // fstat has filled `st` again, so the key belongs to the file really opened.
    kept.emplace_back(Key{st.st_dev, st.st_ino}, std::make_shared<const Descriptor>(fd));
    m_kept = kept.back().second;
    m_fd = fd;
}

ssize_t KeptFile::ReadSome(void* to, std::size_t size, off_t at) const
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::pread(m_fd, to, size, at);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool KeptFile::Read(void* to, std::size_t size, off_t at) const
{
    std::size_t done = 0;
    while (done < size) {
        // pread may give less than asked: after 1000 of 4096 bytes, the next call wants 3096 at
        // `at` + 1000.
        const ssize_t n = ReadSome(static_cast<std::uint8_t*>(to) + done, size - done, at + off_t(done));
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool KeptFile::IsCached(off_t at) const
{
    char byte = 0;
    iovec io{&byte, 1};
    // RWF_NOWAIT fails instead of waiting for the disk. An offset past the end reads 0 bytes and
    // also gives false.
    return m_fd >= 0 && ::preadv2(m_fd, &io, 1, at, RWF_NOWAIT) == 1;
}

void KeptFile::Ask(off_t at, off_t size) const
{
    if (m_fd >= 0)
        ::posix_fadvise(m_fd, at, size, POSIX_FADV_WILLNEED);
}

off_t KeptFile::Size() const
{
    struct stat st{};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? st.st_size : 0;
}

bool KeptFile::LockedByAnotherProcess() const
{
    // SQLite's lock bytes: the pending byte at 1 GiB, the reserved byte
    // after it, then the 510 bytes of the shared range.
    constexpr off_t kPendingByte = 0x40000000;
    constexpr off_t kLockBytes = 2 + 510;
    if (m_fd < 0)
        return false;
    struct flock lock{};
    // Asks about a write lock because that conflicts with readers' and writers' locks alike.
    // F_GETLK only tests and takes no lock.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kPendingByte;
    lock.l_len = kLockBytes;
    return ::fcntl(m_fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}
