#pragma once

// Watches the process of an owner that has not answered yet: an owner at
// work on a busy machine is waited for, one that sits idle with the request
// delivered is not.

#include <X11/Xlib.h>

#include <optional>

#include <sys/types.h>

namespace platform::clipboard::detail {

// What a process is doing: whether one of its threads runs or waits for a
// CPU or the disk, the CPU time all of them have spent (clock ticks) and the
// writes they made (an owner sending its data to another program in chunks
// spends too little CPU time for the ticks to tell; reading a request is no
// work on it, and Xlib reads with calls that are not counted anyway).
struct ProcessWork
{
    bool busy = false;
    unsigned long long ticks = 0;
    unsigned long long writes = 0;
};

std::optional<ProcessWork> ReadProcessWork(pid_t pid);

struct OwnerWatch
{
    pid_t process = 0;
    bool delivered = false;  // the server has sent the owner the request
    bool worked = false;  // seen at work since the request
    ProcessWork last;

    // The request has just gone out.
    void Asked();
    // Whether the owner worked since the last look.
    std::optional<bool> Worked();
};

enum class Look { Wait, AskAgain, GiveUp };

// What to do about an owner silent past its first wait, on the thread of
// its connection `d`. An owner that cannot be seen is waited for: only the
// bound ends the wait, or the owner going away.
Look LookAtOwner(Display* d, OwnerWatch& watch);

} // namespace platform::clipboard::detail
