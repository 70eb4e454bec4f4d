#include "platform/Signals.h"

#include <glib-unix.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

volatile sig_atomic_t g_quitRequested = 0;
int g_wake[2] = {-1, -1};
const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::function<void()>& QuitHandler()
{
    static std::function<void()> handler;
    return handler;
}

void OnQuitSignal(int)
{
    const int saved = errno;
    g_quitRequested = 1;
    if (g_wake[1] >= 0) {
        const char b = 1;
        (void)!write(g_wake[1], &b, 1);
    }
    errno = saved;
}

gboolean OnWake(gint fd, GIOCondition, gpointer)
{
    char drain[64];
    while (read(fd, drain, sizeof drain) > 0) {
    }
    if (g_quitRequested && QuitHandler())
        QuitHandler()();
    return G_SOURCE_CONTINUE;
}

} // namespace

void CatchQuitSignals()
{
    if (g_wake[0] >= 0)
        return;
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return;
    }
    struct sigaction sa{};
    sa.sa_handler = OnQuitSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : kQuitSignals)
        sigaction(sig, &sa, nullptr);
}

bool QuitRequested()
{
    return g_quitRequested != 0;
}

void InstallQuitSignalHandlers(std::function<void()> onQuit)
{
    CatchQuitSignals();
    const bool first = !QuitHandler();
    QuitHandler() = std::move(onQuit);
    // The GUI main loop watches the pipe, so the handler is free to do
    // anything a normal event handler may do.
    if (first && g_wake[0] >= 0)
        g_unix_fd_add(g_wake[0], G_IO_IN, OnWake, nullptr);
    // A signal that came before: handled once the loop runs.
    if (g_quitRequested && g_wake[1] >= 0) {
        const char b = 1;
        (void)!write(g_wake[1], &b, 1);
    }
}

} // namespace platform
