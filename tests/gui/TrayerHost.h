#pragma once

// A tray host for the tests of the tray icon: trayer (XEmbed) at the top
// right of the screen, ended with its test.

#include "platform/TrayHost.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <chrono>
#include <csignal>

namespace testsupport {

class Trayer
{
public:
    Trayer()
        : m_child({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                   "--SetDockType", "true", "--transparent", "false", "--tint", "0x808080"})
    {
    }
    bool WaitReady() { return PumpUntil([] { return platform::tray::HostPresent(); }); }
    void Stop()
    {
        m_child.Signal(SIGTERM);
        m_child.Wait(std::chrono::seconds(5));
    }

private:
    Child m_child;
};

} // namespace testsupport
