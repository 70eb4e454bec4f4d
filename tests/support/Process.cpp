/*
 * Starts programs by fork and exec and collects what they write through pipes. Run does it in one
 * call: it feeds the input, gathers both outputs, and reaps or kills the program at a single
 * deadline. Child keeps a program running and reads only its stderr, a piece at a time, whenever a
 * caller waits for text or for the exit. Both hand the collected stderr to the toolkit warning
 * check at the end.
 */
#include "support/Process.h"

#include "support/ToolkitWarnings.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A negative inFd gives the child /dev/null as input; a negative outFd or errFd leaves it the
// parent's stream. The argument pointers refer to argv's own strings and are collected before the
// fork, so the child need not allocate.
pid_t Spawn(const std::vector<std::string>& argv, int inFd, int outFd, int errFd, bool ownGroup = false)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (ownGroup)
            setpgid(0, 0);
        if (inFd >= 0) dup2(inFd, 0); else { int n = open("/dev/null", O_RDONLY); dup2(n, 0); }
        if (outFd >= 0) dup2(outFd, 1);
        if (errFd >= 0) dup2(errFd, 2);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        execvp(args[0], args.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 is the shell's code for a command not found.
        _exit(127);
    }
    return pid;
}

void FillResult(int status, ProcessResult& r)
{
    r.finished = true;
    // A program ended by SIGKILL leaves exitCode at -1 and sets signal to 9.
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
}

} // namespace

ProcessResult Run(const std::vector<std::string>& argv, const std::string& input,
                  std::chrono::milliseconds deadline)
{
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t pid = Spawn(argv, in[0], out[1], err[1]);
    // The parent must drop its copies of the child's ends, or the reads below would never see the
    // end of the output.
    close(in[0]); close(out[1]); close(err[1]);
    // A blocking write of a large input could hang while the child itself waits for its full
    // output pipe to be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    ProcessResult r;
    size_t written = 0;
    if (input.empty()) { close(in[1]); in[1] = -1; }
    const auto end = SteadyClock::now() + deadline;
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && SteadyClock::now() < end) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {out[0], POLLIN, 0};
        if (errOpen) fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count());
        if (poll(fds, n, std::max(left, 0)) <= 0)
            continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in[1]) {
                ssize_t w = write(in[1], input.data() + written, input.size() - written);
                if (w > 0) written += size_t(w);
                // Closing the pipe is what tells the child that its input has ended.
                if (w < 0 || written == input.size()) { close(in[1]); in[1] = -1; }
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            std::string& dst = fds[i].fd == out[0] ? r.out : r.err;
            if (got > 0) dst.append(buf, size_t(got));
            else if (fds[i].fd == out[0]) outOpen = false;
            else errOpen = false;
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]); close(err[0]);

    int status = 0;
    // Closed outputs do not mean the program has exited, so the exit is polled for within what
    // remains of the same deadline.
    while (SteadyClock::now() < end) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            FillResult(status, r);
            FailOnToolkitWarnings(r.err, argv.empty() ? std::string() : argv.back());
            return r;
        }
        usleep(2000);
    }
    // The blocking waitpid after the kill leaves no zombie. Output gathered so far stays in the
    // result.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    r.finished = false;
    FailOnToolkitWarnings(r.err, argv.empty() ? std::string() : argv.back());
    return r;
}

Child::Child(const std::vector<std::string>& argv, bool ownProcessGroup) : m_group(ownProcessGroup)
{
    // Folders are cut from each argument: "/usr/bin/env" and "openbox" give "env openbox". Without
    // a slash, npos + 1 is 0 and the whole argument stays.
    for (const std::string& a : argv)
        m_name += (m_name.empty() ? "" : " ") + a.substr(a.find_last_of('/') + 1);
    int err[2];
    if (pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    m_pid = Spawn(argv, -1, -1, err[1], ownProcessGroup);
    // Set on both sides: a signal sent before the child ran must reach its group.
    if (ownProcessGroup)
        setpgid(m_pid, m_pid);
    close(err[1]);
    m_errFd = err[0];
}

Child::~Child()
{
    if (m_group && m_pid > 0) {
        // Whatever the child started goes with it, stopped or not.
        kill(-m_pid, SIGKILL);
    }
    // Once reaped, the process id may belong to another process, so it is not signalled again.
    if (!m_reaped && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // What it wrote before it ended is in the pipe (a process it started
    // may hold the pipe open, so the end is not waited for), then whether
    // the toolkit complained.
    for (size_t had = m_err.size() + 1; m_errFd >= 0 && had != m_err.size();) {
        // The loop stops at the first read that adds nothing. With 10 bytes held, had starts at
        // 11; a read of 5 more makes 15 against 10, so it goes round again.
        had = m_err.size();
        Drain(20);
    }
    if (m_errFd >= 0)
        close(m_errFd);
    FailOnToolkitWarnings(m_err, m_name);
}

void Child::Drain(int timeoutMs)
{
    if (m_errFd < 0)
        return;
    pollfd p{m_errFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return;
    char buf[4096];
    ssize_t got = read(m_errFd, buf, sizeof buf);
    if (got > 0)
        m_err.append(buf, size_t(got));
    else {
        // A descriptor of -1 marks the end of stderr for the loops that call this.
        close(m_errFd);
        m_errFd = -1;
    }
}

bool Child::WaitForStderr(const std::string& needle, std::chrono::milliseconds deadline)
{
    const auto end = SteadyClock::now() + deadline;
    while (m_err.find(needle) == std::string::npos) {
        // Nothing more can arrive once the pipe is closed, so the wait may end before its
        // deadline.
        if (SteadyClock::now() >= end || m_errFd < 0)
            return m_err.find(needle) != std::string::npos;
        Drain(20);
    }
    return true;
}

void Child::Signal(int sig)
{
    // The group may outlive its leader, so it is signalled even after the leader was reaped.
    if (m_group)
        kill(-m_pid, sig);
    else if (!m_reaped)
        kill(m_pid, sig);
}

std::optional<ProcessResult> Child::Wait(std::chrono::milliseconds deadline)
{
    const auto end = SteadyClock::now() + deadline;
    int status = 0;
    while (SteadyClock::now() < end) {
        // Reading between the checks keeps a child that writes much from blocking on a full pipe
        // and never exiting.
        Drain(5);
        pid_t w = waitpid(m_pid, &status, WNOHANG);
        if (w == m_pid) {
            m_reaped = true;
            ProcessResult r;
            FillResult(status, r);
            while (m_errFd >= 0) Drain(50);
            // This is a copy: the text stays here for later searches and for the destructor's
            // warning check.
            r.err = m_err;
            return r;
        }
    }
    return std::nullopt;
}

} // namespace testsupport
