// The preview of a history row: the row is read and its picture decoded and
// shrunk off the GUI thread, or, for a history in memory, read in bounded
// slices, so that no clip size stalls the list.

#include "history/CHFrame.h"

#include "core/LiveOptions.h"
#include "core/MyDataProvider.h"
#include "history/CHTreeCtrl.h"
#include "history/PreviewPictureLoader.h"
#include "kit/PreviewTip.h"
#include "db/SQLite.h"

void CHFrame::CancelPreviewPicture()
{
    if (m_pictureLoader)
        m_pictureLoader->Cancel();
}

bool CHFrame::IsPreviewLoading() const
{
    return m_pictureLoader && m_pictureLoader->IsBusy();
}

void CHFrame::ShowPreviewOfItem(const wxTreeItemId& item)
{
    if (!HostIfAny() || !m_provider || !item.IsOk() || !Host().Live().ShowTooltipInMainWindow)
        return;
    CancelPreviewPicture();
    const int id = m_tree->GetMyItemId(item);
    if (std::shared_ptr<wxSQLite3::Database> db = PreviewConnection()) {
        // Any clip size: the row is read and its picture decoded on the
        // worker, over a connection of its own.
        if (!m_pictureLoader)
            m_pictureLoader = std::make_unique<PreviewPictureLoader>(this);
        m_pictureLoader->RequestRow(std::move(db), id, PreviewTip::LargestPicture(),
                                    [this, id](bool found, const ClipPreviewData& data, const wxImage& picture) {
                                        ShowLoadedPreview(id, found, data, picture);
                                    });
        return;
    }
    // A history in memory has no second connection: its texts are read
    // here as far as a preview shows them, a picture's clip a slice per
    // turn of the event loop, and the picture decoded on the worker.
    if (!m_pictureLoader)
        m_pictureLoader = std::make_unique<PreviewPictureLoader>(this);
    m_pictureLoader->RequestRowInSlices(
        [this, store = m_provider.get()]() -> sqlite3* {
            if (m_provider.get() != store || !store->IsOpen())
                return nullptr;
            return store->GetDatabase()->GetDatabaseHandle();
        },
        id, PreviewTip::LargestPicture(),
        [this, id](bool found, const ClipPreviewData& data, const wxImage& picture) {
            ShowLoadedPreview(id, found, data, picture);
        });
}

std::shared_ptr<wxSQLite3::Database> CHFrame::PreviewConnection()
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
        m_previewDb = std::move(conn);
        m_previewDbSerial = serial;
        m_previewDbProvider = m_provider.get();
    }
    return m_previewDb;
}

void CHFrame::ShowLoadedPreview(int id, bool found, const ClipPreviewData& data, const wxImage& picture)
{
    // The row may have gone, or the list with it, while the worker read.
    const wxTreeItemId row = m_tree->FindItemById(id);
    if (!HostIfAny() || !row.IsOk() || !m_tree->IsShownOnScreen())
        return;
    if (!found) {
        // A picture too large to show, a clip deleted meanwhile: not the
        // preview of the row before.
        Host().HidePreview();
        return;
    }
    PreviewPlacement placement;
    placement.picture = picture;
    Host().ShowPreview(data, placement);
    if (picture.IsOk() && row != m_tree->GetFocusedItem())
        Host().StartHoverPreviewTimer();
}
