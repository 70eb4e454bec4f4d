#include "support/EventWait.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <thread>

namespace testsupport {

namespace {
void PumpOnce()
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    }
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
} // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        PumpOnce();
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        PumpOnce();
}

} // namespace testsupport
