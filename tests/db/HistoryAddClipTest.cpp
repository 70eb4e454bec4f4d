#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "support/Process.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>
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

// The default VFS with a fault: the first write of a page that holds any of
// the given bytes fails as a full disk would. What SQLite writes while the
// cache is too small to keep a transaction is the pages themselves, so a
// large clip's blob reaches this while its pieces are written.
class FailingWrites
{
public:
    FailingWrites()
    {
        s_self = this;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs.iVersion = 2;
        m_vfs.mxPathname = m_real->mxPathname;
        m_vfs.zName = "failing-writes";
        m_vfs.szOsFile = int(sizeof(File)) + m_real->szOsFile;
        m_vfs.xOpen = &FailingWrites::Open;
        // The rest as the real one does it, asked as itself.
        m_vfs.xDelete = [](sqlite3_vfs*, const char* n, int sync) { return Vfs()->xDelete(Vfs(), n, sync); };
        m_vfs.xAccess = [](sqlite3_vfs*, const char* n, int f, int* r) { return Vfs()->xAccess(Vfs(), n, f, r); };
        m_vfs.xFullPathname = [](sqlite3_vfs*, const char* n, int size, char* out) {
            return Vfs()->xFullPathname(Vfs(), n, size, out);
        };
        m_vfs.xDlOpen = [](sqlite3_vfs*, const char* n) { return Vfs()->xDlOpen(Vfs(), n); };
        m_vfs.xDlError = [](sqlite3_vfs*, int n, char* out) { Vfs()->xDlError(Vfs(), n, out); };
        m_vfs.xDlSym = [](sqlite3_vfs*, void* h, const char* n) { return Vfs()->xDlSym(Vfs(), h, n); };
        m_vfs.xDlClose = [](sqlite3_vfs*, void* h) { Vfs()->xDlClose(Vfs(), h); };
        m_vfs.xRandomness = [](sqlite3_vfs*, int n, char* out) { return Vfs()->xRandomness(Vfs(), n, out); };
        m_vfs.xSleep = [](sqlite3_vfs*, int us) { return Vfs()->xSleep(Vfs(), us); };
        m_vfs.xCurrentTime = [](sqlite3_vfs*, double* t) { return Vfs()->xCurrentTime(Vfs(), t); };
        m_vfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) { return Vfs()->xGetLastError(Vfs(), n, out); };
        m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) {
            return Vfs()->iVersion >= 2 && Vfs()->xCurrentTimeInt64 ? Vfs()->xCurrentTimeInt64(Vfs(), t)
                                                                      : SQLITE_ERROR;
        };
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FailingWrites()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
        s_self = nullptr;
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    // Armed with the probes: a write holding one of them fails, once.
    void FailAtWriteOf(std::vector<std::string> probes)
    {
        m_probes = std::move(probes);
        m_failed = false;
    }
    bool Failed() const { return m_failed; }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static sqlite3_vfs* Vfs() { return s_self->m_real; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = s_self->m_real->xOpen(s_self->m_real, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK || !file->real->pMethods) {
            file->base.pMethods = nullptr;
            return rc;
        }
        s_self->m_methods = *file->real->pMethods;
        s_self->m_methods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
        s_self->m_methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return Real(f)->pMethods->xRead(Real(f), b, n, o);
        };
        s_self->m_methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            if (s_self->Hit(b, size_t(n)))
                return SQLITE_FULL;
            return Real(f)->pMethods->xWrite(Real(f), b, n, o);
        };
        s_self->m_methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
            return Real(f)->pMethods->xTruncate(Real(f), n);
        };
        s_self->m_methods.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
        s_self->m_methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
            return Real(f)->pMethods->xFileSize(Real(f), n);
        };
        s_self->m_methods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        s_self->m_methods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        s_self->m_methods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
        };
        s_self->m_methods.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return Real(f)->pMethods->xFileControl(Real(f), op, a);
        };
        s_self->m_methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        s_self->m_methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        // Shared memory (WAL) and memory mapping are not needed here.
        s_self->m_methods.iVersion = 1;
        file->base.pMethods = &s_self->m_methods;
        return rc;
    }

    bool Hit(const void* bytes, size_t n)
    {
        if (m_failed || m_probes.empty())
            return false;
        const std::string_view page(static_cast<const char*>(bytes), n);
        for (const std::string& probe : m_probes)
            if (page.find(probe) != std::string_view::npos) {
                m_failed = true;
                return true;
            }
        return false;
    }

    static inline FailingWrites* s_self = nullptr;
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    sqlite3_io_methods m_methods{};
    std::vector<std::string> m_probes;
    bool m_failed = false;
};

// A large clip is written into its row piece by piece in one transaction:
// a write that fails at any piece rolls all of it back. No row, none of
// the clip's bytes in the file, no transaction left open; the next clip
// is committed, and the clip itself is stored whole when tried again.
TEST(HistoryAddClip, LargeClipFailingAtAnyPieceLeavesNoRowAndNoPartOfItsBlob)
{
    constexpr size_t kPiece = 1 << 20;
    constexpr size_t kLength = 3 * kPiece + kPiece / 2; // four pieces, the last one half
    const MCContentData clip = ClipWithBlobOf(kLength, 7);
    const wxMemoryBuffer blob = Blob(clip);
    ASSERT_EQ(blob.GetDataLen(), kLength);
    const std::string bytes(static_cast<const char*>(blob.GetData()), blob.GetDataLen());
    // Stretches of one piece, each far from a page's edge somewhere.
    const auto probesOf = [&](size_t piece) {
        std::vector<std::string> probes;
        const size_t end = std::min(kLength, (piece + 1) * kPiece);
        for (size_t at = piece * kPiece + 100; at + 48 <= end; at += 997)
            probes.push_back(bytes.substr(at, 48));
        return probes;
    };
    const auto fileHolds = [](const std::string& path, const std::vector<std::string>& probes) {
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& probe : probes)
            if (file.find(probe) != std::string::npos)
                return true;
        return false;
    };
    for (size_t piece = 0; piece < (kLength + kPiece - 1) / kPiece; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece + 1));
        testsupport::TempDir dir;
        const wxString path = dir.File("h.db");
        FailingWrites disk;
        MyDataProvider p;
        ASSERT_TRUE(p.Open(path, ""));
        DuplicateList list(5, &p);
        ASSERT_GT(p.AddNewLogEntry(TextClip("before"), &list, true), 0);
        // Too small a cache to hold the clip: its pages go to the file as
        // its pieces are written.
        p.GetDatabase()->ExecuteUpdate("PRAGMA cache_size = 16;");
        const int pages = p.GetDatabase()->ExecuteScalar("PRAGMA page_count;");
        disk.FailAtWriteOf(probesOf(piece));
        {
            LogCapture log;
            EXPECT_EQ(p.AddNewLogEntry(clip, &list, true), -1);
            EXPECT_TRUE(log.Has("Can't insert clip into database.")) << log.All();
        }
        ASSERT_TRUE(disk.Failed()) << "no write of this piece reached the file";
        disk.FailAtWriteOf({});
        EXPECT_EQ(sqlite3_get_autocommit(p.GetDatabase()->GetDatabaseHandle()), 1) << "no transaction left open";
        EXPECT_EQ(Count(p), 1) << "a row was left";
        EXPECT_EQ(p.GetDatabase()->ExecuteScalar("PRAGMA page_count;"), pages);
        for (size_t other = 0; other <= piece; ++other)
            EXPECT_FALSE(fileHolds(path.utf8_string(), probesOf(other))) << "piece " << other + 1 << " is in the file";
        {
            MyDataProvider reader;
            ASSERT_TRUE(reader.Open(path, ""));
            EXPECT_EQ(Count(reader), 1) << "what another connection sees";
            auto check = reader.GetDatabase()->ExecuteQuery("PRAGMA integrity_check;");
            ASSERT_TRUE(check.NextRow());
            EXPECT_EQ(check.GetString(0), "ok");
        }
        ASSERT_GT(p.AddNewLogEntry(TextClip("after"), &list, true), 0);
        const int32_t id = p.AddNewLogEntry(clip, &list, true);
        ASSERT_GT(id, 0) << "the clip is refused for good";
        EXPECT_TRUE(p.StoredBlobIs(*p.GetDatabase(), id, blob.GetData(), blob.GetDataLen()));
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
