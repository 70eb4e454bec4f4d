/*
 * Implements the one-shot timer on wxTimer, whose Notify runs the stored callback from the event
 * loop.
 */
#include "core/capture/CaptureTimer.h"

#include <wx/timer.h>

namespace capture {
namespace {

class EventLoopTimer : public OneShotTimer, private wxTimer
{
public:
    explicit EventLoopTimer(std::function<void()> fire) : m_fire(std::move(fire)) {}
    ~EventLoopTimer() override { wxTimer::Stop(); }
    // A negative time becomes 0, because wxTimer takes -1 as a request to reuse the previous
    // interval.
    void Start(int ms) override { wxTimer::StartOnce(ms < 0 ? 0 : ms); }
    void Stop() override { wxTimer::Stop(); }
    bool IsRunning() const override { return wxTimer::IsRunning(); }

private:
    void Notify() override
    {
        // The callback may start this timer again or delete its owner.
        std::function<void()> fire = m_fire;
        // Runs the local copy, which stays alive even if the call destroys this timer and m_fire.
        fire();
    }
    std::function<void()> m_fire;
};

} // namespace

std::unique_ptr<OneShotTimer> MakeEventLoopTimer(std::function<void()> fire)
{
    return std::make_unique<EventLoopTimer>(std::move(fire));
}

} // namespace capture
