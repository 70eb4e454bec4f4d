#pragma once

// The GUI thread's waits: it runs its event loop until what it waits for is
// done or its deadline has passed, and sends the X server nothing. While
// the program closes down, reads are refused (see RefuseReads).

#include "platform/clipboard/TimeLimits.h"
#include "platform/clipboard/Transfer.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform::clipboard::detail {

struct FetchJob;

// Reads refused while the program closes down (see RefuseReads).
struct Refusal
{
    std::atomic<bool> refused{false};
    std::atomic<std::uint64_t> cut{0};
    int loopsRunning = 0;  // GUI thread
};
Refusal& RefusalState();

gboolean KeepAwake(gpointer);

// Runs the event loop until `done` holds or `deadline()` has passed; false
// when RefuseReads ended the wait first.
template <class Done, class Deadline>
bool RunLoopUntil(Done done, Deadline deadline)
{
    Refusal& refusal = RefusalState();
    GMainContext* context = g_main_context_default();
    guint wake = g_timeout_add(guint(kWaitRecheck.count()), KeepAwake, nullptr);  // re-checks the deadline
    ++refusal.loopsRunning;
    while (!done() && !refusal.refused.load() && std::chrono::steady_clock::now() < deadline())
        g_main_context_iteration(context, TRUE);
    --refusal.loopsRunning;
    g_source_remove(wake);
    if (done() || !refusal.refused.load())
        return true;
    ++refusal.cut;
    return false;
}

// Runs the job on the transfers' thread while the event loop runs here.
Fetch RunFetch(const std::shared_ptr<FetchJob>& job);

} // namespace platform::clipboard::detail
