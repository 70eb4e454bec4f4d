#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ProcessResult
{
    bool finished = false;  // false: killed at the deadline
    int exitCode = -1;      // valid when finished and exited normally
    int signal = 0;         // terminating signal, 0 if none
    std::string out;
    std::string err;
};

// Runs argv (no shell) with optional stdin bytes; kills it at the deadline.
ProcessResult Run(const std::vector<std::string>& argv,
                  const std::string& input = {},
                  std::chrono::milliseconds deadline = std::chrono::seconds(10));

// A child that keeps running while the test talks to it. When it is gone,
// the running test fails on any toolkit warning it printed (as Run does).
class Child
{
public:
    // With ownProcessGroup the child leads a group of its own: signals and
    // the end reach everything it started.
    explicit Child(const std::vector<std::string>& argv, bool ownProcessGroup = false);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    // Reads stderr until `needle` appears or the deadline passes.
    bool WaitForStderr(const std::string& needle, std::chrono::milliseconds deadline);
    const std::string& StderrSoFar() const { return m_err; }
    void Signal(int sig);
    // Waits for the exit; nullopt when it has not ended by the deadline.
    std::optional<ProcessResult> Wait(std::chrono::milliseconds deadline);

private:
    void Drain(int timeoutMs);

    pid_t m_pid = -1;
    bool m_group = false;
    int m_errFd = -1;
    std::string m_err;
    std::string m_name;
    bool m_reaped = false;
};

} // namespace testsupport
