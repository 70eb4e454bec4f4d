/*
 * Runs a real dunst daemon for tests on a session bus of the test process's own. The first
 * NotificationDaemon starts that bus and puts its address in the environment; later ones share it,
 * each with its own dunst child. Construction does not wait for dunst to be on the bus, so call
 * WaitReady before Ctl or Displayed.
 */
#include "support/NotificationDaemon.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

using namespace std::chrono_literals;

namespace testsupport {
namespace {

// A session bus with no service directories: no name is ever activated.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

class PrivateBus
{
public:
    PrivateBus()
    {
        char dir[] = "/tmp/kestrivon-bus-XXXXXX";
        if (!mkdtemp(dir))
            throw std::runtime_error("mkdtemp failed");
        m_dir = dir;
        std::ofstream(m_dir + "/bus.conf") << kBusConfig;
        m_daemon = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + m_dir + "/bus.conf", "--nofork",
                                     "--nopidfile", "--print-address=2"},
            true);
        // The address is printed on stderr, so a newline there means it has arrived whole.
        if (!m_daemon->WaitForStderr("\n", 10s))
            throw std::runtime_error("the private bus did not start: " + m_daemon->StderrSoFar());
        const std::string& err = m_daemon->StderrSoFar();
        setenv("DBUS_SESSION_BUS_ADDRESS", err.substr(0, err.find('\n')).c_str(), 1);
    }
    ~PrivateBus()
    {
        m_daemon.reset();
        std::remove((m_dir + "/bus.conf").c_str());
        // rmdir takes only an empty folder, so bus.conf goes first.
        rmdir(m_dir.c_str());
    }

private:
    std::string m_dir;
    std::unique_ptr<Child> m_daemon;
};

void UsePrivateBus()
{
    // Built on the first call and kept until the process exits; if the constructor throws, the
    // next call tries again.
    static PrivateBus bus;
}

} // namespace

NotificationDaemon::NotificationDaemon()
{
    UsePrivateBus();
    m_child = std::make_unique<Child>(std::vector<std::string>{"dunst", "-config", "/dev/null"}, true);
}

NotificationDaemon::~NotificationDaemon()
{
    // A stopped process acts on SIGTERM only once continued.
    m_child->Signal(SIGCONT);
    m_child->Signal(SIGTERM);
    m_child->Wait(5s);
    m_child.reset(); // kills what is left of the group
}

bool NotificationDaemon::WaitReady(std::chrono::milliseconds deadline)
{
    // Whole seconds, rounded down but at least 1, as 0 means no timeout to gdbus: 2500 ms gives 2,
    // 300 ms gives 1.
    const auto seconds = std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
    return Run({"gdbus", "wait", "--session", "--timeout", std::to_string(seconds), "org.freedesktop.Notifications"},
               {}, deadline + 2s)
               .exitCode == 0;
}

std::string NotificationDaemon::Ctl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"dunstctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, {}, 5s).out;
}

int NotificationDaemon::Displayed()
{
    // Output that is empty or no number counts as 0.
    return std::atoi(Ctl({"count", "displayed"}).c_str());
}

} // namespace testsupport
