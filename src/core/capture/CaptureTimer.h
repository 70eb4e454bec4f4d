#pragma once

// A one-shot timer the capture path runs its waits on, so that nothing in
// it sleeps on the GUI thread; tests hand in timers they fire by hand.

#include <functional>
#include <memory>

namespace capture {

class OneShotTimer
{
public:
    virtual ~OneShotTimer() = default;
    // (Re)starts: the callback runs once, `ms` from now, unless stopped.
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// Makes a timer that calls `fire` on the thread that runs the event loop.
using TimerFactory = std::function<std::unique_ptr<OneShotTimer>(std::function<void()> fire)>;

// Timers of the toolkit's event loop.
std::unique_ptr<OneShotTimer> MakeEventLoopTimer(std::function<void()> fire);

} // namespace capture
