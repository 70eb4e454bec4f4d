// The watch for a tray host against the X server: a client taking the tray
// selection is reported, and so is the tray protocol's MANAGER message, but
// neither another screen's tray nor a host going away.

#include "platform/TrayHost.h"

#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

using testsupport::PumpUntil;

namespace {

// Stands in for a tray host: a connection and a window of its own. Closing
// the connection gives the selection up.
class FakeHost
{
public:
    FakeHost() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_selection = SelectionOfScreen(DefaultScreen(m_display));
    }
    ~FakeHost()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool Ok() const { return m_display != nullptr; }

    Atom SelectionOfScreen(int screen) const
    {
        return XInternAtom(m_display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    }
    Atom Selection() const { return m_selection; }

    void Take()
    {
        XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
        XSync(m_display, False);
    }

    // What a host sends to the root window once it owns `selection`.
    void Announce(Atom selection)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = DefaultRootWindow(m_display);
        ev.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = long(selection);
        ev.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, DefaultRootWindow(m_display), False, StructureNotifyMask, &ev);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_window = None;
    Atom m_selection = None;
};

TEST(TrayHostWatch, ReportsAHostTakingTheTrayAndItsAnnouncementOnly)
{
    ASSERT_TRUE(PumpUntil([] { return !platform::tray::HostPresent(); })) << "a tray host is running";
    int arrivals = 0;
    platform::tray::HostWatch watch([&] { ++arrivals; });
    ASSERT_TRUE(watch.Ok());
    {
        FakeHost host;
        ASSERT_TRUE(host.Ok());
        // Another screen's tray first: the X server keeps the order, so it
        // has been handled once the arrival after it is seen.
        host.Announce(host.SelectionOfScreen(7));
        host.Take();
        ASSERT_TRUE(PumpUntil([&] { return arrivals > 0; }));
        EXPECT_EQ(arrivals, 1);
        EXPECT_TRUE(platform::tray::HostPresent());

        host.Announce(host.Selection());
        EXPECT_TRUE(PumpUntil([&] { return arrivals == 2; })) << arrivals;
    }
    EXPECT_TRUE(PumpUntil([] { return !platform::tray::HostPresent(); }));
    // The next host's arrival comes after the first one's leaving.
    FakeHost next;
    ASSERT_TRUE(next.Ok());
    next.Take();
    ASSERT_TRUE(PumpUntil([&] { return arrivals > 2; }));
    EXPECT_EQ(arrivals, 3) << "a host going away is no arrival";
}

} // namespace
