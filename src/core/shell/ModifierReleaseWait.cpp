/*
 * Queues actions and lets Check run them in order, each once its modifiers are up or its bound has
 * passed. While the front one must wait, a one-shot timer calls Check again.
 */
#include "core/shell/ModifierReleaseWait.h"

ModifierReleaseWait::ModifierReleaseWait(Probe probe, const Clock& clock, const capture::TimerFactory& timers)
    : m_probe(std::move(probe)), m_clock(clock), m_timer(timers([this] { Check(); }))
{
}

ModifierReleaseWait::~ModifierReleaseWait()
{
    if (m_timer)
        m_timer->Stop();
}

void ModifierReleaseWait::Run(unsigned modifiers, std::function<void()> then)
{
    m_queue.push_back(Pending{modifiers, std::move(then)});
    // During an action the queue may be empty already; m_running leaves a nested request to the
    // loop in Check.
    if (m_queue.size() == 1 && !m_running)
        StartFront();
}

void ModifierReleaseWait::StartFront()
{
    m_since = m_clock.TickMs();
    Check();
}

void ModifierReleaseWait::Check()
{
    while (!m_queue.empty()) {
        const Pending& front = m_queue.front();
        const bool up = (m_probe() & front.modifiers) == 0;
        // The unsigned difference survives a tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const bool late = std::int32_t(m_clock.TickMs() - m_since) >= kBoundMs;
        if (!up && !late) {
            m_timer->Start(kPollMs);
            return;
        }
        // Moved out first, because pop_front destroys the entry `front` refers to.
        std::function<void()> then = std::move(m_queue.front().then);
        m_queue.pop_front();
        // An action may ask for another wait; that one starts after it.
        m_running = true;
        then();
        m_running = false;
        m_since = m_clock.TickMs();
    }
}
