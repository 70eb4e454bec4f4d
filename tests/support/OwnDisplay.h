#pragma once

// An X server of a test's own, of a screen size the session's does not
// have, with a window manager (the work area and the frames a user sees):
// Xvfb and openbox, ended with the object.

#include "support/Process.h"

#include <memory>
#include <string>

namespace testsupport {

class OwnDisplay
{
public:
    OwnDisplay(int width, int height);
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // ":N", or empty when the server or its window manager did not start
    // (`Problem` says why).
    const std::string& Name() const { return m_name; }
    const std::string& Problem() const { return m_problem; }

private:
    std::unique_ptr<Child> m_server, m_manager;
    std::string m_name, m_problem, m_socket, m_lock;
};

// Runs the test now running once more, alone, by a program of its own on a
// display of `width` x `height` with its window manager (the toolkit keeps
// the display it started on), and fails the test when that run does not
// pass. For a test whose look asks for a screen the session does not have.
void RunThisTestOnOwnScreen(int width, int height);

// Whether this program is such a run.
bool IsOwnScreenRun();

} // namespace testsupport
