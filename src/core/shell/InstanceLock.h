#pragma once

// The lock that makes one copy the running one for a data folder: an
// advisory lock on a file, taken atomically and held until the process
// ends (the kernel lets go of it even after a kill -9). Whether the lock is
// held decides whether a copy runs; no process id is ever looked at, so a
// file left behind or a reused id blocks nothing.

#include <string>

class InstanceLock
{
public:
    enum class State { Acquired, HeldElsewhere, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the lock file (0600) when missing and tries to lock it. A
    // file that cannot be created in a read-only folder is locked when it
    // exists. `error` holds errno text on Failed.
    State Acquire(const std::string& path, std::string* error = nullptr);
    bool Held() const { return m_fd >= 0; }
    void Release();

    // True while some process holds the lock on `path` (this process's own
    // lock counts only when held through another descriptor).
    static bool IsHeld(const std::string& path);

private:
    int m_fd = -1;
};
