/*
 * Asks the kernel for a socket's peer credentials and compares their uid with the effective uid;
 * when they cannot be read, the comparison is false.
 */
#include "platform/SocketPeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

std::optional<uid_t> SocketPeerUid(int fd)
{
    if (fd < 0)
        return std::nullopt;
    struct ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

bool IsSocketPeerSameUser(int fd)
{
    const auto uid = SocketPeerUid(fd);
    return uid && *uid == geteuid();
}

} // namespace platform
