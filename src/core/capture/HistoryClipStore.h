#pragma once

// The clip store of a history database: its provider and the list of
// recent clips that repeats are tested against. A clip of a history file
// from a given size on (the program: every clip) is compressed, tested and
// written on a thread of its own, so that the calling thread never waits
// for the disk.

#include "core/capture/ClipCapture.h"
#include "core/capture/ClipWriteJob.h"

#include <wx/buffer.h>

#include <cstddef>
#include <memory>
#include <vector>

class DuplicateList;
class MyDataProvider;

namespace capture {


class HistoryClipStore : public ClipStore
{
public:
    // Bytes of formats from which a clip is stored away from the calling
    // thread by default: below it the work (not the disk's sync) takes about
    // a millisecond.
    static constexpr std::size_t kLargeClipBytes = 1u << 20;

    HistoryClipStore(MyDataProvider& provider, DuplicateList& duplicates,
                     std::size_t awayFromBytes = kLargeClipBytes);
    // Cancels a clip still being written and waits for its thread to
    // end: the clip is lost unless its row was already going in.
    ~HistoryClipStore() override;

    StoreAnswer Add(const MCContentData& clip, bool testDuplicates) override;
    RemoveAnswer Remove(std::int32_t id) override;
    bool BeginAdd(MCContentData& clip, bool testDuplicates, std::int32_t replaces) override;
    std::optional<BegunAnswer> PollAdd() override;
    std::optional<BegunAnswer> FinishAdd(bool waitForLock = true) override;

private:
    StoreAnswer AddDescribed(const MCContentData& clip, bool testDuplicates);
    BegunAnswer Answered(ClipWriteJob::Answer done);

    MyDataProvider& m_provider;
    DuplicateList& m_duplicates;
    const std::size_t m_awayFromBytes;
    std::unique_ptr<ClipWriteJob> m_job;
    std::int32_t m_jobReplaces = -1;
    // The recent blobs the job compares with, kept alive until it ends.
    std::vector<wxMemoryBuffer> m_recent;
};

} // namespace capture
