/*
 * Waits for GUI tests, built on handing out queued events and then checking a condition. PumpUntil
 * alternates the caller's condition with one pass over the queue and a short sleep, while Settle
 * repeats server round trips until nothing is queued. The paint and drag helpers combine both: a
 * condition shows that the expected event came, and settling lets its consequences finish.
 * Handlers run inside these calls, on the calling thread, so a condition may read what they
 * change.
 */
#include "support/EventWait.h"

#include "platform/ServerSync.h"
#include "platform/WidgetLayout.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <thread>
#include <vector>

namespace testsupport {

namespace {
void DispatchPending()
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending())
            loop->Dispatch();
    }
    // Events queued on the application object are separate from those of the loop, and are handled
    // even when no loop is active.
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
}

void PumpOnce()
{
    DispatchPending();
    // The pause keeps the polling from taking a whole processor while other programs have work to
    // do.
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
    // The deadline is checked after a pass, so even a zero deadline gets one round trip and one
    // look at the queue.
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
        // Skipping passes the event on, so that the window's own paint handling still runs.
        ++paints;
        e.Skip();
    };
    window->Bind(wxEVT_PAINT, count);
    window->Refresh();
    const bool painted = PumpUntil([&] { return paints > 0; }, deadline);
    window->Unbind(wxEVT_PAINT, count);
    return painted && Settle(deadline);
}

bool WaitButtonsLookEnabled(wxWindow* window, wxWindow* reference, std::chrono::milliseconds deadline)
{
    std::vector<wxWindow*> buttons;
    std::vector<wxWindow*> open{window};
    while (!open.empty()) {
        wxWindow* w = open.back();
        open.pop_back();
        // The reference is the measure, so it isn't compared with itself.
        if (wxDynamicCast(w, wxButton) && w != reference)
            buttons.push_back(w);
        for (wxWindow* child : w->GetChildren())
            open.push_back(child);
    }
    return PumpUntil(
        [&] {
            const unsigned enabled = platform::TextColourOf(reference->GetHandle());
            for (wxWindow* b : buttons)
                if (b->IsEnabled() && b->IsShown() && platform::TextColourOf(b->GetHandle()) != enabled)
                    return false;
            return true;
        },
        deadline);
}

bool DragWithMouse(wxPoint start, wxPoint end, const std::function<bool()>& started,
                   const std::function<bool()>& ended, std::chrono::milliseconds deadline)
{
    wxUIActionSimulator sim;
    sim.MouseMove(start);
    if (!Settle(deadline))
        return false;
    bool released = false;
    // The only way into the drop source's loop is an event source it serves:
    // the timer looks for the started drag and then runs the gesture.
    wxTimer inside;
    inside.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!started())
            return;
        // Stopped first, because Settle below dispatches events and another tick would start the
        // gesture again inside this one.
        inside.Stop();
        constexpr int kSteps = 6;
        for (int step = 1; step <= kSteps; ++step) {
            // Multiplying before dividing makes the last step land exactly on the end: for a
            // distance of 100, step 1 gives 16 and step 6 gives 100.
            sim.MouseMove(start + (end - start) * step / kSteps);
            Settle(deadline);
        }
        sim.MouseUp();
        Settle(deadline);
        released = true;
    });
    sim.MouseDown();
    if (!Settle(deadline))
        return false;
    // Started before the move, since the drag's own loop may keep control from the moment it
    // begins.
    inside.Start(10);
    sim.MouseMove(start + wxPoint(12, 0)); // past the drag threshold: the drag starts
    const bool done = PumpUntil([&] { return released && ended(); }, deadline);
    inside.Stop();
    // When the gesture never ran, the button is still down and would disturb whatever comes next.
    if (!released)
        sim.MouseUp();
    Settle(deadline);
    return done;
}

bool DestroyAndWait(wxWindow* window, std::chrono::milliseconds deadline)
{
    if (!window)
        return true;
    wxWeakRef<wxWindow> ref(window);
    window->Destroy();
    return PumpUntil(
        [&] {
            // Dispatching queued events does no idle work by itself, so it is run here until the
            // weak reference turns null.
            if (ref && wxTheApp)
                wxTheApp->ProcessIdle();
            return !ref;
        },
        deadline);
}

} // namespace testsupport
