// Moves, copies and stored orders of snippet rows. Each public operation
// runs in one transaction, so it is stored whole or not at all.

#include "core/snippets/SNDataProvider.h"

#include "db/SQLite.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <unordered_map>

namespace {

// The value equals SQLite's generic SQLITE_ERROR, so a rule broken in this code reaches the same
// catch blocks, with a code and a message, as a failure of the database itself.
constexpr int kOwnError = 1;
constexpr int kSourceRowMissing = 2134;

wxSQLite3::Exception OwnError(const wxString& message)
{
    return wxSQLite3::Exception(kOwnError, message);
}

// The query must take the folder id as its one parameter and give the row id in its first column.
// The ids are drained into a vector, so the caller can insert or update rows while it walks the
// list.
std::vector<int64_t> ReadIds(wxSQLite3::Database& db, const wxString& sql, int64_t folderId)
{
    std::vector<int64_t> ids;
    wxSQLite3::Statement st = db.PrepareStatement(sql);
    st.BindInt64(1, folderId);
    wxSQLite3::ResultSet rs = st.ExecuteQuery();
    while (rs.NextRow())
        ids.push_back(rs.GetInt64(0));
    return ids;
}

} // namespace

// Equal positions are settled by id, so the order is the same on each call even where `pos` holds
// duplicates. Folder 0 is the top level.
SNFolderOrder SNDataProvider::GetChildIds(int64_t folderId)
{
    return {folderId, ReadIds(*db, "SELECT id FROM common WHERE pid = ? ORDER BY pos, id", folderId)};
}

// The start belongs to its own chain, so a folder counts as below itself. With 7 inside 5 inside
// 2, the chain of 7 is 7, 5, 2, and asking for ancestor 2 counts one row. The walk leaves out
// parent 0, which is why callers treat the top level separately.
bool SNDataProvider::IsSameOrBelow(int64_t folderId, int64_t ancestorId)
{
    // Walks up the parent links; UNION stops at a loop in a damaged file.
    wxSQLite3::Statement st = db->PrepareStatement(
        "WITH RECURSIVE up(id) AS (SELECT ?1 UNION SELECT c.pid FROM common c JOIN up ON c.id = up.id "
        "WHERE c.pid <> 0) SELECT count(*) FROM up WHERE id = ?2");
    st.BindInt64(1, folderId);
    st.BindInt64(2, ancestorId);
    return st.ExecuteScalar() != 0;
}

// Numbers the children of each given folder 1 to n in list order and returns whether a row
// changed. A list must name exactly the children the table holds at this moment, so parents have
// to be changed before this call. It can throw after some rows are written, so the caller must
// hold the transaction that undoes them.
bool SNDataProvider::WriteFolderPositions(const std::vector<SNFolderOrder>& orders)
{
    bool written = false;
    wxSQLite3::Statement update = db->PrepareStatement("UPDATE common SET pos = ? WHERE id = ? AND pid = ?");
    for (const SNFolderOrder& order : orders) {
        std::unordered_map<int64_t, int64_t> stored;
        {
            wxSQLite3::Statement read = db->PrepareStatement("SELECT id, pos FROM common WHERE pid = ?");
            read.BindInt64(1, order.folderId);
            wxSQLite3::ResultSet rs = read.ExecuteQuery();
            while (rs.NextRow())
                stored[rs.GetInt64(0)] = rs.GetInt64(1);
        }
        // Equal counts, together with the erase at the end of the loop, prove that both sides hold
        // the same ids. For stored 3 and 4 and a list of 3, 3 the counts agree, but the second 3
        // is no longer found and throws, so 4 can't be left without a new position.
        if (stored.size() != order.ids.size())
            throw OwnError(wxString::Format(_("The contents of snippets folder %lld changed."), static_cast<long long>(order.folderId)));
        // Bound once per folder: a SQLite statement keeps its bindings when it is reset, so the
        // loop renews just the position and the id.
        update.BindInt64(3, order.folderId);
        int64_t k = 0;
        for (int64_t id : order.ids) {
            ++k;
            const auto found = stored.find(id);
            if (found == stored.end())
                throw OwnError(wxString::Format(_("Snippet %lld is missing from folder %lld."), static_cast<long long>(id),
                                                static_cast<long long>(order.folderId)));
            // Rows already in place are skipped. If 3, 4, 5 stand at 1, 2, 3 and the new order is
            // 3, 5, 4, then 3 stays untouched, 5 gets 2 and 4 gets 3.
            if (found->second != k) {
                update.BindInt64(1, k);
                update.BindInt64(2, id);
                if (update.ExecuteUpdate() != 1)
                    throw OwnError(wxString::Format(_("Could not update the position of snippet %lld."), static_cast<long long>(id)));
                written = true;
            }
            stored.erase(found);
        }
    }
    return written;
}

// True means the order is now stored, not that something changed: an empty list, or one that
// matches the table, succeeds too. Failures are reported here and come back as false.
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
        Report(wxString::Format(_("Could not save the snippet order.\nError (%d): %s"), PrimaryResultCode(e),
                                e.GetMessage()));
        return false;
    }
}

// Throws instead of reporting and opens no transaction; PlaceSnippet supplies both. The copy still
// has its source's position when this returns, so the target folder must be renumbered afterwards.
int64_t SNDataProvider::DuplicateSnippet(int64_t id, int64_t targetFolderId)
{
    // A folder copied into itself or below itself.
    if (targetFolderId != 0 && IsSameOrBelow(targetFolderId, id))
        throw OwnError(wxString::Format(_("Snippet %lld cannot be placed inside itself."), static_cast<long long>(id)));
    return DuplicateBelow(id, targetFolderId, 1);
}

// Copies one row, then calls itself for the children with the new row as their parent. The
// children keep their `pos` values, so their order survives without renumbering.
int64_t SNDataProvider::DuplicateBelow(int64_t id, int64_t targetFolderId, int depth)
{
    // The top item has depth 1, so kMaxFolderDepth levels can be copied and the next one throws.
    // This also ends the recursion if parent links form a loop.
    if (depth > kMaxFolderDepth)
        throw OwnError(_("Snippet folders are nested too deeply to copy."));
    // The children are read before the copy exists, so a copy placed inside
    // its own source is never found and copied again.
    const std::vector<int64_t> children = ReadIds(*db, "SELECT id FROM common WHERE pid = ? ORDER BY pos, id", id);
    // A missing id makes the SELECT empty and inserts nothing, which the count of 1 catches.
    if (db->ExecuteUpdate(wxString::Format("INSERT INTO common (pid, pos, type, name, data, description) SELECT pid, "
                                           "pos, type, name, data, description FROM common WHERE id = %lld",
                                           static_cast<long long>(id))) != 1)
        throw OwnError(wxString::Format(_("Could not move snippet %lld."), static_cast<long long>(id)));
    // Must be read before the recursion, whose own inserts replace the last row id.
    const int64_t copy = db->GetLastRowId();
    db->ExecuteUpdate(wxString::Format("UPDATE common SET pid = %lld WHERE id = %lld",
                                       static_cast<long long>(targetFolderId), static_cast<long long>(copy)));
    for (int64_t child : children)
        DuplicateBelow(child, copy, depth + 1);
    return copy;
}

// Returns the id of the placed row, which is `id` itself for a move and the new row for a copy, or
// 0 on failure. An anchor of 0 means the end of the folder. The new order is built in memory
// first, then the rows are changed to match it, and WriteFolderPositions checks one against the
// other.
int64_t SNDataProvider::PlaceSnippet(int64_t id, int64_t targetFolderId, int64_t anchorId, bool move, bool beforeAnchor)
{
    if (!db || !db->IsOpen() || readOnly)
        return 0;
    try {
        wxSQLite3::Transaction transaction(db.get());
        if (!transaction.IsActive())
            throw OwnError(_("Could not start a database transaction."));
        wxSQLite3::Statement parent = db->PrepareStatement("SELECT pid FROM common WHERE id = ?");
        parent.BindInt64(1, id);
        int64_t currentFolder = 0;
        {
            wxSQLite3::ResultSet row = parent.ExecuteQuery();
            if (!row.NextRow())
                throw OwnError(wxString::Format(_("Snippet %lld does not exist."), static_cast<long long>(id)));
            currentFolder = row.GetInt64(0);
        }
        // A folder placed into itself or below itself would copy without end
        // or, moved, cut its subtree off the tree.
        if (targetFolderId != 0 && IsSameOrBelow(targetFolderId, id))
            throw OwnError(wxString::Format(_("Snippet %lld cannot be placed inside itself."), static_cast<long long>(id)));

        std::vector<SNFolderOrder> orders{GetChildIds(targetFolderId)};
        // Refers into `orders`, so it must not be used after the push_back further down, which may
        // reallocate.
        std::vector<int64_t>& target = orders.front().ids;
        const bool sameFolder = move && currentFolder == targetFolderId;
        // Taken out before the anchor is looked up, so the id isn't listed twice. Moving 3 behind
        // 5 in 3, 4, 5 gives first 4, 5 and then 4, 5, 3. A copy leaves its source in the list.
        if (sameFolder)
            target.erase(std::remove(target.begin(), target.end(), id), target.end());
        auto place = target.end();
        if (anchorId != 0) {
            const auto anchor = std::find(target.begin(), target.end(), anchorId);
            if (anchor == target.end())
                throw OwnError(
                    wxString::Format(_("Snippet %lld is missing from folder %lld."), static_cast<long long>(anchorId),
                                     static_cast<long long>(targetFolderId)));
            place = beforeAnchor ? anchor : anchor + 1;
        }
        const int64_t placed = move ? id : DuplicateSnippet(id, targetFolderId);
        target.insert(place, placed);

        const bool otherFolder = move && !sameFolder;
        if (otherFolder) {
            // Read while the row still has its old parent, hence the erase. Renumbering this
            // folder closes the gap: if 8 leaves 7, 8, 9, then 9 moves from position 3 to 2.
            SNFolderOrder old = GetChildIds(currentFolder);
            old.ids.erase(std::remove(old.ids.begin(), old.ids.end(), id), old.ids.end());
            orders.push_back(std::move(old));
            wxSQLite3::Statement reparent = db->PrepareStatement("UPDATE common SET pid = ? WHERE id = ?");
            reparent.BindInt64(1, targetFolderId);
            reparent.BindInt64(2, id);
            if (reparent.ExecuteUpdate() != 1)
                throw OwnError(wxString::Format(_("Could not move snippet %lld."), static_cast<long long>(id)));
        }
        const bool written = WriteFolderPositions(orders);
        transaction.Commit();
        // `written` tells of positions alone. An item at position 3 that goes to the end of a
        // folder with two items keeps its number, yet its parent has changed.
        if (written || !move || otherFolder)
            NeedSaveDatabase();
        return placed;
    } catch (const wxSQLite3::Exception& e) {
        Report(wxString::Format(_("Could not move or copy the snippet.\nError (%d): %s"), PrimaryResultCode(e),
                                e.GetMessage()));
        return 0;
    }
}

// `pos` applies to the top row; rows below it are numbered afresh. Errors are thrown, and the
// caller provides the transaction.
int64_t SNDataProvider::CopySnippetTree(SNDataProvider& source, int64_t sourceId, int64_t pid, int64_t pos)
{
    return CopyTreeBelow(source, sourceId, pid, pos, 1);
}

int64_t SNDataProvider::CopyTreeBelow(SNDataProvider& source, int64_t sourceId, int64_t pid, int64_t pos, int depth)
{
    if (depth > kMaxFolderDepth)
        throw OwnError(_("Snippet folders are nested too deeply to copy."));
    // Texts go over as their stored bytes (CAST keeps them as text), so
    // bytes that are not UTF-8 are not lost on the way.
    wxSQLite3::Statement insert = db->PrepareStatement(
        "INSERT INTO common (pid, pos, type, name, data, description) VALUES (?1, ?2, ?3, ?4, "
        "coalesce(CASE WHEN ?3 = 4 THEN ?5 ELSE CAST(?5 AS TEXT) END, ''), ?6);");
    {
        wxSQLite3::Statement read =
            source.db->PrepareStatement("SELECT type, name, data, description FROM common WHERE id = ?");
        read.BindInt64(1, sourceId);
        wxSQLite3::ResultSet row = read.ExecuteQuery();
        // Checked before the insert, so a missing source row adds nothing.
        if (!row.NextRow())
            throw wxSQLite3::Exception(kSourceRowMissing, "Result is empty");
        const int type = row.GetInt(0);
        wxMemoryBuffer blob;
        row.GetBlob(2, blob);
        insert.BindInt64(1, pid);
        insert.BindInt64(2, pos);
        insert.Bind(3, type);
        insert.Bind(4, row.GetString(1));
        insert.BindBlob(5, blob.GetData(), static_cast<int>(blob.GetDataLen()));
        insert.Bind(6, row.GetString(3));
    }
    insert.ExecuteUpdate();
    const int64_t copy = db->GetLastRowId();
    // Read first: the source may be this very store.
    const std::vector<int64_t> children =
        ReadIds(*source.db, "SELECT id FROM common WHERE pid = ? ORDER BY pos, id", sourceId);
    // Children are numbered from 1 in reading order, so stored positions 3, 3, 8 become 1, 2, 3.
    int64_t k = 0;
    for (int64_t child : children)
        CopyTreeBelow(source, child, copy, ++k, depth + 1);
    return copy;
}

// Appends the tree to the top level: with four items there, the copy gets position 5. Returns the
// new top row's id, or 0 on failure.
int64_t SNDataProvider::CopySnippetFromOtherDB(SNDataProvider& source, int64_t sourceId)
{
    wxCHECK_MSG(IsOpen(), 0, "Database should be opened");
    wxCHECK_MSG(!readOnly, 0, "Database should be writable");
    wxCHECK_MSG(source.db && source.db->IsOpen(), 0, "Database should be opened");
    try {
        wxSQLite3::Transaction transaction(db.get());
        const int64_t n = ExecuteScalarHelper("SELECT count(id) FROM common WHERE pid = 0;", "Can't GetCountChildForId");
        const int64_t copy = CopySnippetTree(source, sourceId, 0, n + 1);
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
