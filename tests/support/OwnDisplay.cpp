/*
 * Starts Xvfb on a free display number, then openbox on that display, and ends both with the
 * object. A name that is empty after construction means failure, with the reason kept beside it. A
 * test that needs such a screen starts its own executable again, filtered to that one test, with
 * the display and a marker variable in the environment. The marker tells the inner run not to
 * start another.
 */
#include "support/OwnDisplay.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace testsupport {

namespace {

// Set in the run on a screen of its own.
constexpr const char* kOwnScreenVariable = "KESTRIVON_OWN_SCREEN";

} // namespace

OwnDisplay::OwnDisplay(int width, int height)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The process id spreads test programs that run at once over different numbers: process 1234
    // starts at 500 + 34 = 534 and tries up to 573. A number already in use counts as a try too.
    for (int n = 500 + getpid() % 400, tries = 0; tries < 40 && m_name.empty(); ++n, ++tries) {
        m_socket = "/tmp/.X11-unix/X" + std::to_string(n);
        m_lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // A socket left by a server killed earlier would pass for ours
        // before ours listens.
        if (fs::exists(m_socket) || fs::exists(m_lock))
            continue;
        m_server = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp", "-screen", "0", screen});
        // The wait also ends when the server exits, so a number lost to another server costs no
        // ten seconds. Both conditions are then asked again, since either one may have ended it.
        if (WaitUntil([&] { return fs::exists(m_socket) || m_server->Wait(1ms).has_value(); }, 10s) &&
            fs::exists(m_socket) && !m_server->Wait(1ms).has_value())
            m_name = ":" + std::to_string(n);
    }
    if (m_name.empty()) {
        m_problem = "no X server of our own";
        return;
    }
    m_manager = std::make_unique<Child>(std::vector<std::string>{"env", "DISPLAY=" + m_name, "openbox", "--sm-disable"});
    const bool managed = WaitUntil(
        [&] {
            // The window manager sets this root property once it runs; until then xprop prints no
            // window id.
            const ProcessResult r = Run({"xprop", "-display", m_name, "-root", "_NET_SUPPORTING_WM_CHECK"});
            return r.out.find("window id") != std::string::npos;
        },
        15s);
    // The message is built before the name is cleared, because it quotes the name.
    if (!managed) {
        m_problem = "openbox did not start on " + m_name + ": " + m_manager->StderrSoFar();
        m_name.clear();
    }
}

OwnDisplay::~OwnDisplay()
{
    // The manager is a client of the server, so it goes first, while its display still exists.
    if (m_manager) {
        m_manager->Signal(SIGTERM);
        m_manager->Wait(5s);
    }
    if (m_server) {
        m_server->Signal(SIGTERM);
        // The files are removed only after the server has ended. The error code keeps files that
        // are already gone from throwing in a destructor.
        if (m_server->Wait(5s).has_value()) {
            std::error_code ignored;
            fs::remove(m_socket, ignored);
            fs::remove(m_lock, ignored);
        }
    }
}

bool IsOwnScreenRun()
{
    return std::getenv(kOwnScreenVariable) != nullptr;
}

void RunThisTestOnOwnScreen(int width, int height)
{
    // A run there that finds another size would start one more.
    ASSERT_FALSE(IsOwnScreenRun()) << "the screen of its own is not " << width << "x" << height;
    OwnDisplay display(width, height);
    ASSERT_FALSE(display.Name().empty()) << display.Problem();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096] = {};
    // readlink adds no terminator, so the path is taken by its length n.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const ProcessResult r =
        Run({"env", "DISPLAY=" + display.Name(), std::string(kOwnScreenVariable) + "=1", std::string(self, size_t(n)),
             std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
            {}, std::chrono::seconds(280));
    EXPECT_TRUE(r.finished) << "still running at its deadline:\n" << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // A filter that matches nothing also exits with 0, so the count of passed tests is checked as
    // well.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

} // namespace testsupport
