// Deleting clips: chosen ones, the oldest, all unstarred ones, the clean-up
// wizard's own statement, and the batched expiry of old image clips.

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/CleanupFilter.h"

#include <wx/log.h>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Each expiry batch is its own short write transaction, so a search on the
// worker's connection never waits long behind it.
constexpr int kExpiryBatch = 100;

} // namespace

bool MyDataProvider::DeleteClip(const std::vector<int32_t>& ids, DuplicateList* pDuplicateCheck)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(pDuplicateCheck, false, "pDuplicateCheck is invalid");
    wxCHECK_MSG(ids.size(), false, "vector size is null");
    const wxString sql = "DELETE FROM log WHERE id IN (" + IdListTail(ids);
    return ChangeStoredClips(
        "Can't delete clip(s) from database.\n Error (%d): %s", [this, sql] { db->ExecuteUpdate(sql); },
        [this, ids, pDuplicateCheck] {
            for (const int32_t id : ids)
                pDuplicateCheck->OnClipDeleted(id, this);
        });
}

bool MyDataProvider::DeleteNOldRecord(int n)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    const int unstarred = GetCountNotStarredClipInDatabase();
    if (unstarred == 0)
        return true;
    try {
        if (n < unstarred) {
            // Everything older than the (n+1)-th oldest unstarred clip.
            db->ExecuteUpdate(wxString::Format("DELETE FROM log where id < (SELECT Id FROM log where starred = 0 "
                                               "order by id ASC limit %i, 1) AND starred = 0;",
                                               n));
        } else {
            db->ExecuteUpdate("DELETE FROM log WHERE starred = 0;");
        }
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't delete old clips from database.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

bool MyDataProvider::EmptyLog()
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    try {
        db->ExecuteUpdate("DELETE FROM log WHERE starred = 0;");
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't EmptyLog.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

int MyDataProvider::GetCountNotStarredClipInDatabase()
{
    wxCHECK_MSG(db && db->IsOpen(), 0, "Database should be opened");
    try {
        return db->ExecuteScalar("SELECT COUNT(*) FROM log WHERE starred = 0;");
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("GetCountNotStarredClipInDatabase Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return 0;
    }
}

wxArrayString MyDataProvider::GetListAppnamesAndCountForCleanupWizard()
{
    wxArrayString entries;
    wxCHECK_MSG(db && db->IsOpen(), entries, "Database should be opened");
    try {
        // COUNT(*) and one group for NULL and '': clips without an
        // application name are counted and can be cleaned up too.
        for (const cleanup::AppCount& app : cleanup::ListApplications(*db))
            entries.Add(wxString::Format("%i - ", app.count) + app.name);
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't GetListAppnamesAndCountForCleanupWizard from database .\n Error (%d): %s",
                       PrimaryResultCode(e), e.GetMessage());
    }
    return entries;
}

std::unique_ptr<HistoryDatabaseConnection> MyDataProvider::OpenWorkerConnection(bool readOnly)
{
    if (!db || !db->IsOpen() || !m_searchWorker)
        return nullptr;
    auto conn = std::make_unique<HistoryDatabaseConnection>();
    try {
        m_searchWorker->OpenConnection(*conn, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
        // The check of the key runs here, on the caller's thread, so it
        // waits for no lock: a file held by another program is read (and
        // waited for) by the worker the connection is for.
        conn->SetBusyTimeout(0);
        try {
            conn->ExecuteScalar("SELECT COUNT(*) FROM sqlite_master;");
        } catch (const wxSQLite3::Exception& e) {
            if (!IsLockError(e))
                throw;
        }
        // Short waits: the tab's own connection commits in milliseconds.
        conn->SetBusyTimeout(2000);
    } catch (const wxSQLite3::Exception& e) {
        wxLogError("Can't open a second connection to the database.\nError (%d): %s", PrimaryResultCode(e),
                   e.GetMessage());
        return nullptr;
    }
    return conn;
}

bool MyDataProvider::RunSQLUsingFilter(FilterHelperPtr filter)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(filter && filter->IsSet(), false, "Filter can't be empty");
    try {
        // The clean-up wizard writes the whole statement; its values come in
        // as bound parameters only.
        wxSQLite3::Statement st = db->PrepareStatement(filter->condition);
        filter->Bind(st);
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        rs.Finalize();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't RunSQLUsingFilter.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

std::optional<int> MyDataProvider::CountExpiredImages(int days)
{
    wxCHECK_MSG(db && db->IsOpen(), std::nullopt, "Database should be opened");
    try {
        return CountExpiredImageClips(*db, days, true);
    } catch (const wxSQLite3::Exception& e) {
        wxLogDebug("Could not count expired images. Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return std::nullopt;
    }
}

std::vector<int32_t> MyDataProvider::DeleteExpiredImages(int days)
{
    std::vector<int32_t> deleted;
    wxCHECK_MSG(db && db->IsOpen(), deleted, "Database should be opened");

    // One cut-off for every batch; "id > ?" lets each batch start where the
    // previous one ended instead of scanning from the oldest clip again.
    const FilterHelperPtr filter = MakeExpiredImagesFilter(days, true);
    const wxString sql = "DELETE FROM log WHERE id IN (SELECT id FROM log WHERE " + filter->condition +
                         " AND id > ? ORDER BY id LIMIT ?) RETURNING id;";
    const int afterIdParam = filter->GetParamCount() + 1;
    int32_t lastId = 0;
    try {
        for (;;) {
            std::vector<int32_t> batch;
            batch.reserve(kExpiryBatch);
            wxSQLite3::Transaction transaction(db.get());
            {
                wxSQLite3::Statement st = db->PrepareStatement(sql);
                filter->Bind(st);
                st.Bind(afterIdParam, int(lastId));
                st.Bind(afterIdParam + 1, kExpiryBatch);
                wxSQLite3::ResultSet rs = st.ExecuteQuery();
                while (rs.NextRow())
                    batch.push_back(rs.GetInt(0));
            }
            transaction.Commit();
            deleted.insert(deleted.end(), batch.begin(), batch.end());
            if (batch.size() < size_t(kExpiryBatch))
                break;
            lastId = *std::max_element(batch.begin(), batch.end());
        }
    } catch (const wxSQLite3::Exception& e) {
        // The failed batch rolled back; earlier batches stay deleted and are
        // reported, so the caller knows exactly which clips are gone.
        wxLogError("Could not delete expired images from the database.\nError (%d): %s", PrimaryResultCode(e),
                   e.GetMessage());
    }
    return deleted;
}
