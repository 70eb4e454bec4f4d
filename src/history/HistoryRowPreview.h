#pragma once

// The preview of a history row, a part of the history tab: the row is read
// and its picture decoded and shrunk off the GUI thread, or, for a history
// in memory, read in bounded slices, so that no clip size stalls the list.

#include "history/PreviewPictureLoader.h"

#include <wx/treebase.h>

#include <cstdint>
#include <memory>

class CHTreeCtrl;
class MyDataProvider;
class MyTabFrameBase;
class wxImage;
struct ClipPreviewData;
namespace wxSQLite3 { class Database; }

class HistoryRowPreview
{
public:
    // The tab's store is read when a preview starts: it changes with every
    // load of the history.
    HistoryRowPreview(MyTabFrameBase& tab, CHTreeCtrl& list, const std::unique_ptr<MyDataProvider>& provider);
    ~HistoryRowPreview();

    // Texts at once, a picture once a worker has decoded it; hidden when
    // the row cannot be loaded.
    void ShowPreviewOfItem(const wxTreeItemId& item);
    // Drops a picture still being decoded for a preview.
    void CancelPreviewPicture();
    // A row's preview is still being read or decoded.
    bool IsPreviewLoading() const;
    // The clip whose preview could not be read while another program held
    // the history (0: none); cleared by the next preview.
    int HeldClipId() const { return m_heldId; }

private:
    // The worker's own connection for previews; null for a database in
    // memory. Replaced when the store is (its search worker's serial moves).
    std::shared_ptr<wxSQLite3::Database> PreviewConnection();
    void ShowLoadedPreview(int id, PreviewPictureLoader::RowRead read, const ClipPreviewData& data,
                           const wxImage& picture);

    MyTabFrameBase& m_tab;
    CHTreeCtrl* m_tree;
    const std::unique_ptr<MyDataProvider>& m_provider;
    std::unique_ptr<PreviewPictureLoader> m_pictureLoader;
    std::shared_ptr<wxSQLite3::Database> m_previewDb;
    uint64_t m_previewDbSerial = 0;
    const void* m_previewDbProvider = nullptr;
    int m_heldId = 0;
};
