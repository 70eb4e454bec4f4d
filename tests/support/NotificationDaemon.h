#pragma once

// A notification service (dunst) on a bus of the test program's own.
//
// The bus is private to the program and names no service files, so nothing
// is started behind the test's back (a call to a missing service would
// otherwise launch a dunst that outlives the test). The bus lives until the
// program ends: the toolkit keeps its first session-bus connection, so it
// cannot be swapped between tests of one program. Each daemon leads a
// process group of its own; the group ends with the object, even when the
// test stopped the daemon.

#include "support/Process.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class NotificationDaemon
{
public:
    NotificationDaemon();
    ~NotificationDaemon();
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    // True once the service owns its name on the bus.
    bool WaitReady(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    void Signal(int sig) { m_child->Signal(sig); }

    // dunstctl with `args` on the private bus; its standard output.
    static std::string Ctl(const std::vector<std::string>& args);
    static int Displayed();

private:
    std::unique_ptr<Child> m_child;
};

} // namespace testsupport
