#include "platform/clipboard/Waits.h"

#include "platform/Clipboard.h"
#include "platform/clipboard/TransferThread.h"

namespace platform::clipboard {

namespace detail {

Refusal& RefusalState()
{
    static Refusal* const state = new Refusal;
    return *state;
}

gboolean KeepAwake(gpointer)
{
    return G_SOURCE_CONTINUE;
}

Fetch RunFetch(const std::shared_ptr<FetchJob>& job)
{
    if (RefusalState().refused.load()) {
        ++RefusalState().cut;
        return Fetch::Refused;
    }
    // Until the thread takes the request up and sets its own: a busy
    // machine may start it late.
    job->SetDeadline(std::chrono::steady_clock::now() + kAnsweringOwnerTimeout);
    if (!Submit(job))
        return Fetch::Refused;
    const bool waited =
        RunLoopUntil([&] { return job->done.load(); }, [&] { return job->Deadline() + kFetchGrace; });
    if (job->done.load())
        return job->result;
    job->cancel.store(true);
    return waited ? Fetch::TimedOut : Fetch::Refused;
}

} // namespace detail

void RefuseReads(bool refuse)
{
    detail::RefusalState().refused.store(refuse);
    // The GUI thread's wait is woken here, and the transfers' thread, which
    // then ends its drains.
    g_main_context_wakeup(nullptr);
    detail::WakeTransfers();
}

std::uint64_t ReadsCut()
{
    return detail::RefusalState().cut.load();
}

bool ReadRunning()
{
    return detail::RefusalState().loopsRunning > 0;
}

} // namespace platform::clipboard
