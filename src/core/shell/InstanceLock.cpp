#include "core/shell/InstanceLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int OpenLockFile(const std::string& path)
{
    // No symbolic link is followed: the file must be the one in the folder.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES))
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

} // namespace

InstanceLock::~InstanceLock()
{
    Release();
}

InstanceLock::State InstanceLock::Acquire(const std::string& path, std::string* error)
{
    Release();
    const int fd = OpenLockFile(path);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return State::Failed;
    }
    // flock locks belong to the open file: a copy started from this one
    // (a restart) does not inherit it, as the descriptor is close-on-exec.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return State::Acquired;
    }
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK)
        return State::HeldElsewhere;
    if (error)
        *error = std::strerror(err);
    return State::Failed;
}

void InstanceLock::Release()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool InstanceLock::IsHeld(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}
