// Moves, copies and stored orders of snippet rows. Each public operation
// runs in one transaction, so it is stored whole or not at all.

#include "core/snippets/SNDataProvider.h"

#include "db/SQLite.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <unordered_map>

namespace {

constexpr int kOwnError = 1;
constexpr int kSourceRowMissing = 2134;

wxSQLite3::Exception OwnError(const wxString& message)
{
    return wxSQLite3::Exception(kOwnError, message);
}

std::vector<int> ReadIds(wxSQLite3::Database& db, const wxString& sql, int folderId)
{
    std::vector<int> ids;
    wxSQLite3::Statement st = db.PrepareStatement(sql);
    st.Bind(1, folderId);
    wxSQLite3::ResultSet rs = st.ExecuteQuery();
    while (rs.NextRow())
        ids.push_back(rs.GetInt(0));
    return ids;
}

} // namespace

SNFolderOrder SNDataProvider::GetChildIds(int folderId)
{
    return {folderId, ReadIds(*db, "SELECT id FROM common WHERE pid = ? ORDER BY pos, id", folderId)};
}

bool SNDataProvider::IsSameOrBelow(int folderId, int ancestorId)
{
    // Walks up the parent links; UNION stops at a loop in a damaged file.
    wxSQLite3::Statement st = db->PrepareStatement(
        "WITH RECURSIVE up(id) AS (SELECT ?1 UNION SELECT c.pid FROM common c JOIN up ON c.id = up.id "
        "WHERE c.pid <> 0) SELECT count(*) FROM up WHERE id = ?2");
    st.Bind(1, folderId);
    st.Bind(2, ancestorId);
    return st.ExecuteScalar() != 0;
}

bool SNDataProvider::WriteFolderPositions(const std::vector<SNFolderOrder>& orders)
{
    bool written = false;
    wxSQLite3::Statement update = db->PrepareStatement("UPDATE common SET pos = ? WHERE id = ? AND pid = ?");
    for (const SNFolderOrder& order : orders) {
        std::unordered_map<int, int> stored;
        {
            wxSQLite3::Statement read = db->PrepareStatement("SELECT id, pos FROM common WHERE pid = ?");
            read.Bind(1, order.folderId);
            wxSQLite3::ResultSet rs = read.ExecuteQuery();
            while (rs.NextRow())
                stored[rs.GetInt(0)] = rs.GetInt(1);
        }
        if (stored.size() != order.ids.size())
            throw OwnError(wxString::Format(_("The contents of snippets folder %i changed."), order.folderId));
        update.Bind(3, order.folderId);
        int k = 0;
        for (int id : order.ids) {
            ++k;
            const auto found = stored.find(id);
            if (found == stored.end())
                throw OwnError(wxString::Format(_("Snippet %i is missing from folder %i."), id, order.folderId));
            if (found->second != k) {
                update.Bind(1, k);
                update.Bind(2, id);
                if (update.ExecuteUpdate() != 1)
                    throw OwnError(wxString::Format(_("Could not update the position of snippet %i."), id));
                written = true;
            }
            stored.erase(found);
        }
    }
    return written;
}

bool SNDataProvider::UpdateFolderPositions(const std::vector<SNFolderOrder>& orders)
{
    wxCHECK_MSG(db && db->IsOpen() && !readOnly, false, "Database should be open and writable");
    if (orders.empty())
        return true;
    try {
        wxSQLite3::Transaction transaction(db.get());
        if (!transaction.IsActive())
            throw OwnError(_("Could not start a database transaction."));
        const bool written = WriteFolderPositions(orders);
        transaction.Commit();
        if (written)
            NeedSaveDatabase();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        wxLogError(_("Could not save the snippet order.\nError (%d): %s"), PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

int SNDataProvider::DuplicateSnippet(int id, int targetFolderId)
{
    // A folder copied into itself or below itself.
    if (targetFolderId != 0 && IsSameOrBelow(targetFolderId, id))
        throw OwnError(wxString::Format(_("Snippet %i cannot be placed inside itself."), id));
    return DuplicateBelow(id, targetFolderId, 1);
}

int SNDataProvider::DuplicateBelow(int id, int targetFolderId, int depth)
{
    if (depth > kMaxFolderDepth)
        throw OwnError(_("Snippet folders are nested too deeply to copy."));
    // The children are read before the copy exists, so a copy placed inside
    // its own source is never found and copied again.
    const std::vector<int> children = ReadIds(*db, "SELECT id FROM common WHERE pid = ? ORDER BY pos, id", id);
    if (db->ExecuteUpdate(wxString::Format("INSERT INTO common (pid, pos, type, name, data, description) SELECT pid, "
                                           "pos, type, name, data, description FROM common WHERE id = %i",
                                           id)) != 1)
        throw OwnError(wxString::Format(_("Could not move snippet %i."), id));
    const int copy = static_cast<int>(db->GetLastRowId());
    db->ExecuteUpdate(wxString::Format("UPDATE common SET pid = %i WHERE id = %i", targetFolderId, copy));
    for (int child : children)
        DuplicateBelow(child, copy, depth + 1);
    return copy;
}

int SNDataProvider::PlaceSnippet(int id, int targetFolderId, int anchorId, bool move, bool beforeAnchor)
{
    if (!db || !db->IsOpen() || readOnly)
        return 0;
    try {
        wxSQLite3::Transaction transaction(db.get());
        if (!transaction.IsActive())
            throw OwnError(_("Could not start a database transaction."));
        wxSQLite3::Statement parent = db->PrepareStatement("SELECT pid FROM common WHERE id = ?");
        parent.Bind(1, id);
        const int currentFolder = parent.ExecuteScalar();
        // A folder placed into itself or below itself would copy without end
        // or, moved, cut its subtree off the tree.
        if (targetFolderId != 0 && IsSameOrBelow(targetFolderId, id))
            throw OwnError(wxString::Format(_("Snippet %i cannot be placed inside itself."), id));

        std::vector<SNFolderOrder> orders{GetChildIds(targetFolderId)};
        std::vector<int>& target = orders.front().ids;
        const bool sameFolder = move && currentFolder == targetFolderId;
        if (sameFolder)
            target.erase(std::remove(target.begin(), target.end(), id), target.end());
        auto place = target.end();
        if (anchorId != 0) {
            const auto anchor = std::find(target.begin(), target.end(), anchorId);
            if (anchor == target.end())
                throw OwnError(
                    wxString::Format(_("Snippet %i is missing from folder %i."), anchorId, targetFolderId));
            place = beforeAnchor ? anchor : anchor + 1;
        }
        const int placed = move ? id : DuplicateSnippet(id, targetFolderId);
        target.insert(place, placed);

        const bool otherFolder = move && !sameFolder;
        if (otherFolder) {
            SNFolderOrder old = GetChildIds(currentFolder);
            old.ids.erase(std::remove(old.ids.begin(), old.ids.end(), id), old.ids.end());
            orders.push_back(std::move(old));
            wxSQLite3::Statement reparent = db->PrepareStatement("UPDATE common SET pid = ? WHERE id = ?");
            reparent.Bind(1, targetFolderId);
            reparent.Bind(2, id);
            if (reparent.ExecuteUpdate() != 1)
                throw OwnError(wxString::Format(_("Could not move snippet %i."), id));
        }
        const bool written = WriteFolderPositions(orders);
        transaction.Commit();
        if (written || !move || otherFolder)
            NeedSaveDatabase();
        return placed;
    } catch (const wxSQLite3::Exception& e) {
        wxLogError(_("Could not move or copy the snippet.\nError (%d): %s"), PrimaryResultCode(e), e.GetMessage());
        return 0;
    }
}

int SNDataProvider::CopySnippetTree(SNDataProvider& source, int sourceId, int pid, int pos)
{
    return CopyTreeBelow(source, sourceId, pid, pos, 1);
}

int SNDataProvider::CopyTreeBelow(SNDataProvider& source, int sourceId, int pid, int pos, int depth)
{
    if (depth > kMaxFolderDepth)
        throw OwnError(_("Snippet folders are nested too deeply to copy."));
    wxSQLite3::Statement insert = db->PrepareStatement(
        "INSERT INTO common (pid, pos, type, name, data, description) VALUES (?, ?, ?, ?, ?, ?);");
    {
        wxSQLite3::ResultSet row = source.db->ExecuteQuery(
            wxString::Format("SELECT type, name, data, description FROM common WHERE id = %i;", sourceId));
        if (!row.NextRow())
            throw wxSQLite3::Exception(kSourceRowMissing, "Result is empty");
        const int type = row.GetInt(0);
        insert.Bind(1, pid);
        insert.Bind(2, pos);
        insert.Bind(3, type);
        insert.Bind(4, row.GetString(1));
        if (type == SNT_CLIP) {
            wxMemoryBuffer blob;
            row.GetBlob(2, blob);
            insert.BindBlob(5, blob.GetData(), static_cast<int>(blob.GetDataLen()));
        } else {
            insert.Bind(5, row.GetString(2));
        }
        insert.Bind(6, row.GetString(3));
    }
    insert.ExecuteUpdate();
    const int copy = static_cast<int>(db->GetLastRowId());
    // Read first: the source may be this very store.
    const std::vector<int> children =
        ReadIds(*source.db, "SELECT id FROM common WHERE pid = ? ORDER BY pos, id", sourceId);
    int k = 0;
    for (int child : children)
        CopyTreeBelow(source, child, copy, ++k, depth + 1);
    return copy;
}

int SNDataProvider::CopySnippetFromOtherDB(SNDataProvider& source, int sourceId)
{
    wxCHECK_MSG(IsOpen(), 0, "Database should be opened");
    wxCHECK_MSG(!readOnly, 0, "Database should be writable");
    wxCHECK_MSG(source.db && source.db->IsOpen(), 0, "Database should be opened");
    try {
        wxSQLite3::Transaction transaction(db.get());
        const int n = ExecuteScalarHelper(wxString::Format("SELECT count(id) FROM common WHERE pid = %i;", 0),
                                          "Can't GetCountChildForId");
        const int copy = CopySnippetTree(source, sourceId, 0, n + 1);
        if (transaction.IsActive())
            transaction.Commit();
        NeedSaveDatabase();
        return copy;
    } catch (const wxSQLite3::Exception& e) {
        wxFAIL_MSG(wxString::Format("Can't copy snippet to other database.\n Error (%d): %s", PrimaryResultCode(e),
                                    e.GetMessage()));
        return 0;
    }
}
