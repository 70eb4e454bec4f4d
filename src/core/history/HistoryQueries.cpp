// The read side of the history store: list, counts, clip menu, preview and
// loading stored clips, plus the entry to the background search. Every
// statement here is a read, so none of them moves the search worker's write
// generation.

#include "core/history/MyDataProvider.h"

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/clips/ClipImages.h"
#include "core/history/HistorySearchWorker.h"
#include "core/history/ApplicationNamesJob.h"
#include "core/history/PreviewLayout.h"
#include "core/history/PreviewRead.h"

#include <wx/log.h>

#include <map>
#include <string>
#include <system_error>

namespace {

const wxString kDbClosed = wxS("Database should be opened");

// Folds "no filter" and "a filter with nothing set" into one null, so callers branch on a single
// pointer. The result is borrowed from the shared pointer and is valid only while the caller's
// filter lives.
const FilterHelper* SetFilter(const FilterHelperPtr& filter)
{
    return filter && filter->IsSet() ? filter.get() : nullptr;
}

// Uses the exception type the database calls throw, so a missing row ends in the caller's own
// catch block and takes the same log and null-return path as a failed statement.
[[noreturn]] void ThrowResultIsEmpty()
{
    throw wxSQLite3::Exception(100, wxS("Result is empty"));
}

// Format names sort by UTF-16 code units, as the options page lists them.
std::u16string Utf16Key(const wxString& text)
{
    std::u16string out;
    for (wxUniChar c : text) {
        const uint32_t v = c.GetValue();
        // Code points above the basic plane become a surrogate pair. U+1F600 leaves 0xF600 after
        // the subtraction, giving 0xD83D and 0xDE00, so it sorts before U+FF01 although its code
        // point is higher.
        if (v >= 0x10000) {
            out += char16_t(0xD800 + ((v - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            out += char16_t(v);
        }
    }
    return out;
}

// The pointer returned is never null, so a non-null clip says nothing about its content; callers
// look at the formats or pass tooLarge to learn more.
std::shared_ptr<MCContentDataBase> DecodeBlob(wxSQLite3::ResultSet& rs, int column, bool* tooLarge = nullptr)
{
    wxMemoryBuffer blob;
    rs.GetBlob(column, blob);
    auto clip = std::make_shared<MCContentDataBase>();
    DeserializeClip(*clip, blob, true, tooLarge);
    return clip;
}

// A picture the GUI can show: a DIB whose header passes the guards that run
// before any decoder, or a PNG that decodes.
bool HasShowablePicture(const MCContentDataBase& clip)
{
    for (const MCFormatDataPtr& f : clip.formats) {
        if (!f)
            continue;
        if ((f->id == CF_DIB || f->id == CF_DIBV5) && CheckDibHeader(f->GetBytes(), f->GetSize()))
            return true;
        if ((f->name == kFormatPng || f->name == kFormatImagePng)
            && DecodablePngSize(*f, kPicturePixelLimit))
            return true;
    }
    return false;
}

} // namespace

// Fills from one of two sources. Rows of a finished search are added as they come, with filter and
// limit ignored; only a null pointer runs the query here. An empty vector therefore gives an empty
// list, not a fresh query.
bool MyDataProvider::FillTree(ClipListSink& tree, const FilterHelperPtr& filter, int limit,
                              const std::vector<ClipListRow>* rows)
{
    wxCHECK_MSG(db && db->IsOpen(), false, kDbClosed);
    try {
        tree.AddRootItem(wxS("Clip List"), 0);
        if (rows) {
            for (const ClipListRow& r : *rows)
                tree.AddItem(r.title, r.id, r.type, r.starred, r.url);
        } else {
            QueryClipListIntoTree(*db, SetFilter(filter), limit, tree);
        }
        return true;
    } catch (const wxSQLite3::Exception& e) {
        // NoteLockError decides whether the failure was a lock. If it says so, nothing is logged;
        // other errors are. The same pattern recurs in the methods below.
        if (!NoteLockError(e))
            wxLogError("FillTree error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

// The clip with the given id is itself excluded. Rows come newest first in both directions, so
// with ids 11 to 15 above id 10 and a limit of 3, the newer branch adds 15, 14 and 13.
bool MyDataProvider::FillTreeWithFewItem(ClipListSink& tree, const FilterHelperPtr& filter, int id,
                                         bool newer, int limit)
{
    wxCHECK_MSG(db && db->IsOpen(), false, kDbClosed);
    try {
        const FilterHelper* f = SetFilter(filter);
        // The parentheses keep an OR inside the condition from escaping the id bound.
        const wxString extra = f ? wxS(" AND ( ") + f->condition + wxS(" ) ") : wxString();
        const wxString selection =
            wxString::Format(wxS("WHERE id %s %i %s"), newer ? wxS(">") : wxS("< "), id, extra);
        // The id and limit are formatted in as integers, which leaves the filter's placeholders as
        // the only ones Bind has to fill.
        wxSQLite3::Statement st = db->PrepareStatement(wxString::Format(
            wxS("SELECT id, title, type, starred, url FROM log %s ORDER BY id DESC LIMIT %i;"), selection,
            limit));
        if (f)
            f->Bind(st);
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        while (rs.NextRow())
            tree.AddItem(rs.GetString(1), rs.GetInt(0), rs.GetInt(2), rs.GetInt(3), rs.GetString(4));
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("FillTreeWithFewItem error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

// A count below 1 drops the LIMIT clause and lists the whole history. A closed database is an
// ordinary false here, without the assertion that FillTree raises.
bool MyDataProvider::FillClipMenu(ClipMenuSink& menu, int count)
{
    if (!db || !db->IsOpen())
        return false;
    try {
        const wxString limit = count < 1 ? wxString() : wxString::Format(wxS("LIMIT %i"), count);
        wxSQLite3::ResultSet rs = db->ExecuteQuery(
            wxString::Format(wxS("SELECT id, type, title FROM log ORDER BY id DESC %s;"), limit));
        while (rs.NextRow())
            menu.AddHistoryItem(rs.GetInt(0), rs.GetInt(1), rs.GetString(2));
        return true;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("FillClipMenu error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return false;
    }
}

// A failed count returns the same default ClipCounts as a closed database, so callers cannot tell
// the two apart.
ClipCounts MyDataProvider::GetClipCounts()
{
    wxCHECK_MSG(db && db->IsOpen(), ClipCounts(), kDbClosed);
    try {
        return CountClips(*db, true);
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("GetClipCounts Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return ClipCounts();
    }
}

// Gives an upper bound, not a count: with ids running from 5 to 20 the answer is 16, however many
// rows between them were deleted.
int64_t MyDataProvider::ClipCountBound()
{
    wxCHECK_MSG(db && db->IsOpen(), 0, kDbClosed);
    try {
        // Two lookups at the ends of the table, where COUNT(*) reads every page.
        wxSQLite3::ResultSet rs =
            db->ExecuteQuery("SELECT (SELECT max(id) FROM log) - (SELECT min(id) FROM log) + 1;");
        // On an empty table both lookups are NULL and so is the sum; the second argument of
        // GetInt64 turns that into 0.
        return rs.NextRow() ? rs.GetInt64(0, 0) : 0;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("ClipCountBound Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return 0;
    }
}

// Returns the highest id ever given out as far as the file knows: after rows 8 and 9 of nine are
// deleted, the sequence still says 9 while max(id) is 7. 0 means no row was found, -1 that the
// answer could not be read.
int64_t MyDataProvider::LastRowId()
{
    wxCHECK_MSG(db && db->IsOpen(), -1, kDbClosed);
    try {
        // The sequence outlives deleted rows; a file whose log never had
        // one has no entry (or, made without the sequence, no table).
        wxSQLite3::ResultSet rs = db->ExecuteQuery(
            "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'log'), 0), "
            "coalesce((SELECT max(id) FROM log), 0));");
        return rs.NextRow() ? rs.GetInt64(0, 0) : 0;
    } catch (const wxSQLite3::Exception& e) {
        // A lock says nothing about a missing sequence table, so it ends here with -1. Other
        // errors lead to the second query, which needs only the log table.
        if (IsLockError(e))
            return -1;
        try {
            wxSQLite3::ResultSet rs = db->ExecuteQuery("SELECT coalesce(max(id), 0) FROM log;");
            return rs.NextRow() ? rs.GetInt64(0, 0) : 0;
        } catch (const wxSQLite3::Exception&) {
            return -1;
        }
    }
}

// Keeps "unknown" apart from "none": nullopt stands for a closed database or a failed statement, 0
// for no row above the id. Failures are not logged.
std::optional<int64_t> MyDataProvider::CountRowsAfter(int64_t id)
{
    if (!db || !db->IsOpen())
        return std::nullopt;
    try {
        wxSQLite3::Statement st = db->PrepareStatement("SELECT count(*) FROM log WHERE id > ?;");
        st.BindInt64(1, id);
        wxSQLite3::ResultSet rs = st.ExecuteQuery();
        return rs.NextRow() ? rs.GetInt64(0, 0) : 0;
    } catch (const wxSQLite3::Exception&) {
        return std::nullopt;
    }
}

int MyDataProvider::GetCountClipInDatabase(const FilterHelperPtr& filter)
{
    wxCHECK_MSG(db && db->IsOpen(), 0, kDbClosed);
    // Declared outside the try block so that the error message can still name the condition.
    const FilterHelper* f = SetFilter(filter);
    try {
        if (!f)
            return db->ExecuteScalar("SELECT COUNT(*) FROM log;");
        wxSQLite3::Statement st = db->PrepareStatement(wxS("SELECT COUNT(*) FROM log WHERE ") + f->condition);
        f->Bind(st);
        return st.ExecuteScalar();
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("GetCountClipInDatabase Error : %s.\n Error (%d): %s", f ? f->condition : wxString(),
                       PrimaryResultCode(e), e.GetMessage());
        return 0;
    }
}

// Counts strictly newer clips, so without a filter the result is the number of rows above this
// clip in a newest-first list. HistorySearch::ClearFilter compares that with its row limit.
int MyDataProvider::GetCountClipInDatabaseAfterSpecifiedItem(int id, const FilterHelperPtr& filter)
{
    wxCHECK_MSG(db && db->IsOpen(), 0, kDbClosed);
    const FilterHelper* f = SetFilter(filter);
    try {
        if (!f)
            return db->ExecuteScalar(wxString::Format(wxS("SELECT count(id) FROM log WHERE id > %i;"), id));
        wxSQLite3::Statement st = db->PrepareStatement(
            wxString::Format(wxS("SELECT count(id) FROM log WHERE id > %i AND"), id) + f->condition);
        f->Bind(st);
        return st.ExecuteScalar();
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("GetCountClipInDatabaseAfterSpecifiedItem Error : %s.\n Error (%d): %s",
                       f ? f->condition : wxString(), PrimaryResultCode(e), e.GetMessage());
        return 0;
    }
}

wxArrayString MyDataProvider::GetApplicationNames()
{
    wxArrayString names;
    wxCHECK_MSG(db && db->IsOpen(), names, kDbClosed);
    try {
        // If the query throws, the assignment does not happen and the empty array is returned.
        names = QueryApplicationNames(*db);
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't get application names from database.\n Error (%d): %s", PrimaryResultCode(e),
                       e.GetMessage());
    }
    return names;
}

// Takes the connection as a parameter and reports failure only through its result, leaving logs
// and lock handling to the caller. The text fields are filled before the picture is checked, so a
// false result can leave the preview partly written.
bool ReadClipPreviewData(wxSQLite3::Database& db, int id, ClipPreviewData& preview)
{
    try {
        // One character beyond the maximum is fetched, so a description longer than the maximum
        // shows that the stored text goes on. The CASE yields the blob only for image clips; for
        // others it is NULL and no large data is loaded.
        wxSQLite3::ResultSet rs = db.ExecuteQuery(wxString::Format(
            wxS("SELECT created, substr(description, 1, %i), appname, apptitle, tags, starred, url, type, "
                "CASE WHEN type=%i THEN data END FROM log WHERE id=%i;"),
            int(kPreviewBodyMaxChars + 1), int(ClipTypeImage), id));
        if (!rs.NextRow())
            return false;
        preview.created = rs.GetString(0);
        preview.description = rs.GetString(1);
        preview.appName = rs.GetString(2);
        preview.appTitle = rs.GetString(3);
        // Labels are shown only for starred clips. A stored ",Work,Home," becomes ", Work, Home, "
        // with 14 characters, and cutting two from each end leaves "Work, Home". A result of four
        // characters or fewer has no label text between the separators.
        if (rs.GetInt(5) != 0) {
            wxString labels = rs.GetString(4);
            labels.Replace(wxS(","), wxS(", "));
            if (labels.length() > 4)
                preview.labels = labels.Mid(2, labels.length() - 4);
        }
        preview.url = rs.GetString(6);
        if (rs.GetInt(7) == ClipTypeImage) {
            std::shared_ptr<MCContentDataBase> clip = DecodeBlob(rs, 8);
            // An image clip without a showable picture fails as a whole, even though its text
            // fields were read.
            if (!HasShowablePicture(*clip))
                return false;
            preview.image = std::move(clip);
            preview.hasImage = true;
        }
        return true;
    } catch (const wxSQLite3::Exception&) {
        return false;
    }
}

bool MyDataProvider::GetClipPreviewData(int id, ClipPreviewData& preview)
{
    wxCHECK_MSG(db && db->IsOpen(), false, kDbClosed);
    if (ReadClipPreviewData(*db, id, preview))
        return true;
    // ReadClipPreviewData has swallowed the exception, so the lock can only be recognised from the
    // connection's last error. This has to come before another statement runs on the connection
    // and replaces it.
    if (LastErrorIsLock(*db))
        NoteLockMet();
    return false;
}

// An empty string can mean a missing clip, a closed database, a failed read or a clip with an
// empty description.
wxString MyDataProvider::GetDescriptionById(int id)
{
    if (!db || !db->IsOpen())
        return wxString();
    try {
        wxSQLite3::ResultSet rs =
            db->ExecuteQuery(wxString::Format(wxS("SELECT description FROM log WHERE id=%i;"), id));
        if (rs.NextRow())
            return rs.GetString(wxS("description"));
    } catch (const wxSQLite3::Exception& e) {
        NoteLockError(e);
    }
    return wxString();
}

wxArrayString MyDataProvider::GetFormatNamesForLastXClips(int count)
{
    wxArrayString names;
    wxCHECK_MSG(db && db->IsOpen(), names, kDbClosed);
    try {
        // The map does two jobs: its keys drop names that several clips share and put the rest in
        // UTF-16 order. The names are copied out only after all rows have been decoded.
        std::map<std::u16string, wxString> ordered;
        wxSQLite3::ResultSet rs =
            db->ExecuteQuery(wxString::Format(wxS("SELECT data FROM log ORDER by id DESC limit %i"), count));
        while (rs.NextRow()) {
            const std::shared_ptr<MCContentDataBase> clip = DecodeBlob(rs, 0);
            for (const MCFormatDataPtr& f : clip->formats)
                if (f)
                    ordered.emplace(Utf16Key(f->name), f->name);
        }
        for (const auto& entry : ordered)
            names.Add(entry.second);
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't get clipboard content from database.\n Error (%d): %s", PrimaryResultCode(e),
                       e.GetMessage());
        names.clear();
    }
    return names;
}

// With decode the blob is parsed into formats; without it the raw bytes are kept in the clip's
// data. The descriptive fields come from the row's columns in both cases.
std::shared_ptr<MCContentData> MyDataProvider::GetMCContentDataFromDB(int id, bool decode)
{
    wxCHECK_MSG(db && db->IsOpen(), nullptr, kDbClosed);
    try {
        wxSQLite3::ResultSet rs = db->ExecuteQuery(wxString::Format(
            wxS("SELECT created, title, type, description, appname, apptitle, data, datasize, url "
                "FROM log WHERE id=%i;"),
            id));
        // A missing id is treated as an error here: it is logged by the catch block and the caller
        // gets null.
        if (!rs.NextRow())
            ThrowResultIsEmpty();
        wxMemoryBuffer blob;
        rs.GetBlob(6, blob);
        std::shared_ptr<MCContentData> clip;
        if (decode) {
            clip = std::make_shared<MCContentData>(blob, true);
        } else {
            clip = std::make_shared<MCContentData>();
            clip->data.AppendData(blob.GetData(), blob.GetDataLen());
        }
        clip->id = id;
        clip->created = rs.GetDateTime(0);
        clip->title = rs.GetString(1);
        clip->type = rs.GetInt(2);
        clip->description = rs.GetString(3);
        clip->appname = rs.GetString(4);
        clip->apptitle = rs.GetString(5);
        clip->datasize = rs.GetInt(7);
        clip->url = rs.GetString(8);
        return clip;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("GetMCContentDataFromDB Error (%d): %s", PrimaryResultCode(e), e.GetMessage());
        return nullptr;
    }
}

std::shared_ptr<MCContentDataBase> MyDataProvider::GetClipboardContentDataBase(int id, bool quiet, bool* tooLarge)
{
    // Reset before the first possible return, so the caller's flag is defined even when the
    // database is closed or the read fails.
    if (tooLarge)
        *tooLarge = false;
    wxCHECK_MSG(db && db->IsOpen(), nullptr, kDbClosed);
    try {
        wxSQLite3::ResultSet rs =
            db->ExecuteQuery(wxString::Format(wxS("SELECT data FROM log WHERE id=%i;"), id));
        if (!rs.NextRow())
            ThrowResultIsEmpty();
        return DecodeBlob(rs, 0, tooLarge);
    } catch (const wxSQLite3::Exception& e) {
        // NoteLockError stands first so that a lock is still noted when quiet suppresses the
        // message.
        if (!NoteLockError(e) && !quiet)
            wxLogError("Can't get clipboard content from database.\n Error (%d): %s", PrimaryResultCode(e),
                       e.GetMessage());
        return nullptr;
    }
}

// n is an offset from the newest clip, since SQLite reads "limit n, 1" as skip n and take one: 0
// is the newest, 2 the third newest. Null if the history is shorter than that.
std::shared_ptr<MCContentDataBase> MyDataProvider::GetClipboardContentDataForLastMinusNClip(int n)
{
    wxCHECK_MSG(db && db->IsOpen(), nullptr, kDbClosed);
    try {
        wxSQLite3::ResultSet rs = db->ExecuteQuery(
            wxString::Format(wxS("SELECT data FROM log ORDER by id DESC limit %i, 1;"), n));
        if (rs.NextRow())
            return DecodeBlob(rs, 0);
    } catch (const wxSQLite3::Exception& e) {
        NoteLockError(e);
    }
    return nullptr;
}

// Steps to the nearest existing neighbour, whatever gaps deletions left: from 7 among ids 3, 7 and
// 9, newer gives 9 and older gives 3. Null at either end of the history is a normal result and is
// not logged. Besides the content, only id, description and type are set.
std::shared_ptr<MCContentData> MyDataProvider::GetClipboardContentDataForQuickPaste(int id, bool newer)
{
    wxCHECK_MSG(db && db->IsOpen(), nullptr, kDbClosed);
    try {
        const wxString sql = wxS("SELECT data, id, description, type FROM log WHERE id")
                           + wxString::Format(newer ? wxS(">%i ORDER by id ASC limit 1;")
                                                    : wxS("<%i ORDER by id DESC limit 1;"),
                                              id);
        wxSQLite3::ResultSet rs = db->ExecuteQuery(sql);
        if (!rs.NextRow())
            return nullptr;
        wxMemoryBuffer blob;
        rs.GetBlob(0, blob);
        auto clip = std::make_shared<MCContentData>(blob, true);
        clip->id = rs.GetInt(1);
        clip->description = rs.GetString(2);
        clip->type = rs.GetInt(3);
        return clip;
    } catch (const wxSQLite3::Exception& e) {
        if (!NoteLockError(e))
            wxLogError("Can't get clipboard content from database.\n Error (%d): %s", PrimaryResultCode(e),
                       e.GetMessage());
        return nullptr;
    }
}

// False means that no worker exists or that a system error, such as a thread that cannot start,
// stopped the request. HistorySearch then has the list filled by a direct query instead.
bool MyDataProvider::StartSearch(const FilterHelperPtr& filter, int limit)
{
    if (!m_searchWorker)
        return false;
    try {
        m_searchWorker->Post(SetFilter(filter), limit);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// HistorySearch polls this from its timer and takes nullopt as "not finished yet"; a provider
// without a worker gives the same answer.
std::optional<HistorySearchResult> MyDataProvider::TakeSearchResult()
{
    if (!m_searchWorker)
        return std::nullopt;
    return m_searchWorker->TakeResult();
}

void MyDataProvider::CancelSearch()
{
    if (m_searchWorker)
        m_searchWorker->Cancel();
}
