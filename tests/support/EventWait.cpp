#include "support/EventWait.h"

#include "platform/ServerSync.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <thread>

namespace testsupport {

namespace {
void DispatchPending()
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    }
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}

void PumpOnce()
{
    DispatchPending();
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

void PumpPending()
{
    DispatchPending();
}

bool Settle(std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Handing out events can send requests whose answers are events again.
    do {
        platform::SyncWithServer();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        const bool pending = (loop && loop->Pending()) || (wxTheApp && wxTheApp->HasPendingEvents());
        if (!pending)
            return true;
        DispatchPending();
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool WaitPainted(wxWindow* window, std::chrono::milliseconds deadline)
{
    int paints = 0;
    auto count = [&](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    };
    window->Bind(wxEVT_PAINT, count);
    window->Refresh();
    const bool painted = PumpUntil([&] { return paints > 0; }, deadline);
    window->Unbind(wxEVT_PAINT, count);
    return painted && Settle(deadline);
}

bool DestroyAndWait(wxWindow* window, std::chrono::milliseconds deadline)
{
    if (!window)
        return true;
    wxWeakRef<wxWindow> ref(window);
    window->Destroy();
    return PumpUntil(
        [&] {
            if (ref && wxTheApp)
                wxTheApp->ProcessIdle();
            return !ref;
        },
        deadline);
}

} // namespace testsupport
