/*
 * Feeds the events of a separate X connection into the GLib main loop. Watch attaches a source
 * that is ready when Xlib's queue holds events or the socket has input, and its dispatch step lets
 * DispatchPending drain both into the handler. The source keeps a plain pointer to its owner, so
 * the destructor removes it before closing the display.
 */
#include "platform/InputConnection.h"

#include "platform/X11.h"

#include <glib.h>

namespace platform::x11 {

// A GSource rather than a plain fd watch: after a round trip Xlib may hold
// queued events while the socket has nothing left to read.
struct InputConnection::Source
{
    // Must stay the first member: GLib allocates the whole struct but passes a GSource*, which the
    // callbacks cast back to Source*.
    GSource base;
    InputConnection* owner;
    gpointer fdTag;
};

namespace {

gboolean Prepare(GSource* source, gint* timeout)
{
    auto* s = reinterpret_cast<InputConnection::Source*>(source);
    *timeout = -1;
    return XQLength(s->owner->Get()) > 0;
}

gboolean Check(GSource* source)
{
    auto* s = reinterpret_cast<InputConnection::Source*>(source);
    return XQLength(s->owner->Get()) > 0 ||
           (g_source_query_unix_fd(source, s->fdTag) & (G_IO_IN | G_IO_HUP | G_IO_ERR));
}

gboolean Dispatch(GSource* source, GSourceFunc, gpointer)
{
    reinterpret_cast<InputConnection::Source*>(source)->owner->DispatchPending();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

} // namespace

InputConnection::InputConnection()
{
    InstallErrorHandler();
    Display* main = MainDisplay();
    m_display = XOpenDisplay(main ? DisplayString(main) : nullptr);
}

InputConnection::~InputConnection()
{
    *m_alive = false;
    if (m_source) {
        g_source_destroy(&m_source->base);
        g_source_unref(&m_source->base);
    }
    if (m_display)
        XCloseDisplay(m_display);
}

void InputConnection::DispatchPending()
{
    // This copy outlives the object, so after a handler has destroyed it the loop reads false and
    // stops before touching a member.
    std::shared_ptr<bool> alive = m_alive;
    while (*alive && m_display && XPending(m_display)) {
        XEvent ev;
        XNextEvent(m_display, &ev);
        if (m_handler)
            m_handler(ev);
    }
}

void InputConnection::Watch(EventHandler handler)
{
    m_handler = std::move(handler);
    // A later call only replaces the handler, as the source is already attached.
    if (!m_display || m_source)
        return;
    GSource* src = g_source_new(&kFuncs, sizeof(Source));
    m_source = reinterpret_cast<Source*>(src);
    m_source->owner = this;
    m_source->fdTag = g_source_add_unix_fd(src, ConnectionNumber(m_display), G_IO_IN);
    g_source_attach(src, nullptr);
}

} // namespace platform::x11
