// The reads of the history file that SQLite does not make (the looks at its
// header when it does not open, the copy a change of password writes) while
// a connection of this program holds the file: the file stays this
// program's, so another program asking for it meanwhile is refused. Closing
// any descriptor of the file ends every lock the process holds on it, so
// they read through the one the program keeps.

#include "core/history/DuplicateList.h"
#include "core/history/HistoryFileLook.h"
#include "core/history/LockWaiter.h"
#include "core/history/MyDataProvider.h"
#include "core/tools/HistoryReKey.h"
#include "db/HistoryTestUtil.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

namespace {

TEST(HistoryFileReads, LeaveTheFileToThisProgram)
{
    struct Case
    {
        const char* name;
        std::function<void(const wxString& file)> read;
    };
    const Case cases[] = {
        {"the look at a file no password opens", [](const wxString& file) { NoPasswordOpensHistoryFile(file); }},
        {"the lock waiter's look for a key", [](const wxString& file) { history::HasPlainDatabaseHeader(file); }},
        // Stopped after its first slice: the file stays where it is.
        {"the copy of a change of password",
         [](const wxString& file) {
             EXPECT_FALSE(ReKeyHistoryFile(file, wxString(), "new key", nullptr, [] { return false; }).ok);
         }},
    };
    testsupport::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("history" + std::to_string(++n) + ".db");
        const wxString file = wxString::FromUTF8(path);
        {
            MyDataProvider seed;
            ASSERT_TRUE(seed.Open(file, wxString()));
            DuplicateList none(0, &seed);
            ASSERT_GT(seed.AddNewLogEntry(historytest::TextClip("a clip"), &none, false), 0);
        }
        // A search of this program's reads the file.
        HistoryDatabaseConnection reading;
        reading.Open(file, wxString(), SQLITE_OPEN_READONLY);
        reading.Begin();
        ASSERT_EQ(reading.ExecuteScalar("SELECT count(*) FROM log;"), 1);

        c.read(file);
        const testsupport::ProcessResult other = testsupport::Run({LOCK_PEER, path, "", "0", "0"});
        EXPECT_NE(other.err.find("cannot lock"), std::string::npos) << "another program took the file: " << other.err;

        reading.Rollback();
        reading.Close();
        EXPECT_NE(testsupport::Run({LOCK_PEER, path, "", "0", "0"}).err.find("held"), std::string::npos)
            << "free once this program has let go";
    }
}

} // namespace
