#pragma once

// Who is at the other end of a local (Unix-domain) socket.

#include <optional>
#include <sys/types.h>

namespace platform {

// The user id of the process at the other end of the connected Unix socket
// `fd` (as the kernel recorded it at connect time); empty when `fd` is not
// such a socket.
std::optional<uid_t> SocketPeerUid(int fd);

// True only when the peer is this process's own (effective) user.
bool IsSocketPeerSameUser(int fd);

} // namespace platform
