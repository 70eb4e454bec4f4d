#pragma once

// The store's one-shot timers behind a seam, so that tests fire them by
// hand. The real ones run on the event loop (wxTimer).

#include <functional>
#include <memory>

class SnippetTimer
{
public:
    virtual ~SnippetTimer() = default;
    // Restarts a running timer.
    virtual void StartOnce(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

// Makes a timer that calls `onFire` on the event loop's thread.
using SnippetTimerFactory = std::function<std::unique_ptr<SnippetTimer>(int id, std::function<void()> onFire)>;

// wxTimer-based timers.
SnippetTimerFactory EventLoopTimers();
