#include "core/capture/HistoryClipStore.h"

#include "core/DuplicateList.h"
#include "core/MyDataProvider.h"

namespace capture {

StoreAnswer HistoryClipStore::Add(const MCContentData& clip, bool testDuplicates)
{
    const MyDataProvider::AddClipResult added = m_provider.AddClip(clip, &m_duplicates, testDuplicates, false);
    StoreAnswer answer;
    answer.id = added.id;
    answer.error = added.error;
    switch (added.status) {
    case MyDataProvider::AddClipResult::Stored: answer.status = StoreAnswer::Stored; break;
    case MyDataProvider::AddClipResult::Repeat: answer.status = StoreAnswer::Repeat; break;
    case MyDataProvider::AddClipResult::Busy: answer.status = StoreAnswer::Busy; break;
    case MyDataProvider::AddClipResult::Failed: answer.status = StoreAnswer::Failed; break;
    }
    return answer;
}

RemoveAnswer HistoryClipStore::Remove(std::int32_t id)
{
    switch (m_provider.DeleteClipWithoutWaiting(id, &m_duplicates)) {
    case MyDataProvider::QuickDelete::Deleted: return RemoveAnswer::Removed;
    case MyDataProvider::QuickDelete::Busy: return RemoveAnswer::Busy;
    case MyDataProvider::QuickDelete::Left: break;
    }
    return RemoveAnswer::Left;
}

} // namespace capture
