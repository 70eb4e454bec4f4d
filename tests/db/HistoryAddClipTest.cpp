#include "core/DuplicateList.h"
#include "core/MyDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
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
