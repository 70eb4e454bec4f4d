#pragma once
// Runs an action once the user has let go of modifier keys, so that a
// keystroke the program sends does not go out together with the user's own.
// The keys are looked at on timers of the event loop, never in a loop on
// the GUI thread; a key whose release never arrives holds the action back
// for kBoundMs at most. Actions asked for while one waits run after it, in
// order. GUI thread only.

#include "core/util/Clock.h"
#include "core/capture/CaptureTimer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class ModifierReleaseWait
{
public:
    using Probe = std::function<unsigned()>; // modifier bits down now

    static constexpr int kPollMs = 5;
    static constexpr int kBoundMs = 10000;

    // `clock` outlives the wait.
    ModifierReleaseWait(Probe probe, const Clock& clock,
                        const capture::TimerFactory& timers = &capture::MakeEventLoopTimer);
    ~ModifierReleaseWait();
    ModifierReleaseWait(const ModifierReleaseWait&) = delete;
    ModifierReleaseWait& operator=(const ModifierReleaseWait&) = delete;

    // Runs `then` at once when none of `modifiers` is down and nothing waits;
    // otherwise when they are up (or the bound has passed).
    void Run(unsigned modifiers, std::function<void()> then);
    bool IsWaiting() const { return !m_queue.empty(); }

private:
    struct Pending
    {
        unsigned modifiers;
        std::function<void()> then;
    };
    void Check();
    void StartFront();

    Probe m_probe;
    const Clock& m_clock;
    std::unique_ptr<capture::OneShotTimer> m_timer;
    std::deque<Pending> m_queue;
    std::uint32_t m_since = 0; // when the front began to wait
    bool m_running = false;    // inside an action
};
