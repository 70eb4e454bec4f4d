#pragma once

// The connections a process holds to the X server of the session, as the
// server itself counts its clients (X-Resource).

#include <cstddef>
#include <sys/types.h>

namespace testsupport {

// How many clients of the server `pid` is; 0 also when the server cannot be
// asked.
std::size_t XConnectionsOf(pid_t pid);

} // namespace testsupport
