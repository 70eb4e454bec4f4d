#pragma once

// Decodes the picture of a preview on a worker thread and shrinks it to the
// largest size a preview can show, so that selecting or hovering a huge
// picture costs the GUI thread only the copy of a bounded thumbnail. Only
// the latest request counts: a newer one, or Cancel, drops an older result.

#include "core/clips/ClipData.h"
#include "core/history/HistorySinks.h"
#include "core/history/PreviewRowReader.h"

#include <wx/event.h>
#include <wx/image.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace wxSQLite3 { class Database; }
class wxTimer;
struct sqlite3;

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
    // there too. Gone: the row cannot be previewed; Held: another program
    // held the file until the connection gave up.
    enum class RowRead { Found, Gone, Held };
    using RowDone = std::function<void(RowRead read, const ClipPreviewData& data, const wxImage& picture)>;
    void RequestRow(std::shared_ptr<wxSQLite3::Database> db, int id, wxSize bound, RowDone done);
    // The same over the GUI's own connection (a history in memory has no
    // other): the texts are read at once, a picture's stored clip copied a
    // slice per turn of the event loop, then decoded on the worker. Each
    // slice asks `connection` again; null (the store closed or swapped)
    // ends the read as not found.
    using Connection = std::function<sqlite3*()>;
    void RequestRowInSlices(Connection connection, int id, wxSize bound, RowDone done);
    // The most the GUI thread copies in one slice.
    static constexpr size_t kSliceBytes = 4u << 20;
    void Cancel();
    bool IsBusy() const;

    // The picture of a clip fitted into bound (what the worker does), for
    // the worker and for tests.
    static wxImage DecodeFitted(const MCContentDataBase& clip, wxSize bound);

private:
    struct Shared;
    struct SliceRead;
    void Run();
    void StartWorker();
    void OnSlice();

    wxEvtHandler* m_owner;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    std::unique_ptr<SliceRead> m_slice; // GUI thread only
    std::unique_ptr<wxTimer> m_sliceTimer;
};
