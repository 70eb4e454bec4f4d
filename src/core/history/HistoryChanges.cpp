// Changes to stored clips that keep them in the history: stars, labels,
// titles, the clip editor's result and the exchange of two clips' places.

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/history/MyDataProvider.h"

#include <wx/datetime.h>
#include <wx/log.h>

#include <sqlite3.h>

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
    try {
        const bool moveTag = starred != 0 && !tag.empty();
        wxString sql = wxString::Format("UPDATE log SET starred = %i ", starred);
        if (starred == 0)
            sql += " , tags = ',' ";
        else if (moveTag)
            sql += " , tags = REPLACE(tags, ?, ',') || ? ";
        sql += "WHERE id IN (" + IdListTail(ids);

        wxSQLite3::Statement st = db->PrepareStatement(sql);
        if (moveTag) {
            st.Bind(1, Enclosed(tag));
            st.Bind(2, tag + ",");
        }
        st.ExecuteUpdate();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't set starred flag.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

bool MyDataProvider::RemoveTag(const std::vector<int32_t>& ids, const wxString& tag)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(ids.size(), false, "vector size is null");
    try {
        if (tag.empty()) {
            db->ExecuteUpdate("UPDATE log SET tags = ',' WHERE id IN (" + IdListTail(ids));
        } else {
            wxSQLite3::Statement st =
                db->PrepareStatement("UPDATE log SET tags = REPLACE(tags, ?, ',') WHERE id IN (" + IdListTail(ids));
            st.Bind(1, Enclosed(tag));
            st.ExecuteUpdate();
        }
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't remove tag.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

bool MyDataProvider::RenameOrDeleteTag(const wxString& oldTag, const wxString& newTag)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    try {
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
        // Reports its own failure; the transaction then rolls back.
        if (!WriteOptionsString("tags", tagList))
            return false;
        transaction.Commit();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't RenameOrDeleteTag.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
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
    try {
        wxSQLite3::Statement st = db->PrepareStatement("UPDATE log SET title=? WHERE id=?;");
        st.Bind(1, title);
        st.Bind(2, int(id));
        st.ExecuteUpdate();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't rename the title.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

bool MyDataProvider::UpdateDataForEditClip(std::shared_ptr<MCContentData> clip)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(clip, false, "clip is null");
    try {
        // A clip the row could not hold fails here, before anything changes.
        const std::unique_ptr<ClipBlobOutputStream> blob =
            SerializeCompressedClip(*clip, db->GetLimit(SQLITE_LIMIT_LENGTH));
        if (!blob)
            return false;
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
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't UpdateDataForEditClip.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

bool MyDataProvider::SwapClipsData(int32_t a, int32_t b)
{
    wxCHECK_MSG(db && db->IsOpen(), false, "Database should be opened");
    try {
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
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Error.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}
