#include "history/HistoryRowPreview.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "history/CHTreeCtrl.h"
#include "history/PreviewPictureLoader.h"
#include "kit/PreviewTip.h"
#include "db/SQLite.h"
#include "tabs/MyTabFrameBase.h"

namespace {

constexpr int kPreviewBusyMs = 250;

} // namespace

HistoryRowPreview::HistoryRowPreview(MyTabFrameBase& tab, CHTreeCtrl& list,
                                     const std::unique_ptr<MyDataProvider>& provider)
    : m_tab(tab), m_tree(&list), m_provider(provider)
{
}

HistoryRowPreview::~HistoryRowPreview() = default;

void HistoryRowPreview::CancelPreviewPicture()
{
    if (m_pictureLoader)
        m_pictureLoader->Cancel();
}

bool HistoryRowPreview::IsPreviewLoading() const
{
    return m_pictureLoader && m_pictureLoader->IsBusy();
}

void HistoryRowPreview::ShowPreviewOfItem(const wxTreeItemId& item)
{
    if (!m_tab.HostIfAny() || !m_provider || !item.IsOk() || !m_tab.Host().Live().ShowTooltipInMainWindow)
        return;
    CancelPreviewPicture();
    m_heldId = 0;
    const int id = m_tree->GetMyItemId(item);
    const auto loaded = [this, id](PreviewPictureLoader::RowRead read, const ClipPreviewData& data,
                                   const wxImage& picture) { ShowLoadedPreview(id, read, data, picture); };
    if (m_provider->HasSearchWorker()) {
        // Any clip size: the row is read and its picture decoded on the
        // worker, over a connection of its own; the GUI's connection is
        // never the fallback, since it gives up on another program's lock.
        std::shared_ptr<wxSQLite3::Database> db = PreviewConnection();
        if (!db) {
            m_tab.Host().HidePreview();
            return;
        }
        if (!m_pictureLoader)
            m_pictureLoader = std::make_unique<PreviewPictureLoader>(&m_tab);
        m_pictureLoader->RequestRow(std::move(db), id, PreviewTip::LargestPicture(), loaded);
        return;
    }
    // A history in memory has no second connection: its texts are read
    // here as far as a preview shows them, a picture's clip a slice per
    // turn of the event loop, and the picture decoded on the worker.
    if (!m_pictureLoader)
        m_pictureLoader = std::make_unique<PreviewPictureLoader>(&m_tab);
    m_pictureLoader->RequestRowInSlices(
        [this, store = m_provider.get()]() -> sqlite3* {
            if (m_provider.get() != store || !store->IsOpen())
                return nullptr;
            return store->GetDatabase()->GetDatabaseHandle();
        },
        id, PreviewTip::LargestPicture(), loaded);
}

std::shared_ptr<wxSQLite3::Database> HistoryRowPreview::PreviewConnection()
{
    // A database in memory has no second connection: its rows are read
    // here, as far as a preview shows them.
    if (!m_provider || !m_provider->HasSearchWorker())
        return nullptr;
    const uint64_t serial = m_provider->GetSearchWorkerSerial();
    if (!m_previewDb || m_previewDbSerial != serial || m_previewDbProvider != m_provider.get()) {
        m_previewDb.reset();
        std::unique_ptr<HistoryDatabaseConnection> conn = m_provider->OpenWorkerConnection(true);
        if (!conn)
            return nullptr;
        // A preview that waits long for another program's lock only keeps
        // the window from saying who holds the file.
        try {
            conn->SetBusyTimeout(kPreviewBusyMs);
        } catch (const wxSQLite3::Exception&) {
        }
        m_previewDb = std::move(conn);
        m_previewDbSerial = serial;
        m_previewDbProvider = m_provider.get();
    }
    return m_previewDb;
}

void HistoryRowPreview::ShowLoadedPreview(int id, PreviewPictureLoader::RowRead read, const ClipPreviewData& data,
                                          const wxImage& picture)
{
    // The row may have gone, or the list with it, while the worker read.
    const wxTreeItemId row = m_tree->FindItemById(id);
    if (!m_tab.HostIfAny() || !row.IsOk() || !m_tree->IsShownOnScreen())
        return;
    if (read == PreviewPictureLoader::RowRead::Held) {
        // Shown again once the file is free.
        m_heldId = id;
        m_tab.Host().HidePreview();
        if (m_provider)
            m_provider->NoteLockMet();
        return;
    }
    if (read != PreviewPictureLoader::RowRead::Found) {
        // A picture too large to show, a clip deleted meanwhile: not the
        // preview of the row before.
        m_tab.Host().HidePreview();
        return;
    }
    PreviewPlacement placement;
    placement.picture = picture;
    m_tab.Host().ShowPreview(data, placement);
    if (picture.IsOk() && row != m_tree->GetFocusedItem())
        m_tab.Host().StartHoverPreviewTimer();
}
