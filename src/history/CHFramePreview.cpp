// The preview of a history row: the texts of the row are read at once (only
// as much of the description as a preview shows); a picture is decoded and
// shrunk on a worker, so that no clip size stalls the list.

#include "history/CHFrame.h"

#include "core/LiveOptions.h"
#include "core/MyDataProvider.h"
#include "history/CHTreeCtrl.h"
#include "history/PreviewPictureLoader.h"
#include "history/PreviewTip.h"

void CHFrame::CancelPreviewPicture()
{
    if (m_pictureLoader)
        m_pictureLoader->Cancel();
}

void CHFrame::ShowPreviewOfItem(const wxTreeItemId& item)
{
    if (!HostIfAny() || !m_provider || !item.IsOk() || !GetLiveOptions().ShowTooltipInMainWindow)
        return;
    CancelPreviewPicture();
    const int id = m_tree->GetMyItemId(item);
    ClipPreviewData data;
    if (!m_provider->GetClipPreviewData(id, data)) {
        // A picture too large to show, a clip deleted meanwhile: not the
        // preview of the row before.
        Host().HidePreview();
        return;
    }
    if (!data.hasImage || !data.image) {
        Host().ShowPreview(data, PreviewPlacement());
        return;
    }
    if (!m_pictureLoader)
        m_pictureLoader = std::make_unique<PreviewPictureLoader>(this);
    std::shared_ptr<const MCContentDataBase> clip = std::move(data.image);
    data.image.reset();
    data.hasImage = false;
    m_pictureLoader->Request(std::move(clip), PreviewTip::LargestPicture(), [this, data, id](const wxImage& picture) {
        // The row may have gone, or the list with it, while the worker ran.
        const wxTreeItemId row = m_tree->FindItemById(id);
        if (!HostIfAny() || !row.IsOk() || !m_tree->IsShownOnScreen())
            return;
        PreviewPlacement placement;
        placement.picture = picture;
        Host().ShowPreview(data, placement);
        // A hovered row's preview ends when the pointer leaves the rows.
        if (row != m_tree->GetFocusedItem())
            Host().StartHoverPreviewTimer();
    });
}
