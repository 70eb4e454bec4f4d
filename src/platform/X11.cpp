#include "platform/X11.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::x11 {
namespace {
thread_local ErrorTrap* t_top = nullptr;

struct Workers
{
    std::mutex mutex;
    std::vector<Display*> displays;
};
Workers& WorkerState()
{
    static Workers* const state = new Workers;
    return *state;
}

void OnWorkerLost(Display*, void* lost)
{
    // Returning leaves the connection marked broken instead of ending the
    // process.
    static_cast<std::atomic<bool>*>(lost)->store(true);
}
} // namespace

void BeginWorkerConnection(Display* display, std::atomic<bool>* lost)
{
    {
        std::lock_guard lock(WorkerState().mutex);
        WorkerState().displays.push_back(display);
    }
    XSetIOErrorExitHandler(display, OnWorkerLost, lost);
}

void EndWorkerConnection(Display* display)
{
    std::lock_guard lock(WorkerState().mutex);
    std::erase(WorkerState().displays, display);
}

bool IsWorkerConnection(Display* display)
{
    std::lock_guard lock(WorkerState().mutex);
    const auto& displays = WorkerState().displays;
    return std::find(displays.begin(), displays.end(), display) != displays.end();
}

int HandleError(Display* display, XErrorEvent* ev)
{
    for (ErrorTrap* t = t_top; t; t = t->m_prev) {
        if (t->m_display == display && ev->serial >= t->m_firstSerial) {
            if (!t->m_error)
                t->m_error = ev->error_code;
            return 0;
        }
    }
    // Untrapped errors are usually a window that vanished between two
    // requests; the default handler would exit the process for that.
    return 0;
}

Display* MainDisplay()
{
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd || !GDK_IS_X11_DISPLAY(gd))
        return nullptr;
    InstallErrorHandler();
    return GDK_DISPLAY_XDISPLAY(gd);
}

void InstallErrorHandler()
{
    // Set every time: GDK installs its own handler when it opens the display,
    // and that one aborts on any error it did not trap itself.
    XSetErrorHandler(HandleError);
}

ErrorTrap::ErrorTrap(Display* display)
    : m_display(display), m_firstSerial(display ? NextRequest(display) : 0), m_settled(m_firstSerial),
      m_prev(t_top)
{
    InstallErrorHandler();
    t_top = this;
}

ErrorTrap::~ErrorTrap()
{
    // A round trip only for requests whose errors may still be on the way.
    if (m_display && NextRequest(m_display) != m_settled)
        XSync(m_display, False);
    t_top = m_prev;
}

int ErrorTrap::Sync()
{
    if (m_display) {
        XSync(m_display, False);
        m_settled = NextRequest(m_display);
    }
    return m_error;
}

int ErrorTrap::Replied()
{
    if (m_display)
        m_settled = NextRequest(m_display);
    return m_error;
}

} // namespace platform::x11
