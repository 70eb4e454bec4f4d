/*
 * Turns a clip, a database row or a stored clip's bytes into a fitted thumbnail on one worker
 * thread and returns it through the owner's event queue. The public requests first call Cancel,
 * which raises the ticket, and then leave their input and callback in Shared under its mutex
 * before waking Run. Run moves the input out, works with the mutex unlocked and compares the
 * ticket before posting; the posted handler compares it again on the GUI thread. A sliced read
 * copies its bytes on the GUI thread, turn by turn, and joins the same path once they are
 * complete.
 */
#include "history/PreviewPictureLoader.h"

#include "core/clips/ClipBlob.h"
#include "core/history/DataProviderBase.h"
#include "core/clips/ClipFormats.h"
#include "core/history/PreviewLayout.h"
#include "db/SQLite.h"
#include "kit/ClipBitmap.h"

#include <wx/log.h>
#include <wx/timer.h>

#include <vector>

namespace {

// Pixels as plain bytes: a wxImage's reference count is not atomic, so no
// image is shared between the threads.
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> alpha;
};

// An invalid image gives width 0, which Run later takes as "no picture" and FromPixels turns back
// into an invalid image.
Pixels ToPixels(const wxImage& image)
{
    Pixels p;
    if (!image.IsOk())
        return p;
    p.width = image.GetWidth();
    p.height = image.GetHeight();
    // Widened before multiplying, so that the product is not computed in int.
    const size_t n = size_t(p.width) * size_t(p.height);
    p.rgb.assign(image.GetData(), image.GetData() + n * 3);
    if (image.HasAlpha())
        p.alpha.assign(image.GetAlpha(), image.GetAlpha() + n);
    return p;
}

wxImage FromPixels(Pixels& p)
{
    if (p.width < 1 || p.height < 1)
        return wxImage();
    // The pixels need no clearing first, as the copy below overwrites all of them.
    wxImage image(p.width, p.height, false);
    std::copy(p.rgb.begin(), p.rgb.end(), image.GetData());
    if (!p.alpha.empty()) {
        // Without an argument this only allocates the alpha plane; the copy then fills it.
        image.SetAlpha();
        std::copy(p.alpha.begin(), p.alpha.end(), image.GetAlpha());
    }
    return image;
}

} // namespace

// The state both threads use. The worker and each posted handler hold it by shared_ptr, so a
// handler still queued when the loader is gone can lock the mutex and see stop.
struct PreviewPictureLoader::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    // Covers the time when the input has left its slot but the result is not posted yet; without
    // it IsBusy would say false during a decode.
    bool busy = false;
    uint64_t ticket = 0; // of the latest request; results of older ones are dropped
    std::shared_ptr<const MCContentDataBase> clip;
    // A row to read instead of a clip to decode.
    std::shared_ptr<wxSQLite3::Database> db;
    int rowId = 0;
    // Or a stored clip the GUI thread copied, with its decode limits.
    std::unique_ptr<unsigned char[]> stored;
    // Has a meaning only while stored is set.
    size_t storedSize = 0;
    ClipDecodeBound limits{0, 0};
    wxSize bound;
    Done done;       // GUI thread only
    RowDone rowDone; // GUI thread only
};

// A read spread over several turns of the event loop. It exists only while slices are still to
// come.
struct PreviewPictureLoader::SliceRead
{
    explicit SliceRead(int id) : reader(id) {}
    Connection connection;
    PreviewRowReader reader;
    ClipPreviewData data;
    wxSize bound;
    RowDone done;
};

namespace {

class SliceTimer : public wxTimer
{
public:
    explicit SliceTimer(std::function<void()> tick) : m_tick(std::move(tick)) {}
    void Notify() override { m_tick(); }

private:
    std::function<void()> m_tick;
};

} // namespace

PreviewPictureLoader::PreviewPictureLoader(wxEvtHandler* owner)
    : m_owner(owner)
    , m_shared(std::make_shared<Shared>())
{
}

PreviewPictureLoader::~PreviewPictureLoader()
{
    if (m_sliceTimer)
        m_sliceTimer->Stop();
    m_slice.reset();
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        m_shared->stop = true;
        m_shared->clip.reset();
        m_shared->db.reset();
        m_shared->stored.reset();
        m_shared->done = nullptr;
        m_shared->rowDone = nullptr;
    }
    m_shared->wake.notify_all();
    // No request may have started the thread. A started one must be joined, since destroying a
    // joinable std::thread ends the program.
    if (m_worker.joinable())
        m_worker.join();
}

// The input must be in Shared before this call. A wake-up sent before the new thread waits is not
// lost, because the wait tests the slots before it sleeps.
void PreviewPictureLoader::StartWorker()
{
    if (!m_worker.joinable())
        m_worker = std::thread([this] { Run(); });
    m_shared->wake.notify_all();
}

void PreviewPictureLoader::Request(std::shared_ptr<const MCContentDataBase> clip, wxSize bound, Done done)
{
    // Empties the other slots as well, so the worker finds just the one input set below.
    Cancel();
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->clip = std::move(clip);
        m_shared->bound = bound;
        m_shared->done = std::move(done);
    }
    StartWorker();
}

void PreviewPictureLoader::RequestRow(std::shared_ptr<wxSQLite3::Database> db, int id, wxSize bound, RowDone done)
{
    Cancel();
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->db = std::move(db);
        m_shared->rowId = id;
        m_shared->bound = bound;
        // Taken here on the calling thread; the worker uses this copy.
        m_shared->limits = StoredClipDecodeBound();
        m_shared->rowDone = std::move(done);
    }
    StartWorker();
}

void PreviewPictureLoader::RequestRowInSlices(Connection connection, int id, wxSize bound, RowDone done)
{
    Cancel();
    auto slice = std::make_unique<SliceRead>(id);
    const PreviewRowReader::Step step = slice->reader.Begin(connection(), slice->data);
    // Without more to read, the callback runs inside this call, before it returns, and gets no
    // picture.
    if (step != PreviewRowReader::Step::More) {
        done(step == PreviewRowReader::Step::Done ? RowRead::Found : RowRead::Gone, slice->data, wxImage());
        return;
    }
    slice->connection = std::move(connection);
    slice->bound = bound;
    slice->done = std::move(done);
    m_slice = std::move(slice);
    if (!m_sliceTimer)
        m_sliceTimer = std::make_unique<SliceTimer>([this] { OnSlice(); });
    // The first slice at once: a small picture is then done in one turn.
    OnSlice();
}

void PreviewPictureLoader::OnSlice()
{
    if (!m_slice)
        return;
    sqlite3* db = m_slice->connection();
    const PreviewRowReader::Step step =
        db ? m_slice->reader.Next(db, kSliceBytes) : PreviewRowReader::Step::Gone;
    if (step == PreviewRowReader::Step::More) {
        // Back to the event loop between slices: input and painting go on.
        m_sliceTimer->StartOnce(1);
        return;
    }
    // Moved out of the member before a callback runs: a new request made from the callback resets
    // m_slice and would otherwise destroy the slice whose callback is running.
    const std::unique_ptr<SliceRead> slice = std::move(m_slice);
    if (step == PreviewRowReader::Step::Gone) {
        slice->done(RowRead::Gone, slice->data, wxImage());
        return;
    }
    size_t size = 0;
    std::unique_ptr<unsigned char[]> stored = slice->reader.TakeClip(size);
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // From here the worker sees only stored bytes: db stays null, so the result comes through
        // done, and the lambda below turns it back into the row callback with the texts read here.
        ++m_shared->ticket;
        m_shared->stored = std::move(stored);
        m_shared->storedSize = size;
        m_shared->limits = StoredClipDecodeBound();
        m_shared->bound = slice->bound;
        // A picture that does not decode cannot be previewed.
        m_shared->done = [done = slice->done, data = slice->data](const wxImage& picture) {
            done(picture.IsOk() ? RowRead::Found : RowRead::Gone, data, picture);
        };
    }
    StartWorker();
}

// Does not interrupt a decode under way: its result is dropped by the ticket, and IsBusy stays
// true until the worker ends it. For the GUI thread only, since it touches the slice and the
// callbacks.
void PreviewPictureLoader::Cancel()
{
    if (m_sliceTimer)
        m_sliceTimer->Stop();
    m_slice.reset();
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    ++m_shared->ticket;
    m_shared->clip.reset();
    m_shared->db.reset();
    m_shared->stored.reset();
    m_shared->done = nullptr;
    m_shared->rowDone = nullptr;
}

// Can already be false while a posted result still waits in the event queue.
bool PreviewPictureLoader::IsBusy() const
{
    if (m_slice)
        return true;
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->busy || m_shared->clip != nullptr || m_shared->db != nullptr || m_shared->stored != nullptr;
}

wxImage PreviewPictureLoader::DecodeFitted(const MCContentDataBase& clip, wxSize bound)
{
    wxLogNull quiet;
    wxImage image;
    for (const char* name : {kFormatPng, kFormatImagePng}) {
        // A format that is present but does not decode leaves the image invalid, and the next name
        // is tried.
        if (const auto format = clip.GetFormat(GetFormatIdFromName(name))) {
            // A side over the limit is refused from the header, before any pixel.
            const auto header = CheckPngHeader(format->GetBytes(), format->GetSize(), kPicturePixelLimit);
            if (header && IsPreviewableImageSize(int(header->width), int(header->height)))
                image = FittedImageFromPngFormat(*format, kPicturePixelLimit, bound);
        }
        if (image.IsOk())
            break;
    }
    if (!image.IsOk())
        for (uint32_t id : {CF_DIBV5, CF_DIB}) {
            if (const auto format = clip.GetFormat(id))
                image = ImageFromDibFormat(*format);
            if (image.IsOk())
                break;
        }
    // A PNG larger than the bound arrives here already shrunk, which is why its real size was
    // tested from the header above. A DIB has its size tested here for the first time.
    if (!image.IsOk() || !IsPreviewableImageSize(image.GetWidth(), image.GetHeight()))
        return wxImage();
    const PreviewSize fit = FitImageSize(image.GetWidth(), image.GetHeight(), std::max(1, bound.x),
                                         std::max(1, bound.y));
    // A picture that already fits is returned as it is, never enlarged.
    if (fit.width < 1 || fit.height < 1 || (fit.width >= image.GetWidth() && fit.height >= image.GetHeight()))
        return image;
    // A fast pass to twice the size first: the averaging pass alone would
    // visit every pixel of a huge picture many times.
    if (image.GetWidth() > 4 * fit.width && image.GetHeight() > 4 * fit.height)
        image = image.Scale(2 * fit.width, 2 * fit.height, wxIMAGE_QUALITY_NORMAL);
    // With a DIB of 4000 by 3000 and a fit of 400 by 300, both sides exceed four times the fit
    // (1600 and 1200), so the fast pass gives 800 by 600 and this one averages that down. A DIB of
    // 1500 by 1125 gets this pass alone.
    return image.Scale(fit.width, fit.height, wxIMAGE_QUALITY_HIGH);
}

void PreviewPictureLoader::Run()
{
    const std::shared_ptr<Shared> shared = m_shared;
    wxEvtHandler* owner = m_owner;
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stop || shared->clip || shared->db || shared->stored; });
        if (shared->stop)
            return;
        // Read under the same lock as the input, so it belongs to exactly this request.
        const uint64_t ticket = shared->ticket;
        std::shared_ptr<const MCContentDataBase> clip = std::move(shared->clip);
        shared->clip.reset();
        const std::shared_ptr<wxSQLite3::Database> db = std::move(shared->db);
        shared->db.reset();
        std::unique_ptr<unsigned char[]> stored = std::move(shared->stored);
        size_t storedSize = shared->storedSize;
        const ClipDecodeBound limits = shared->limits;
        const int rowId = shared->rowId;
        const wxSize bound = shared->bound;
        shared->busy = true;
        lock.unlock();
        auto data = std::make_shared<ClipPreviewData>();
        bool found = true;
        bool held = false;
        bool picture = false;
        if (db) {
            // The whole clip in one step: one read, one version of the row.
            PreviewRowReader reader(rowId);
            PreviewRowReader::Step step = reader.Begin(db->GetDatabaseHandle(), *data);
            // More means that the clip's bytes are still to be fetched, so this row has a picture
            // to decode.
            picture = step == PreviewRowReader::Step::More;
            if (picture)
                step = reader.Next(db->GetDatabaseHandle(), SIZE_MAX);
            found = step != PreviewRowReader::Step::Gone;
            // Asked right after the failed read, before anything else uses the connection and
            // could change its last error.
            held = !found && LastErrorIsLock(*db);
            if (found)
                stored = reader.TakeClip(storedSize);
        }
        // Row reads and sliced reads meet here: the bytes become a clip, decoded like a requested
        // one. If they do not deserialize, clip stays null and the pixels stay empty.
        if (stored) {
            auto decoded = std::make_shared<MCContentDataBase>();
            if (DeserializeClip(*decoded, stored.get(), storedSize, true, limits.total, limits.perFormat))
                clip = std::move(decoded);
            stored.reset();
        }
        auto pixels = std::make_shared<Pixels>();
        if (found && clip)
            *pixels = ToPixels(DecodeFitted(*clip, bound));
        // A picture that does not decode (too large, damaged) has no preview.
        if (picture && pixels->width == 0)
            found = false;
        // Released before locking, so the GUI thread does not wait for a large clip to be freed.
        clip.reset();
        lock.lock();
        shared->busy = false;
        if (shared->stop)
            return;
        // A newer request may already be in its slot; the wait then returns at once instead of
        // sleeping.
        if (shared->ticket != ticket)
            continue;
        // Only this flag goes to the GUI thread; the connection is not captured.
        const bool isRow = db != nullptr;
        owner->CallAfter([shared, ticket, pixels, data, found, held, isRow] {
            // On the GUI thread, the only thread that touches the callbacks.
            Done done;
            RowDone rowDone;
            {
                // The second check is needed because a request or Cancel can come while the
                // handler is queued.
                std::lock_guard<std::mutex> guard(shared->mutex);
                if (shared->stop || shared->ticket != ticket)
                    return;
                // Taken out under the lock but called after it is released: a callback that starts
                // a new request locks this mutex again, which would deadlock.
                done = std::move(shared->done);
                rowDone = std::move(shared->rowDone);
                shared->done = nullptr;
                shared->rowDone = nullptr;
            }
            if (isRow && rowDone)
                rowDone(found ? RowRead::Found : held ? RowRead::Held : RowRead::Gone, *data, FromPixels(*pixels));
            else if (!isRow && done)
                done(FromPixels(*pixels));
        });
    }
}
