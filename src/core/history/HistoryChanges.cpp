// Changes to stored clips that keep them in the history: stars, labels,
// titles, the clip editor's result and the exchange of two clips' places;
// and how such a change waits for the history's own search.

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/LockWaiter.h"
#include "core/history/MyDataProvider.h"

#include <wx/datetime.h>
#include <wx/log.h>

#include <sqlite3.h>

#include <utility>

namespace {

// The code the store reports a missing row with.
constexpr int kResultEmpty = 100;

// Labels are stored between commas, so a label is found and replaced with
// its commas: ",Work," never matches inside ",Homework,".
wxString Enclosed(const wxString& label)
{
    return "," + label + ",";
}

// Everything of a clip but its id, as the swap moves it.
struct StoredClip
{
    wxDateTime created;
    wxString title;
    int type = 0;
    wxString description;
    wxMemoryBuffer data;
    int64_t datasize = 0;
    wxString appname;
    wxString apptitle;
    int starred = 0;
    wxString tags;
    wxString url;
    int32_t id = 0;
};

StoredClip ReadStoredClip(wxSQLite3::ResultSet& rs)
{
    StoredClip clip;
    clip.created = rs.GetDateTime(0);
    clip.title = rs.GetString(1);
    clip.type = rs.GetInt(2);
    clip.description = rs.GetString(3);
    rs.GetBlob(4, clip.data);
    clip.datasize = rs.GetInt64(5);
    clip.appname = rs.GetString(6);
    clip.apptitle = rs.GetString(7);
    clip.starred = rs.GetInt(8);
    clip.tags = rs.GetString(9);
    clip.url = rs.GetString(10);
    clip.id = rs.GetInt(11);
    return clip;
}

void BindStoredClip(wxSQLite3::Statement& st, const StoredClip& clip, int32_t targetId)
{
    st.BindDateTime(1, clip.created);
    st.Bind(2, clip.title);
    st.Bind(3, clip.type);
    st.Bind(4, clip.description);
    st.Bind(5, clip.data);
    st.BindInt64(6, clip.datasize);
    st.Bind(7, clip.appname);
    st.Bind(8, clip.apptitle);
    st.Bind(9, clip.starred);
    st.Bind(10, clip.tags);
    st.Bind(11, clip.url);
    st.Bind(12, int(targetId));
}

} // namespace

wxString MyDataProvider::IdListTail(const std::vector<int32_t>& ids)
{
    wxString text;
    for (const int32_t id : ids)
        text += wxString::Format(" %i,", int(id));
    if (!text.empty())
        text.RemoveLast();
    return text + ");";
}

bool MyDataProvider::SetStarredFlag(const std::vector<int32_t>& ids, int starred, const wxString& tag)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(ids.size(), false, "vector size is null");
    const bool moveTag = starred != 0 && !tag.empty();
    wxString sql = wxString::Format("UPDATE log SET starred = %i ", starred);
    if (starred == 0)
        sql += " , tags = ',' ";
    else if (moveTag)
        sql += " , tags = REPLACE(tags, ?, ',') || ? ";
    sql += "WHERE id IN (" + IdListTail(ids);
    return ChangeStoredClips("Can't set starred flag.\n Error (%d): %s", [this, sql, moveTag, tag] {
        wxSQLite3::Statement st = db->PrepareStatement(sql);
        if (moveTag) {
            st.Bind(1, Enclosed(tag));
            st.Bind(2, tag + ",");
        }
        st.ExecuteUpdate();
    });
}

bool MyDataProvider::RemoveTag(const std::vector<int32_t>& ids, const wxString& tag)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(ids.size(), false, "vector size is null");
    const wxString tail = IdListTail(ids);
    return ChangeStoredClips("Can't remove tag.\n Error (%d): %s", [this, tail, tag] {
        if (tag.empty()) {
            db->ExecuteUpdate("UPDATE log SET tags = ',' WHERE id IN (" + tail);
        } else {
            wxSQLite3::Statement st = db->PrepareStatement("UPDATE log SET tags = REPLACE(tags, ?, ',') WHERE id IN (" + tail);
            st.Bind(1, Enclosed(tag));
            st.ExecuteUpdate();
        }
    });
}

bool MyDataProvider::RenameOrDeleteTag(const wxString& oldTag, const wxString& newTag)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    return ChangeStoredClips("Can't RenameOrDeleteTag.\n Error (%d): %s", [this, oldTag, newTag] {
        // The clips' labels and the offered list change together: a failure
        // of either leaves both as they were.
        wxSQLite3::Transaction transaction(db.get());
        wxString tagList = ",";
        if (oldTag.empty()) {
            db->ExecuteUpdate("UPDATE log SET tags = ',' WHERE starred = 1;");
        } else {
            const wxString search = Enclosed(oldTag);
            const wxString replacement = newTag.empty() ? wxString(",") : Enclosed(newTag);
            wxSQLite3::Statement update = db->PrepareStatement("UPDATE log SET tags = REPLACE(tags, ?, ?) WHERE starred = 1;");
            update.Bind(1, search);
            update.Bind(2, replacement);
            update.ExecuteUpdate();

            // Read here rather than through ReadOptionsString, which answers a
            // failed read with an empty text that would then be written back.
            wxSQLite3::Statement read = db->PrepareStatement("SELECT value FROM options WHERE key = 'tags';");
            wxSQLite3::ResultSet rs = read.ExecuteQuery();
            tagList = rs.NextRow() ? rs.GetString(0) : wxString();
            rs.Finalize();
            tagList.Replace(search, replacement);
        }
        wxSQLite3::Statement store = db->PrepareStatement("INSERT OR REPLACE INTO options VALUES('tags', ?);");
        store.Bind(1, tagList);
        store.ExecuteUpdate();
        transaction.Commit();
    });
}

wxString MyDataProvider::GetClipTags(const std::vector<int32_t>& ids)
{
    wxCHECK_MSG(db && db->IsOpen(), wxString(), "Database should be opened");
    wxString tags;
    if (ids.empty())
        return tags;
    try {
        wxSQLite3::ResultSet rs = db->ExecuteQuery("SELECT tags FROM log WHERE id IN (" + IdListTail(ids));
        while (rs.NextRow())
            tags += rs.GetString(0);
        return tags;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't GetClipTags.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return wxString();
    }
}

wxString MyDataProvider::GetClipTags(int32_t id)
{
    wxCHECK_MSG(db && db->IsOpen(), wxString(), "Database should be opened");
    try {
        wxSQLite3::ResultSet rs = db->ExecuteQuery(wxString::Format("SELECT tags FROM log WHERE id = %i;", int(id)));
        return rs.NextRow() ? rs.GetString(0) : wxString();
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't GetClipTags.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return wxString();
    }
}

bool MyDataProvider::SetClipTitle(int32_t id, const wxString& title)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    return ChangeStoredClips("Can't rename the title.\n Error (%d): %s", [this, id, title] {
        wxSQLite3::Statement st = db->PrepareStatement("UPDATE log SET title=? WHERE id=?;");
        st.Bind(1, title);
        st.Bind(2, int(id));
        st.ExecuteUpdate();
    });
}

bool MyDataProvider::UpdateDataForEditClip(std::shared_ptr<MCContentData> clip)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(clip, false, "clip is null");
    // A clip the row could not hold fails here, before anything changes.
    std::shared_ptr<const ClipBlobOutputStream> blob =
        SerializeCompressedClip(*clip, db->GetLimit(SQLITE_LIMIT_LENGTH));
    if (!blob)
        return false;
    return ChangeStoredClips("Can't UpdateDataForEditClip.\n Error (%d): %s", [this, clip, blob] {
        const int length = int(blob->GetBytesLength());
        wxSQLite3::Statement st = db->PrepareStatement(
            "UPDATE log SET title = ?, description = ?, data = ?, datasize = ?, type = ? WHERE id=?;");
        st.Bind(1, clip->title);
        st.Bind(2, clip->description);
        st.BindBlob(3, blob->GetBytes(), length);
        st.Bind(4, length);
        st.Bind(5, int(clip->type));
        st.Bind(6, int(clip->id));
        st.ExecuteUpdate();
    });
}

bool MyDataProvider::SwapClipsData(int32_t a, int32_t b)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    return ChangeStoredClips("Error.\n Error (%d): %s", [this, a, b] {
        // Both rows are read in full before either is written, and both
        // writes share one transaction: a failure changes neither clip.
        wxSQLite3::Transaction transaction(db.get());
        std::vector<StoredClip> clips;
        {
            wxSQLite3::ResultSet rs = db->ExecuteQuery(wxString::Format(
                "SELECT created, title, type, description, data, datasize, appname, apptitle, starred, tags, url, id "
                "FROM log WHERE id IN (%i, %i);",
                int(a), int(b)));
            while (rs.NextRow())
                clips.push_back(ReadStoredClip(rs));
        }
        // One id missing, or a equal to b: there is nothing to exchange.
        if (clips.size() != 2)
            throw wxSQLite3::Exception(kResultEmpty, "Result is empty");

        wxSQLite3::Statement st = db->PrepareStatement(
            "UPDATE log SET created=?, title=?, type=?, description=?, data=?, datasize=?, appname=?, apptitle=?, "
            "starred=?, tags=?, url=? WHERE id=?;");
        for (const StoredClip& clip : clips) {
            BindStoredClip(st, clip, clip.id == a ? b : a);
            st.ExecuteUpdate();
        }
        transaction.Commit();
    });
}

// ---- Changes kept while the search reads, or while the file is held --------

bool MyDataProvider::FileHeldElsewhere() const
{
    return m_searchWorker && history::HeldByAnotherProgram(m_searchWorker->FileName());
}

bool MyDataProvider::ChangeStoredClips(const wxString& failure, std::function<void()> statements,
                                       std::function<void()> after)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    if (m_inChange) {
        // Part of the change around it, which answers for it.
        wxASSERT_MSG(!after, "a change inside another has nothing to run after it");
        statements();
        return true;
    }
    HeldChange change{failure, std::move(statements), std::move(after)};
    // Inside a caller's transaction the change belongs to it: made now, or
    // failed, as the caller's commit is.
    const bool mayKeep = sqlite3_get_autocommit(db->GetDatabaseHandle()) != 0;
    if (mayKeep) {
        // Behind a kept change, so that changes are made in the order they
        // came.
        if (!m_heldChanges.empty()) {
            KeepChange(std::move(change), false);
            if (m_waitForFile)
                TellChangesWait();
            return true;
        }
        // Nothing is tried that would only wait for another program.
        if (FileHeldElsewhere()) {
            m_waitForFile = true;
            KeepChange(std::move(change), false);
            WaitForFile();
            return true;
        }
        // While this program's own work holds the file, so that the window
        // waits for no lock.
        if (OwnWorkHoldsFile()) {
            KeepChange(std::move(change), false);
            return true;
        }
    }
    switch (TryChange(change, mayKeep)) {
    case ChangeOutcome::Made:
        if (change.after)
            change.after();
        return true;
    case ChangeOutcome::HeldBack:
        KeepChange(std::move(change), false);
        return true;
    case ChangeOutcome::Waits:
        m_waitForFile = true;
        KeepChange(std::move(change), false);
        WaitForFile();
        return true;
    case ChangeOutcome::Failed:
        break;
    }
    return false;
}

MyDataProvider::ChangeOutcome MyDataProvider::TryChange(const HeldChange& change, bool mayKeep, bool* metLock)
{
    const uint64_t searches = m_searchWorker ? m_searchWorker->GetSearchCount() : 0;
    struct InChange
    {
        explicit InChange(bool& flag) : flag(flag) { flag = true; }
        ~InChange() { flag = false; }
        bool& flag;
    };
    try {
        const InChange inChange(m_inChange);
        change.statements();
        return ChangeOutcome::Made;
    } catch (const wxSQLite3::Exception& e) {
        // The statements changed nothing. A search under way, one that got
        // under way meanwhile or a job of this program's may be what held
        // the file; any other lock is waited for as another program's (one
        // of this program's writers lets go before the wait looks again).
        if (mayKeep && IsLockError(e)) {
            const bool own = m_searchWorker && !FileHeldElsewhere() &&
                             (OwnWorkHoldsFile() || m_searchWorker->GetSearchCount() != searches);
            return own ? ChangeOutcome::HeldBack : ChangeOutcome::Waits;
        }
        if (metLock)
            *metLock = IsLockError(e);
        if (!NoteLockError(e))
            wxLogError("%s", wxString::Format(change.failure, PrimaryResultCode(e), e.GetMessage()));
        return ChangeOutcome::Failed;
    }
}

void MyDataProvider::KeepChange(HeldChange change, bool first)
{
    if (first)
        m_heldChanges.push_front(std::move(change));
    else
        m_heldChanges.push_back(std::move(change));
    // Says at once when no search reads. Not while the changes wait for
    // another program: the searches go on meanwhile.
    if (!m_waitForFile && !m_searchHold && m_searchWorker)
        m_searchHold = m_searchWorker->HoldSearches();
}

void MyDataProvider::WaitForFile()
{
    m_waitForFile = true;
    EndSearchHold();
    TellChangesWait();
}

void MyDataProvider::TellChangesWait()
{
    if (m_changesWait)
        m_changesWait();
}

void MyDataProvider::RunHeldChanges()
{
    if (!db || !db->IsOpen())
        return;
    bool failed = false;
    // Kept for the search, so shown by the window, and now waiting for
    // another program: the window shows the file again.
    bool shownNowWaits = false;
    while (!m_heldChanges.empty()) {
        // Still held elsewhere: the window's waiter says when it is free.
        if (m_waitForFile && FileHeldElsewhere())
            break;
        // A search that got under way just before the hold, or a job: their
        // end says so again.
        if (OwnWorkHoldsFile()) {
            if (!m_searchHold && m_searchWorker)
                m_searchHold = m_searchWorker->HoldSearches();
            break;
        }
        HeldChange change = std::move(m_heldChanges.front());
        m_heldChanges.pop_front();
        const ChangeOutcome outcome = TryChange(change, true);
        if (outcome == ChangeOutcome::HeldBack) {
            m_heldChanges.push_front(std::move(change));
            if (!m_searchHold && m_searchWorker)
                m_searchHold = m_searchWorker->HoldSearches();
            break;
        }
        if (outcome == ChangeOutcome::Waits) {
            shownNowWaits = shownNowWaits || !m_waitForFile;
            m_waitForFile = true;
            m_heldChanges.push_front(std::move(change));
            WaitForFile();
            break;
        }
        if (outcome == ChangeOutcome::Made && change.after)
            change.after();
        failed = failed || outcome == ChangeOutcome::Failed;
    }
    if (m_heldChanges.empty()) {
        EndSearchHold();
        // Those that waited are in the file now: the window shows them.
        if (std::exchange(m_waitForFile, false))
            TellChangesWait();
    }
    if ((failed || shownNowWaits) && m_heldChangeFailed)
        m_heldChangeFailed();
}

std::size_t MyDataProvider::MakeHeldChangesNow(bool afterwards)
{
    EndSearchHold();
    m_waitForFile = false;
    const std::size_t kept = m_heldChanges.size();
    if (!db || !db->IsOpen()) {
        m_heldChanges.clear();
        return kept;
    }
    std::size_t notMade = 0;
    while (!m_heldChanges.empty()) {
        HeldChange change = std::move(m_heldChanges.front());
        m_heldChanges.pop_front();
        bool metLock = false;
        const ChangeOutcome outcome = TryChange(change, false, &metLock);
        if (outcome == ChangeOutcome::Made && afterwards && change.after)
            change.after();
        if (metLock)
            ++notMade;
    }
    return notMade;
}

void MyDataProvider::EndSearchHold()
{
    m_searchHold.reset();
}

bool MyDataProvider::OwnWorkHoldsFile()
{
    return m_searchWorker &&
           (m_searchWorker->IsSearching() || m_searchWorker->HoldCount() > (m_searchHold ? 1 : 0));
}
