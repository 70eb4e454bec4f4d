#include "platform/DisplayLoss.h"

#include "platform/X11.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform {
namespace {

std::function<void()>& LossHandler()
{
    static std::function<void()> handler;
    return handler;
}

XIOErrorHandler g_previous = nullptr;

int OnIoError(Display* display)
{
    // A worker's connection: its thread sees the loss (the handler Xlib
    // runs next sets its flag); the GUI thread's tells of the display.
    if (x11::IsWorkerConnection(display))
        return 0;
    static bool once = false;
    if (!once) {
        once = true;
        if (LossHandler()) {
            try {
                LossHandler()();
            } catch (...) {
            }
        }
    }
    // GDK's handler says why and ends the process; Xlib would end it too.
    if (g_previous)
        return g_previous(display);
    std::exit(1);
}

} // namespace

void OnDisplayLoss(std::function<void()> onLoss)
{
    LossHandler() = std::move(onLoss);
    XIOErrorHandler previous = XSetIOErrorHandler(OnIoError);
    if (previous != OnIoError)
        g_previous = previous;
}

} // namespace platform
