#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

using namespace historytest;

std::vector<int32_t> Ids(const DuplicateList& list)
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetId(i));
    return ids;
}

int Count(MyDataProvider& p)
{
    return p.GetDatabase()->ExecuteScalar("SELECT count(*) FROM log;");
}

// Local time 5:30 h east of UTC while it exists, so that a time stored in
// UTC cannot pass for local time.
class ZoneWithOffset
{
public:
    ZoneWithOffset()
    {
        if (const char* tz = std::getenv("TZ"))
            m_previous = tz;
        setenv("TZ", "XST-5:30", 1);
        tzset();
    }
    ~ZoneWithOffset()
    {
        if (m_previous)
            setenv("TZ", m_previous->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_previous;
};

TEST(HistoryAddClip, RowHoldsTheClipAndTheLocalTime)
{
    ZoneWithOffset zone;
    MyDataProvider p;
    ASSERT_TRUE(p.Open(":memory:", ""));
    DuplicateList list(5, &p);
    MCContentData clip = TextClip("Hello, world");
    clip.url = "https://example.org/";

    // The database's clock, in whole seconds, around the insert.
    auto utcNow = [&] { return p.GetDatabase()->ExecuteScalar("SELECT strftime('%s', 'now')"); };
    const int before = utcNow();
    const int32_t id = p.AddNewLogEntry(clip, &list, true);
    const int after = utcNow();
    ASSERT_GT(id, 0);
    EXPECT_EQ(clip.id, 0) << "the clip itself is not changed";

    // Read as if it were UTC, the local time of the insert is the time
    // between the two readings moved by the zone's offset.
    auto rs = p.GetDatabase()->ExecuteQuery(wxString::Format(
        "SELECT title, type, description, appname, apptitle, url, starred, tags, datasize, length(data), data, "
        "strftime('%%s', created) - %d, strftime('%%s', created) - %d FROM log WHERE id = %d;", before, after, id));
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetString(0), "Hello, world");
    EXPECT_EQ(rs.GetInt(1), ClipTypeText);
    EXPECT_EQ(rs.GetString(2), "Hello, world");
    EXPECT_EQ(rs.GetString(3), "editor");
    EXPECT_EQ(rs.GetString(4), "editor - window");
    EXPECT_EQ(rs.GetString(5), "https://example.org/");
    EXPECT_EQ(rs.GetInt(6), 0);
    EXPECT_EQ(rs.GetString(7), ",");
    EXPECT_EQ(rs.GetInt(8), rs.GetInt(9));
    constexpr int kOffset = 5 * 3600 + 30 * 60;
    EXPECT_GE(rs.GetInt(11), kOffset) << "created is the database's local time of the insert";
    EXPECT_LE(rs.GetInt(12), kOffset) << "created is the database's local time of the insert";
    wxMemoryBuffer blob;
    rs.GetBlob(10, blob);
    MCContentData back(blob, true);
    EXPECT_EQ(GetClipText(back), "Hello, world");
    EXPECT_EQ(Ids(list), std::vector<int32_t>{id});
}

TEST(HistoryAddClip, DuplicatesOfTheLastFewAreRefused)
{
    MyDataProvider p;
    ASSERT_TRUE(p.Open(":memory:", ""));
    DuplicateList list(5, &p);

    EXPECT_GT(p.AddNewLogEntry(TextClip("same"), &list, true), 0);
    EXPECT_EQ(p.AddNewLogEntry(TextClip("same", "another app"), &list, true), -1)
        << "only the formats count, not where the clip came from";
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(p.AddNewLogEntry(TextClip(wxString::Format("other %d", i)), &list, true), 0);
    EXPECT_EQ(p.AddNewLogEntry(TextClip("same"), &list, true), -1) << "still among the last five";
    EXPECT_GT(p.AddNewLogEntry(TextClip("other 4"), &list, true), 0);
    EXPECT_GT(p.AddNewLogEntry(TextClip("same"), &list, true), 0) << "five others came after it";

    // Without the check a repeat is stored and joins the list.
    const int32_t forced = p.AddNewLogEntry(TextClip("same"), &list, false);
    EXPECT_GT(forced, 0);
    EXPECT_EQ(list.GetId(0), forced);
    EXPECT_EQ(list.GetCount(), 5u);
    EXPECT_EQ(Count(p), 8);
}

TEST(HistoryAddClip, CapacityZeroStoresEverything)
{
    MyDataProvider p;
    ASSERT_TRUE(p.Open(":memory:", ""));
    DuplicateList list(0, &p);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(p.AddNewLogEntry(TextClip("again"), &list, true), 0);
    EXPECT_EQ(list.GetCount(), 0u);
    const wxMemoryBuffer blob = Blob(TextClip("again"));
    EXPECT_FALSE(list.Contains(blob.GetData(), blob.GetDataLen()));
    EXPECT_EQ(Count(p), 3);
}

TEST(HistoryAddClip, ListFollowsTheDatabase)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("h.db");
    MyDataProvider p;
    ASSERT_TRUE(p.Open(path, ""));
    {
        DuplicateList scratch(0, &p);
        for (int i = 1; i <= 7; ++i)
            ASSERT_EQ(p.AddNewLogEntry(TextClip(wxString::Format("clip %d", i)), &scratch, true), i);
    }

    DuplicateList list(5, &p);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{7, 6, 5, 4, 3})) << "filled newest first";
    const wxMemoryBuffer seven = Blob(TextClip("clip 7"));
    EXPECT_TRUE(list.Contains(seven.GetData(), seven.GetDataLen()));

    // A deleted row older than the oldest entry changes nothing; deleting
    // row 6 unnoticed shows whether a reload happened.
    p.GetDatabase()->ExecuteUpdate("DELETE FROM log WHERE id IN (1, 6);");
    list.OnClipDeleted(1, &p);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{7, 6, 5, 4, 3}));

    // Deleting a listed clip reloads, so its contents can be stored again.
    p.GetDatabase()->ExecuteUpdate("DELETE FROM log WHERE id = 7;");
    list.OnClipDeleted(7, &p);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{5, 4, 3, 2}));
    EXPECT_GT(p.AddNewLogEntry(TextClip("clip 7"), &list, true), 0);

    list.SetCapacity(2, &p);
    EXPECT_EQ(Ids(list), (std::vector<int32_t>{8, 5}));
    list.SetCapacity(0, &p);
    EXPECT_EQ(list.GetCount(), 0u);
    list.OnClipDeleted(8, &p);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(HistoryAddClip, FailuresStoreNothingAndLeaveTheListAlone)
{
    MyDataProvider p;
    ASSERT_TRUE(p.Open(":memory:", ""));
    DuplicateList list(5, &p);
    ASSERT_GT(p.AddNewLogEntry(TextClip("first"), &list, true), 0);

    {
        // Larger than the connection's length limit.
        sqlite3_limit(p.GetDatabase()->GetDatabaseHandle(), SQLITE_LIMIT_LENGTH, 200);
        LogCapture log;
        wxString big;
        for (int i = 0; i < 2000; ++i)
            big << i << ' ';
        EXPECT_EQ(p.AddNewLogEntry(TextClip(big), &list, false), -1);
        EXPECT_TRUE(log.Has("The clip is too large to save to the database.")) << log.All();
        sqlite3_limit(p.GetDatabase()->GetDatabaseHandle(), SQLITE_LIMIT_LENGTH, 1000000000);
    }
    {
        LogCapture log;
        p.GetDatabase()->ExecuteUpdate(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON log BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        EXPECT_EQ(p.AddNewLogEntry(TextClip("second"), &list, true), -1);
        EXPECT_TRUE(log.Has("Can't insert clip into database.\n Error (19): refused")) << log.All();
        p.GetDatabase()->ExecuteUpdate("DROP TRIGGER refuse;");
    }
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(Count(p), 1);

    AssertCounter asserts;
    EXPECT_EQ(p.AddNewLogEntry(TextClip("x"), nullptr, true), -1);
    EXPECT_NE(asserts.Last().find("pDuplicateCheck is invalid"), std::string::npos);
    MyDataProvider closed;
    EXPECT_EQ(closed.AddNewLogEntry(TextClip("x"), &list, true), -1);
    EXPECT_FALSE(closed.FillDuplicateList(&list, 5));
    EXPECT_EQ(asserts.Count(), 3);
}

// Bytes that do not compress, so that the blob grows with them byte for byte.
std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return bytes;
}

// A clip whose compressed blob is exactly `blobLength` bytes long.
MCContentData ClipWithBlobOf(size_t blobLength, unsigned seed)
{
    auto make = [seed](size_t size) {
        MCContentData clip;
        const std::string bytes = Noise(size, seed);
        clip.AddFormat(std::make_shared<MCFormatData>(CF_RIFF, bytes.data(), bytes.size()));
        clip.type = ClipTypeUnknown;
        clip.title = "data";
        return clip;
    };
    size_t size = blobLength;
    for (int i = 0; i < 4; ++i) {
        const size_t length = Blob(make(size)).GetDataLen();
        if (length == blobLength)
            break;
        size = size + blobLength - length;
    }
    return make(size);
}

// Large blobs are written into their row in pieces and compared with the
// stored row rather than kept in memory: around the piece's size, in an
// encrypted file, and after the file was opened again.
TEST(HistoryAddClip, LargeClipsAreStoredWholeAndFoundAgainAfterReopening)
{
    constexpr size_t kMiB = 1 << 20;
    const struct
    {
        const char* name;
        size_t length;
        const char* key;
    } cases[] = {
        {"one piece", kMiB, ""},
        {"one byte over", kMiB + 1, ""},
        {"several pieces, encrypted", 2 * kMiB + 7, "secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const wxString path = dir.File("h.db");
        const MCContentData clip = ClipWithBlobOf(c.length, 1);
        const MCContentData other = ClipWithBlobOf(c.length, 2);
        const wxMemoryBuffer blob = Blob(clip);
        ASSERT_EQ(blob.GetDataLen(), c.length);
        ASSERT_EQ(Blob(other).GetDataLen(), c.length);
        int32_t id = -1;
        {
            MyDataProvider p;
            ASSERT_TRUE(p.Open(path, c.key));
            DuplicateList list(5, &p);
            id = p.AddNewLogEntry(clip, &list, true);
            ASSERT_GT(id, 0);
            EXPECT_EQ(p.AddNewLogEntry(clip, &list, true), -1) << "a repeat";
            EXPECT_EQ(sqlite3_get_autocommit(p.GetDatabase()->GetDatabaseHandle()), 1) << "committed";
        }
        MyDataProvider p;
        ASSERT_TRUE(p.Open(path, c.key));
        auto rs = p.GetDatabase()->ExecuteQuery(wxString::Format("SELECT data, datasize FROM log WHERE id = %d;", id));
        ASSERT_TRUE(rs.NextRow());
        wxMemoryBuffer stored;
        rs.GetBlob(0, stored);
        EXPECT_EQ(rs.GetInt(1), int(c.length));
        ASSERT_EQ(stored.GetDataLen(), c.length);
        EXPECT_EQ(std::memcmp(stored.GetData(), blob.GetData(), c.length), 0) << "the stored bytes";
        rs.Finalize();
        DuplicateList list(5, &p);
        EXPECT_EQ(p.AddNewLogEntry(clip, &list, true), -1) << "a repeat after reopening";
        EXPECT_GT(p.AddNewLogEntry(other, &list, true), 0) << "other bytes of the same length";
        EXPECT_EQ(p.AddNewLogEntry(other, &list, true), -1);
        EXPECT_EQ(p.AddNewLogEntry(clip, &list, true), -1);
        EXPECT_EQ(Count(p), 2);
    }
}

// A large clip that cannot be stored leaves no row and no open transaction:
// the next clip is committed.
TEST(HistoryAddClip, LargeClipThatFailsLeavesTheHistoryWritable)
{
    const struct
    {
        const char* name;
        std::function<wxString(int pages)> refuse;
        const char* allow;
    } cases[] = {
        {"no room on the disk", [](int pages) { return wxString::Format("PRAGMA max_page_count = %d;", pages + 2); },
         "PRAGMA max_page_count = 1073741823;"},
        {"refused",
         [](int) {
             return wxString("CREATE TEMP TRIGGER refuse BEFORE INSERT ON log WHEN length(new.data) > 100000 BEGIN "
                             "SELECT RAISE(ABORT, 'refused'); END;");
         },
         "DROP TRIGGER refuse;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const wxString path = dir.File("h.db");
        MyDataProvider p;
        ASSERT_TRUE(p.Open(path, ""));
        DuplicateList list(5, &p);
        ASSERT_GT(p.AddNewLogEntry(TextClip("before"), &list, true), 0);
        const int pages = p.GetDatabase()->ExecuteScalar("PRAGMA page_count;");
        p.GetDatabase()->ExecuteQuery(c.refuse(pages)).NextRow();
        {
            LogCapture log;
            EXPECT_EQ(p.AddNewLogEntry(ClipWithBlobOf(3 << 20, 1), &list, true), -1);
            EXPECT_TRUE(log.Has("Can't insert clip into database.")) << log.All();
        }
        p.GetDatabase()->ExecuteQuery(c.allow).NextRow();
        EXPECT_EQ(sqlite3_get_autocommit(p.GetDatabase()->GetDatabaseHandle()), 1) << "no transaction left open";
        ASSERT_GT(p.AddNewLogEntry(TextClip("after"), &list, true), 0);
        MyDataProvider reader;
        ASSERT_TRUE(reader.Open(path, ""));
        EXPECT_EQ(Count(reader), 2) << "what another connection sees";
    }
}

// Durability: a child process adds clips to a file database and reports
// each id once AddNewLogEntry has returned; it is killed without warning.
// Every reported clip must be in the file, and the file must be sound.
constexpr const char* kChildDbVariable = "KESTRIVON_DURABILITY_DB";

TEST(HistoryDurability, ChildAddsClipsUntilKilled)
{
    const char* path = std::getenv(kChildDbVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the child of KilledWriterLosesNoReportedClip";
    MyDataProvider p;
    ASSERT_TRUE(p.Open(wxString::FromUTF8(path), ""));
    DuplicateList list(5, &p);
    for (int i = 0; i < 1000000; ++i) {
        const int32_t id = p.AddNewLogEntry(TextClip(wxString::Format("durable %d", i)), &list, true);
        ASSERT_GT(id, 0);
        std::fprintf(stderr, "added %d %d\n", id, i);
        std::fflush(stderr);
    }
}

TEST(HistoryDurability, KilledWriterLosesNoReportedClip)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("durable.db");
    ASSERT_EQ(setenv(kChildDbVariable, path.c_str(), 1), 0);
    testsupport::Child child({"/proc/self/exe", "--gtest_filter=HistoryDurability.ChildAddsClipsUntilKilled"});
    unsetenv(kChildDbVariable);

    ASSERT_TRUE(child.WaitForStderr("added 150 ", std::chrono::seconds(60))) << child.StderrSoFar();
    child.Signal(SIGKILL);
    const auto ended = child.Wait(std::chrono::seconds(10));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal, SIGKILL);

    // Only complete lines are reports; a line cut by the kill is not.
    std::map<int, int> reported;
    std::istringstream lines(ended->err);
    std::string line;
    while (std::getline(lines, line)) {
        if (lines.eof())
            break;
        int id = 0, n = 0;
        if (std::sscanf(line.c_str(), "added %d %d", &id, &n) == 2)
            reported[id] = n;
    }
    ASSERT_GE(reported.size(), 150u);

    wxSQLite3::Database db;
    db.Open(wxString::FromUTF8(path));
    EXPECT_EQ(db.ExecuteQuery("PRAGMA integrity_check;").GetString(0), "ok");
    auto st = db.PrepareStatement("SELECT title FROM log WHERE id = ?;");
    int missing = 0;
    for (const auto& [id, n] : reported) {
        st.Bind(1, id);
        auto rs = st.ExecuteQuery();
        if (!rs.NextRow() || rs.GetString(0) != wxString::Format("durable %d", n))
            ++missing;
        st.Reset();
    }
    EXPECT_EQ(missing, 0);
    EXPECT_GE(db.ExecuteScalar("SELECT count(*) FROM log;"), int(reported.size()));
}

} // namespace
