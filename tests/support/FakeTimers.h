#pragma once

// A millisecond clock and one-shot timers that fire only when a test moves
// the clock on: waits in the capture path become plain values.

#include "core/util/Clock.h"
#include "core/capture/CaptureTimer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

// Also the clock of what its timers serve: `now` as steady milliseconds.
class FakeTimers : public Clock
{
public:
    std::uint32_t now = 0;

    std::int64_t SteadyMs() const override { return now; }
    std::int64_t WallSeconds() const override { return 0; }

    std::uint32_t Tick() const { return now; }

    capture::TimerFactory Factory()
    {
        return [this](std::function<void()> fire) -> std::unique_ptr<capture::OneShotTimer> {
            auto timer = std::make_unique<Timer>(this, std::move(fire));
            m_timers.push_back(timer.get());
            return timer;
        };
    }

    // Moves the clock to `to`, firing every timer that falls due on the way
    // at its own time, in order.
    void AdvanceTo(std::uint32_t to)
    {
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : m_timers)
                if (t->running && std::int32_t(t->due - to) <= 0 && (!next || std::int32_t(t->due - next->due) < 0))
                    next = t;
            if (!next)
                break;
            now = next->due;
            next->running = false;
            std::function<void()> fire = next->fire;
            fire();
        }
        now = to;
    }
    void Advance(std::uint32_t ms) { AdvanceTo(now + ms); }

    bool AnyRunning() const
    {
        return std::any_of(m_timers.begin(), m_timers.end(), [](const Timer* t) { return t->running; });
    }

private:
    struct Timer : capture::OneShotTimer
    {
        Timer(FakeTimers* owner, std::function<void()> fire) : owner(owner), fire(std::move(fire)) {}
        ~Timer() override { std::erase(owner->m_timers, this); }
        void Start(int ms) override
        {
            due = owner->now + std::uint32_t(std::max(ms, 0));
            running = true;
        }
        void Stop() override { running = false; }
        bool IsRunning() const override { return running; }
        FakeTimers* owner;
        std::function<void()> fire;
        std::uint32_t due = 0;
        bool running = false;
    };
    std::vector<Timer*> m_timers;
};

} // namespace testsupport
