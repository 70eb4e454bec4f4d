#pragma once

// Decodes the picture of a preview on a worker thread and shrinks it to the
// largest size a preview can show, so that selecting or hovering a huge
// picture costs the GUI thread only the copy of a bounded thumbnail. Only
// the latest request counts: a newer one, or Cancel, drops an older result.

#include "core/ClipData.h"
#include "core/HistorySinks.h"

#include <wx/event.h>
#include <wx/image.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace wxSQLite3 { class Database; }

class PreviewPictureLoader
{
public:
    // Called on the GUI thread with the thumbnail (invalid: nothing decoded).
    using Done = std::function<void(const wxImage& picture)>;

    // Results reach the GUI thread through `owner`'s event queue.
    explicit PreviewPictureLoader(wxEvtHandler* owner);
    // Waits for a decode that is under way (at most one).
    ~PreviewPictureLoader();
    PreviewPictureLoader(const PreviewPictureLoader&) = delete;
    PreviewPictureLoader& operator=(const PreviewPictureLoader&) = delete;

    // bound: the thumbnail fits in it, aspect kept; never enlarged.
    void Request(std::shared_ptr<const MCContentDataBase> clip, wxSize bound, Done done);

    // The whole preview of a row read on the worker over `db` (a connection
    // only the worker uses from now on), its picture decoded and fitted
    // there too: `found` false when the row cannot be previewed.
    using RowDone = std::function<void(bool found, const ClipPreviewData& data, const wxImage& picture)>;
    void RequestRow(std::shared_ptr<wxSQLite3::Database> db, int id, wxSize bound, RowDone done);
    void Cancel();
    bool IsBusy() const;

    // The picture of a clip fitted into bound (what the worker does), for
    // the worker and for tests.
    static wxImage DecodeFitted(const MCContentDataBase& clip, wxSize bound);

private:
    struct Shared;
    void Run();

    wxEvtHandler* m_owner;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};
