#pragma once

// The notification area ("system tray") of the desktop: an XEmbed tray
// host owns the _NET_SYSTEM_TRAY_S<screen> selection and embeds the icons
// of other programs. GUI thread only; no display answers "none".

#include "platform/WindowControl.h"

#include <functional>
#include <memory>
#include <vector>
#include <sys/types.h>

namespace platform::tray {

// True while a tray host owns the selection of the default screen.
bool HostPresent();

// Tells, from the main loop, each time a tray host takes the selection, for
// as long as it lives: a host that comes late is seen without polling. It
// has its own connection, so GDK's event masks on the root stay as they
// are. Destroy it outside its callback.
class HostWatch
{
public:
    explicit HostWatch(std::function<void()> hostArrived);
    ~HostWatch();
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

    // False without a display; such a watch never reports.
    bool Ok() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// True when `window` belongs to the program that runs the tray host (its
// panel), which a click on an icon may bring to the front.
bool IsHostWindow(WindowId window);

// The tray icons of a process that a host has embedded and that are on
// the screen (viewable), with their place on the screen.
struct EmbeddedIcon
{
    WindowId window = 0;
    ScreenRect rect;
};
std::vector<EmbeddedIcon> EmbeddedIconsOfProcess(pid_t pid);

} // namespace platform::tray
