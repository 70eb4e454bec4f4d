/*
 * Keeps GDK_GL disabled only while the toolkit starts; g_setGl remembers that the value was set
 * here, so a user's own stays.
 */
#include "platform/ToolkitStart.h"

#include "platform/WindowState.h"

#include <cstdlib>

namespace platform {

namespace {
bool g_setGl = false;
}

void PrepareToolkitStart()
{
    if (!std::getenv("GDK_GL")) {
        setenv("GDK_GL", "disable", 1);
        g_setGl = true;
    }
}

void ToolkitStarted()
{
    if (g_setGl) {
        unsetenv("GDK_GL");
        g_setGl = false;
    }
    SizeEveryWindowBeforeFirstShow();
}

} // namespace platform
