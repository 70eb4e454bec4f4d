#pragma once

// The clip store of a history database: its provider and the list of
// recent clips that repeats are tested against.

#include "core/capture/ClipCapture.h"

class DuplicateList;
class MyDataProvider;

namespace capture {

class HistoryClipStore : public ClipStore
{
public:
    HistoryClipStore(MyDataProvider& provider, DuplicateList& duplicates)
        : m_provider(provider), m_duplicates(duplicates)
    {
    }
    StoreAnswer Add(const MCContentData& clip, bool testDuplicates) override;
    RemoveAnswer Remove(std::int32_t id) override;

private:
    MyDataProvider& m_provider;
    DuplicateList& m_duplicates;
};

} // namespace capture
