#pragma once

// The clip store of a history database: its provider and the list of
// recent clips that repeats are tested against. A clip of a history file
// from a given size on (the program: every clip) is compressed, tested and
// written by the store's writer, one thread with one connection kept while
// the store lives, so that the calling thread never waits for the disk.

#include "core/capture/ClipCapture.h"
#include "core/capture/ClipWriter.h"

#include <wx/buffer.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class DuplicateList;
class MyDataProvider;

namespace capture {

// A writer was left running as the program ended (see
// HistoryClipStore::AbandonAdd): SQLite must not be shut down under it.
bool WritersLeftRunning();


class HistoryClipStore : public ClipStore
{
public:
    // Bytes of formats from which a clip is stored away from the calling
    // thread by default: below it the work (not the disk's sync) takes about
    // a millisecond.
    static constexpr std::size_t kLargeClipBytes = 1u << 20;

    // What opens the connections that clips are written on, made from the
    // open store (tests look at them through it).
    using OpenerSource = std::function<history::ConnectionOpener(MyDataProvider&)>;

    HistoryClipStore(MyDataProvider& provider, DuplicateList& duplicates,
                     std::size_t awayFromBytes = kLargeClipBytes, OpenerSource openers = {});
    // Cancels a clip still being written and waits for the writer's thread
    // to end: the clip is lost unless its row was already going in.
    ~HistoryClipStore() override;

    StoreAnswer Add(const MCContentData& clip, bool testDuplicates) override;
    RemoveAnswer Remove(std::int32_t id) override;
    bool Writable() override;
    bool BeginAdd(MCContentData& clip, bool testDuplicates, std::int32_t replaces) override;
    std::optional<BegunAnswer> PollAdd() override;
    std::optional<BegunAnswer> FinishAdd(bool waitForLock = true) override;
    std::optional<BegunAnswer> AbandonAdd() override;
    std::int64_t LastRowId() override;

private:
    StoreAnswer AddDescribed(const MCContentData& clip, bool testDuplicates);
    BegunAnswer Answered(ClipWriter::Answer done);
    bool Writing() const { return m_writer && m_writer->HasClip(); }

    MyDataProvider& m_provider;
    DuplicateList& m_duplicates;
    const std::size_t m_awayFromBytes;
    const OpenerSource m_openers;
    // The recent blobs the writer compares with, kept alive until its
    // answer is taken.
    std::vector<wxMemoryBuffer> m_recent;
    std::int32_t m_jobReplaces = -1;
    // Made at the first clip; made anew when the store's file or key has
    // changed since.
    std::unique_ptr<ClipWriter> m_writer;
    wxString m_writerFile, m_writerKey;
    // The file's highest row id as last read, or as this store last wrote
    // (-1: not known yet).
    std::int64_t m_lastRowId = -1;
};

} // namespace capture
