#include "platform/Signals.h"

#include <glib-unix.h>
#include <csignal>

namespace platform {
namespace {

std::function<void()>& QuitHandler()
{
    static std::function<void()> handler;
    return handler;
}

gboolean OnSignal(gpointer)
{
    if (QuitHandler())
        QuitHandler()();
    return G_SOURCE_CONTINUE;
}

} // namespace

void InstallQuitSignalHandlers(std::function<void()> onQuit)
{
    QuitHandler() = std::move(onQuit);
    // GLib turns the signal into a main-loop source, so the handler is free
    // to do anything a normal event handler may do.
    g_unix_signal_add(SIGTERM, OnSignal, nullptr);
    g_unix_signal_add(SIGINT, OnSignal, nullptr);
    // The end of the desktop session hangs up on its programs.
    g_unix_signal_add(SIGHUP, OnSignal, nullptr);
}

} // namespace platform
