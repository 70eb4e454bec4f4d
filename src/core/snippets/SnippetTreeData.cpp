// Reading and changing the rows of table `common`: filling the tree and the
// clip menu, loading, storing and deleting single items.

#include "core/snippets/SNDataProvider.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "db/SQLite.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <unordered_set>

namespace {

// Codes for a statement that ran but met no row: 2111 where a whole row or a change was expected,
// 2110 where one field was.
constexpr int kResultEmptyData = 2111;
constexpr int kResultEmptyField = 2110;

struct ChildRow
{
    wxString name;
    int64_t id = 0;
    int type = SNT_INVALID;
    bool typeKnown = false;
};

// Types outside 0..255 are unknown whatever their low bits say.
int TypeFromColumn(wxSQLite3::ResultSet& rs, int column)
{
    // Read as 64 bits and range-checked before narrowing: 4294967297 would turn into 1 if it were
    // cast to int first. A NULL falls back to SNT_INVALID, so callers check for NULL separately.
    const int64_t type = rs.GetInt64(column, SNT_INVALID);
    return type >= 0 && type <= SNT_INVALID ? static_cast<int>(type) : -1;
}

// Text as a user may see it: every byte that is not part of a valid UTF-8
// sequence shows as U+FFFD.
wxString DecodeLossy(const unsigned char* bytes, size_t length)
{
    wxString text;
    size_t i = 0;
    while (i < length) {
        const unsigned char c = bytes[i];
        // The lead byte gives the number of bytes that must follow, with 4 meaning no valid lead.
        // For C3 A9, C3 >> 5 is 6, so one more byte is needed and both are decoded together.
        size_t need = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        bool ok = need < 4 && i + need < length;
        for (size_t k = 1; ok && k <= need; ++k)
            ok = (bytes[i + k] & 0xC0) == 0x80;
        // FromUTF8 has the last word: it returns an empty string for sequences that pass the bit
        // test but are still invalid, such as the overlong C0 AF.
        const wxString piece = ok ? wxString::FromUTF8(reinterpret_cast<const char*>(bytes + i), need + 1) : wxString();
        if (ok && !piece.empty()) {
            text += piece;
            i += need + 1;
        } else {
            text += wxUniChar(0xFFFD);
            // Only one byte is given up, so decoding resumes at the next: C3 28 becomes U+FFFD and
            // then an ordinary '('.
            ++i;
        }
    }
    return text;
}

bool IsItemType(int type)
{
    return type == SNT_FOLDER || type == SNT_RTF || type == SNT_TEXT || type == SNT_CLIP;
}

// Reads a folder's rows completely, so that the statement can be run again
// for the next folder while these are handed on.
std::vector<ChildRow> ReadChildren(wxSQLite3::Statement& query)
{
    std::vector<ChildRow> rows;
    {
        // Not finalized: the statement serves the next folder too.
        wxSQLite3::ResultSet rs = query.ExecuteQuery();
        while (rs.NextRow()) {
            ChildRow row;
            row.name = rs.GetString(0);
            row.id = rs.GetInt64(1);
            row.typeKnown = !rs.IsNull(2);
            row.type = TypeFromColumn(rs, 2);
            rows.push_back(std::move(row));
        }
    }
    query.Reset();
    return rows;
}

// The folder query of a fill: plain, or the search with one LIKE pair per
// pattern (the re-typed patterns escape with '!').
wxString FolderQuery(size_t patterns)
{
    if (patterns == 0)
        return "SELECT name, id, type FROM common WHERE pid = ?1 ORDER BY pos, id";
    // Parameters: ?1 is the parent id, ?2 the folder type, ?3 the text type, and the patterns
    // start at ?4. Folders always match, since an item below them may; FillFolder removes those
    // left empty. Text items are searched by data, the other types by description, and all by
    // name.
    wxString sql = "SELECT name, id, type FROM common WHERE pid = ?1 AND (type = ?2";
    for (size_t k = 0; k < patterns; ++k) {
        // Pattern 0 becomes ?4 and pattern 1 becomes ?5 with ESCAPE '!'. Each number appears twice
        // in its pair, so one Bind serves the name and the content alike.
        wxString like = wxString::Format(" LIKE ?%zu", k + 4);
        if (k > 0)
            like += " ESCAPE '!'";
        sql += " OR name" + like + " OR (CASE WHEN type = ?3 THEN data ELSE description END)" + like;
    }
    return sql + ") ORDER BY pos, id";
}

// Unknown types come only from files made elsewhere: such rows are left out.
bool SkipUnknownType(const ChildRow& row)
{
    // SNT_INVALID passes when it is really stored, as the callers treat it themselves; a NULL type
    // is skipped like an unlisted number.
    if (row.typeKnown && (IsItemType(row.type) || row.type == SNT_INVALID))
        return false;
    wxLogWarning(_("Snippet %lld has an unknown type and is left out."), static_cast<long long>(row.id));
    return true;
}

// What the user reads of a row marked as no item, which ends what is read
// of its folder.
wxString InvalidItemText(int64_t id, bool restOfFolder)
{
    return restOfFolder ? wxString::Format(_("Snippet %lld is stored as no valid item: it and the items after it "
                                             "in its folder are not shown."),
                                           static_cast<long long>(id))
                        : wxString::Format(_("Snippet %lld is stored as no valid item and is not shown."),
                                           static_cast<long long>(id));
}

} // namespace

// State shared by all levels of one fill: the single prepared query, the ids already met and
// whether the depth message was given. It lives for one FillTree call.
struct SNDataProvider::FillContext
{
    SnippetTreeSink& tree;
    wxSQLite3::Statement query;
    bool search;
    bool depthReported = false;
    // Each id is shown once, whatever rows point at it.
    std::unordered_set<int64_t> seen;
};

// Adds the rows under one folder and recurses into subfolders, depth first. On return, shown holds
// how many direct children stayed in the tree, which the level above uses in a search. False means
// an SNT_INVALID row cut this folder short.
bool SNDataProvider::FillFolder(FillContext& fill, int64_t folderId, SnippetTreeItem folderItem, int depth, int& shown)
{
    shown = 0;
    if (depth > kMaxFolderDepth) {
        if (!fill.depthReported)
            Report(wxString::Format(_("Snippet folders nested deeper than %d levels are not shown."),
                                    kMaxFolderDepth));
        fill.depthReported = true;
        // Too much depth counts as success with nothing shown, so the rest of the tree is still
        // filled; in a search the folder above then looks empty and is removed.
        return true;
    }
    fill.query.BindInt64(1, folderId);
    const std::vector<ChildRow> rows = ReadChildren(fill.query);
    for (const ChildRow& row : rows) {
        // The type test comes first, so a skipped row does not enter the set. Dropping repeated
        // ids also ends a loop in the parent links: if row 5 has parent 7 and row 7 has parent 5,
        // filling from 5 adds 7, then 5 below it, and stops when 7 comes up again.
        if (SkipUnknownType(row) || !fill.seen.insert(row.id).second)
            continue;
        if (row.type == SNT_INVALID) {
            Report(InvalidItemText(row.id, true));
            return false;
        }
        const SnippetTreeItem item = fill.tree.AddItem(folderItem, nullptr, false, row.name, row.id, row.type);
        ++shown;
        if (row.type == SNT_FOLDER) {
            int inner = 0;
            // The returned false is ignored: a bad row in a subfolder ends that subfolder, not
            // this one.
            FillFolder(fill, row.id, item, depth + 1, inner);
            // In a search a folder stays only for what it holds, even when its own name matches.
            // The test follows the recursion, so nested empty folders vanish from the inside out.
            if (fill.search && inner == 0) {
                fill.tree.DeleteItem(item);
                --shown;
            }
        }
    }
    return true;
}

// Without folderItem the whole tree is refilled between BeginRefill and EndRefill; with one, rows
// are added below that item only. SQL errors are caught before EndRefill, so the refill is closed
// after a failed read too.
bool SNDataProvider::FillTree(SnippetTreeSink& tree, int64_t folderId, SnippetTreeItem folderItem,
                              const std::vector<wxString>& patterns)
{
    wxCHECK_MSG(IsOpen(), false, "Database should be opened");
    const bool full = folderItem == nullptr;
    if (full)
        folderItem = tree.BeginRefill();
    bool result = false;
    try {
        FillContext fill{tree, db->PrepareStatement(FolderQuery(patterns.size())), !patterns.empty(), false, {}};
        if (fill.search) {
            // Bound once: SQLite keeps bindings across a reset, and only ?1 changes from folder to
            // folder.
            fill.query.Bind(2, static_cast<int>(SNT_FOLDER));
            fill.query.Bind(3, static_cast<int>(SNT_TEXT));
            for (size_t k = 0; k < patterns.size(); ++k)
                fill.query.Bind(static_cast<int>(k + 4), patterns[k]);
        }
        int shown = 0;
        result = FillFolder(fill, folderId, folderItem, 1, shown);
    } catch (const wxSQLite3::Exception& e) {
        Report(wxString::Format(_("The snippets could not be read completely:\n%s\n\n%s"), fileName,
                                e.GetMessage()));
        result = false;
    }
    if (full)
        tree.EndRefill();
    return result;
}

// Adds a single stored row, and for a folder also its contents, to a tree that already exists.
// Null means there is no such row, its type is not shown, or an SQL error occurred.
SnippetTreeItem SNDataProvider::InsertItemInTree(SnippetTreeSink& tree, int64_t id, SnippetTreeItem parent,
                                                 SnippetTreeItem previous, bool asFirst)
{
    wxCHECK_MSG(IsOpen(), nullptr, "Database should be opened");
    try {
        ChildRow row;
        {
            // Statement and result set end at the closing brace, before FillTree runs a query of
            // its own.
            wxSQLite3::Statement st = db->PrepareStatement("SELECT name, type FROM common WHERE id = ?");
            st.BindInt64(1, id);
            wxSQLite3::ResultSet rs = st.ExecuteQuery();
            if (!rs.NextRow())
                return nullptr;
            row.name = rs.GetString(0);
            row.id = id;
            row.typeKnown = !rs.IsNull(1);
            row.type = TypeFromColumn(rs, 1);
        }
        if (SkipUnknownType(row))
            return nullptr;
        if (row.type == SNT_INVALID) {
            Report(InvalidItemText(id, false));
            return nullptr;
        }
        const SnippetTreeItem item = tree.AddItem(parent, previous, asFirst, row.name, id, row.type);
        if (row.type == SNT_FOLDER)
            FillTree(tree, id, item, {});
        return item;
    } catch (const wxSQLite3::Exception& e) {
        wxLogError("InsertItemInTree error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return nullptr;
    }
}

// Menu counterpart of FillFolder without a set of seen ids: a loop in the parent links is stopped
// by the depth limit alone, and no message is given for it. Here too a subfolder's false is
// ignored.
bool SNDataProvider::FillMenuLevel(SnippetMenuSink& sink, wxSQLite3::Statement& query, SnippetMenu menu,
                                   int64_t folderId, int depth, const wxString& group)
{
    if (depth > kMaxFolderDepth)
        return true;
    query.BindInt64(1, folderId);
    const std::vector<ChildRow> rows = ReadChildren(query);
    for (const ChildRow& row : rows) {
        if (SkipUnknownType(row))
            continue;
        if (row.type == SNT_INVALID) {
            Report(InvalidItemText(row.id, true));
            return false;
        }
        const SnippetMenu submenu = sink.AddSnippetItem(menu, row.id, row.type, row.name, group);
        if (row.type == SNT_FOLDER && submenu)
            FillMenuLevel(sink, query, submenu, row.id, depth + 1, group);
    }
    return true;
}

bool SNDataProvider::FillClipMenu(SnippetMenuSink& sink, SnippetMenu menu, int64_t folderId)
{
    if (!IsOpen())
        return false;
    try {
        wxSQLite3::Statement query = db->PrepareStatement(FolderQuery(0));
        return FillMenuLevel(sink, query, menu, folderId, 1, owner ? owner->GetConfigGroup() : wxString());
    } catch (const wxSQLite3::Exception& e) {
        wxLogError("FillClipMenu error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

// Creates the item object that fits the stored type, then fills in its fields. A missing row is
// thrown as an exception so that it shares the handler with SQL errors; both end in an assertion
// message and null.
SNDataPtr SNDataProvider::GetSnippetData(int64_t id)
{
    wxCHECK_MSG(IsOpen(), nullptr, "Database should be opened");
    try {
        wxSQLite3::Statement st = db->PrepareStatement("SELECT * FROM common WHERE id = ?");
        st.BindInt64(1, id);
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        if (!rs.NextRow())
            throw wxSQLite3::Exception(kResultEmptyData, "Result is empty");
        SNDataPtr item = CreateSnippetData(TypeFromColumn(rs, rs.FindColumnIndex("type")));
        item->id = id;
        if (item->type == SNT_CLIP) {
            wxMemoryBuffer blob;
            rs.GetBlob("data", blob);
            auto clip = std::make_shared<MCContentDataBase>();
            DeserializeClip(*clip, blob, true);
            static_cast<SNDataClip&>(*item).clip = clip;
        } else {
            item->data = rs.GetString("data");
            wxMemoryBuffer bytes;
            rs.GetBlob("data", bytes);
            // An empty string beside a non-empty blob means the bytes did not decode. The
            // replacement text is stored twice, and SaveSnippetData compares the two to see
            // whether the text was edited.
            if (item->data.empty() && bytes.GetDataLen() > 0) {
                item->data = DecodeLossy(static_cast<const unsigned char*>(bytes.GetData()), bytes.GetDataLen());
                item->undecodableDataShownAs = item->data;
            }
        }
        item->name = rs.GetString("name");
        item->description = rs.GetString("description");
        item->pid = rs.GetInt64("pid", 0);
        item->pos = rs.GetInt64("pos", 0);
        return item;
    } catch (const wxSQLite3::Exception& e) {
        wxFAIL_MSG(wxString::Format("Can't get DATA for snippet.\n Error (%d): %s", PrimaryResultCode(e),
                                    e.GetMessage()));
        return nullptr;
    }
}

// A closed database or an SQL error also gives false, so false alone does not prove that the row
// is gone.
bool SNDataProvider::HasSnippet(int64_t id)
{
    if (!IsOpen())
        return false;
    try {
        wxSQLite3::Statement st = db->PrepareStatement("SELECT 1 FROM common WHERE id = ?");
        st.BindInt64(1, id);
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        return rs.NextRow();
    } catch (const wxSQLite3::Exception& e) {
        wxLogError("HasSnippet error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

wxString SNDataProvider::GetSnippetFieldText(int64_t id, const wxString& column)
{
    wxCHECK_MSG(IsOpen(), wxString(), "Database should be opened");
    // The column name goes into the statement text: only known columns.
    wxCHECK_MSG(column == "data" || column == "description" || column == "name", wxString(), "Unknown column");
    try {
        wxSQLite3::Statement st = db->PrepareStatement(wxString::Format("SELECT %s FROM common WHERE id = ?", column));
        st.BindInt64(1, id);
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        if (!rs.NextRow())
            throw wxSQLite3::Exception(kResultEmptyField, "Result is empty");
        return rs.GetString(0);
    } catch (const wxSQLite3::Exception& e) {
        wxFAIL_MSG(wxString::Format("Can't get ToolTip for snippet.\n Error (%d): %s", PrimaryResultCode(e),
                                    e.GetMessage()));
        return wxString();
    }
}

// Inserts when the id is -1, else updates. An update leaves pid and pos alone; an insert writes
// them and gives the item its new id. NeedSaveDatabase is reached only after a row was written.
bool SNDataProvider::SaveSnippetData(const SNDataPtr& item)
{
    wxCHECK_MSG(IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(!readOnly, false, "Database should be writable");
    wxCHECK_MSG(item, false, "No snippet");
    try {
        const bool isNew = item->id == -1;
        // Bytes that are not UTF-8 stay as stored unless the text was edited.
        const bool keepData = !isNew && item->type != SNT_CLIP && item->undecodableDataShownAs &&
                              *item->undecodableDataShownAs == item->data;
        // The statements number their parameters differently: description and id are 4 and 5 in
        // the full update, but 3 and 4 when the data is kept. The variable next below follows
        // this.
        wxSQLite3::Statement st = db->PrepareStatement(
            isNew      ? "INSERT INTO common (type, name, data, description, pid, pos) VALUES (?, ?, ?, ?, ?, ?);"
            : keepData ? "UPDATE common SET type = ?1, name = ?2, description = ?3 WHERE id = ?4;"
                       : "UPDATE common SET type = ?, name = ?, data = ?, description = ? WHERE id = ?;");
        st.Bind(1, item->type);
        st.Bind(2, item->name);
        if (item->type == SNT_CLIP) {
            const auto* clipItem = dynamic_cast<const SNDataClip*>(item.get());
            wxCHECK_MSG(clipItem && clipItem->clip, false, "A clip snippet without its clip");
            const auto blob = SerializeCompressedClip(*clipItem->clip, db->GetLimit(0));
            if (!blob)
                return false;
            st.BindBlob(3, blob->GetBytes(), static_cast<int>(blob->GetBytesLength()));
        } else if (!keepData) {
            st.Bind(3, item->data);
        }
        const int next = keepData ? 3 : 4;
        st.Bind(next, item->description);
        if (isNew) {
            st.BindInt64(5, item->pid);
            st.BindInt64(6, item->pos);
        } else {
            st.BindInt64(next + 1, item->id);
        }
        // An update must hit its row: a missing one is not a success.
        if (st.ExecuteUpdate() != 1)
            throw wxSQLite3::Exception(kResultEmptyData, "Result is empty");
        // Read straight after the insert, since the last row id belongs to the connection and the
        // next insert replaces it.
        if (isNew)
            item->id = db->GetLastRowId();
        NeedSaveDatabase();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        wxFAIL_MSG(wxString::Format("Can't SAVE DATA for snippet.\n Error (%d): %s", PrimaryResultCode(e),
                                    e.GetMessage()));
        return false;
    }
}

// Removes everything below a folder but not the folder itself, which a loop in the parent links
// could otherwise pull into the list; DeleteSnippet then expects to delete exactly that one row.
// SQL errors go on to the caller.
void SNDataProvider::DeleteChildren(int64_t folderId)
{
    // One statement, not a walk: no depth limit, and a loop in the parent
    // links of a damaged file ends (UNION drops rows seen before).
    db->ExecuteUpdate(wxString::Format(
        "WITH RECURSIVE below(id) AS (SELECT id FROM common WHERE pid = %lld UNION SELECT c.id FROM common c "
        "JOIN below b ON c.pid = b.id) DELETE FROM common WHERE id IN below AND id <> %lld",
        static_cast<long long>(folderId), static_cast<long long>(folderId)));
}

bool SNDataProvider::DeleteSnippet(int64_t id)
{
    wxCHECK_MSG(IsOpen(), false, "Database should be opened");
    wxCHECK_MSG(!readOnly, false, "Database should be writable");
    try {
        wxSQLite3::Transaction transaction(db.get());
        // Runs first, because the subqueries read pid and pos of the row about to go. Deleting
        // position 2 of 1, 2, 3, 4 moves 3 and 4 to 2 and 3, so no gap is left.
        ExecuteUpdateHelper(wxString::Format("UPDATE common SET pos = pos-1 WHERE pid = (SELECT pid FROM common "
                                             "WHERE id = %lld) AND pos > (SELECT pos FROM common WHERE id = %lld);",
                                             static_cast<long long>(id), static_cast<long long>(id)),
                            "Can't PositionDecrementAfterID");
        DeleteChildren(id);
        // No deleted row means the id is unknown; the exception then skips the Commit.
        if (db->ExecuteUpdate(wxString::Format("DELETE FROM common WHERE id = %lld", static_cast<long long>(id))) != 1)
            throw wxSQLite3::Exception(kResultEmptyData, "Result is empty");
        if (transaction.IsActive())
            transaction.Commit();
        NeedSaveDatabase();
        return true;
    } catch (const wxSQLite3::Exception& e) {
        wxFAIL_MSG(
            wxString::Format("Can't delete snippet.\n Error (%d): %s", PrimaryResultCode(e), e.GetMessage()));
        return false;
    }
}

int64_t SNDataProvider::GetCountChildForId(int64_t folderId)
{
    return ExecuteScalarHelper(
        wxString::Format("SELECT count(id) FROM common WHERE pid = %lld;", static_cast<long long>(folderId)),
                               "Can't GetCountChildForId");
}

// Throwing inside the conditional sends a missing database through the same handler as an SQL
// error. Either way the result is 0, the same value as a real zero.
int SNDataProvider::ExecuteScalarHelper(const wxString& sql, const wxString& label)
{
    try {
        return db ? db->ExecuteScalar(sql) : throw wxSQLite3::Exception(wxSQLite3::kLayerError, "No Database opened");
    } catch (const wxSQLite3::Exception& e) {
        wxFAIL_MSG(wxString::Format("%s.\n Error (%d): %s", label, PrimaryResultCode(e), e.GetMessage()));
        return 0;
    }
}

// Calls NeedSaveDatabase before the statement runs, so also when it then fails. Returns the number
// of changed rows, or 0 after an error.
int SNDataProvider::ExecuteUpdateHelper(const wxString& sql, const wxString& label)
{
    NeedSaveDatabase();
    try {
        return db ? db->ExecuteUpdate(sql) : throw wxSQLite3::Exception(wxSQLite3::kLayerError, "No Database opened");
    } catch (const wxSQLite3::Exception& e) {
        wxFAIL_MSG(wxString::Format("%s.\n Error (%d): %s", label, PrimaryResultCode(e), e.GetMessage()));
        return 0;
    }
}
