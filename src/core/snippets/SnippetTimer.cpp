/*
 * Implements the timer seam with a wxTimer whose Notify runs a stored callback; EventLoopTimers
 * returns the factory that creates it.
 */
#include "core/snippets/SnippetTimer.h"

#include <wx/timer.h>

namespace {

class LoopTimer : public SnippetTimer, private wxTimer
{
public:
    explicit LoopTimer(std::function<void()> onFire) : m_onFire(std::move(onFire)) {}
    ~LoopTimer() override { wxTimer::Stop(); }

    void StartOnce(int milliseconds) override { wxTimer::StartOnce(milliseconds); }
    void Stop() override { wxTimer::Stop(); }
    bool IsRunning() const override { return wxTimer::IsRunning(); }

private:
    void Notify() override
    {
        // Copied first: the handler may delete this timer's store.
        auto onFire = m_onFire;
        // Runs from the local copy; no member may be touched afterwards, as this object can be
        // gone.
        onFire();
    }

    std::function<void()> m_onFire;
};

} // namespace

SnippetTimerFactory EventLoopTimers()
{
    // The factory's id argument is ignored: each call makes a separate timer.
    return [](int, std::function<void()> onFire) -> std::unique_ptr<SnippetTimer> {
        return std::make_unique<LoopTimer>(std::move(onFire));
    };
}
