#pragma once

// Desktop notifications through the session's notification service
// (org.freedesktop.Notifications on the session D-Bus, the protocol
// libnotify speaks). Every call is asynchronous: a service that is missing
// or hangs never blocks the caller, and failures are reported to the
// callbacks, never logged. Callbacks run on the thread whose GLib main
// context was current at construction (the GUI thread). Toolkit-free.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class DesktopNotifications
{
public:
    // Why the service closed a notification (its own numbering).
    enum class CloseReason { Expired = 1, Dismissed = 2, ClosedByCall = 3, Undefined = 4 };

    struct Handlers
    {
        // The user clicked the notification (the service's default action).
        std::function<void(std::uint32_t id)> clicked;
        std::function<void(std::uint32_t id, CloseReason reason)> closed;
    };

    // `appName` is what the service shows as the sender.
    explicit DesktopNotifications(std::string appName);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void SetHandlers(Handlers handlers);

    // Shows a notification; `timeoutMs` -1 leaves the time-out to the
    // service. `done` gets the service's id, or 0 when no service took it
    // within the reply deadline (no session bus, no service, no answer).
    // A later notification replaces the one shown before, as a balloon of
    // a tray icon would.
    void Show(const std::string& title, const std::string& body, int timeoutMs,
              std::function<void(std::uint32_t id)> done = {});

    // Withdraws the notification shown last, when there is one.
    void CloseLast();

    // How long a call may wait for the service's answer.
    static constexpr int kReplyTimeoutMs = 5000;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// One notification as the program ends, when no event loop runs any more
// to carry Show's answer: sent from a thread of its own and waited for at
// most `waitMs`, so that a service that hangs holds the end up no longer.
// True when the service took it in that time.
bool NotifyBeforeExit(const std::string& appName, const std::string& title, const std::string& body, int waitMs);

} // namespace platform
