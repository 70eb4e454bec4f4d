// A snippet store killed while it saves leaves its file either as it was
// before that save or as that save wrote it, never a damaged one: a child
// process saves a growing store again and again and reports each save that
// returned; it is killed without warning in the middle of the run.

#include "core/snippets/SNDataProvider.h"
#include "db/SQLite.h"
#include "db/SnippetTestUtil.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

using namespace snippettest;

constexpr const char* kChildStoreVariable = "KESTRIVON_SNIPPET_DURABILITY_DB";

struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/2"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
};

TEST(SnippetSaveDurability, ChildSavesUntilKilled)
{
    const char* path = std::getenv(kChildStoreVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the child of KilledSaveLeavesTheOldOrTheNewFile";
    Owner owner;
    FakeTimers timers;
    SNDataProvider store(&owner, false, timers.Factory());
    ASSERT_TRUE(store.Open(wxString::FromUTF8(path), wxString()));
    // Large rows, so that a save takes long enough to be hit.
    const wxString filler(wxUniChar('x'), 200000);
    for (int i = 1; i < 100000; ++i) {
        SNDataPtr item = CreateSnippetData(SNT_TEXT);
        item->name = wxString::Format("saved %d", i);
        item->data = filler;
        item->pid = 0;
        item->pos = i;
        ASSERT_TRUE(store.SaveSnippetData(item));
        ASSERT_TRUE(store.SaveDatabase());
        std::fprintf(stderr, "saved %d\n", i);
        std::fflush(stderr);
    }
}

TEST(SnippetSaveDurability, KilledSaveLeavesTheOldOrTheNewFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("durable.sdb");
    Exec(path, kCommon);
    ASSERT_EQ(setenv(kChildStoreVariable, path.c_str(), 1), 0);
    testsupport::Child child({"/proc/self/exe", "--gtest_filter=SnippetSaveDurability.ChildSavesUntilKilled"});
    unsetenv(kChildStoreVariable);

    ASSERT_TRUE(child.WaitForStderr("saved 12\n", std::chrono::seconds(120))) << child.StderrSoFar();
    child.Signal(SIGKILL);
    const auto ended = child.Wait(std::chrono::seconds(10));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal, SIGKILL);

    // Only complete lines are reports.
    int lastReported = 0;
    std::istringstream lines(ended->err);
    std::string line;
    while (std::getline(lines, line)) {
        if (lines.eof())
            break;
        int n = 0;
        if (std::sscanf(line.c_str(), "saved %d", &n) == 1)
            lastReported = n;
    }
    ASSERT_GE(lastReported, 12);

    wxSQLite3::Database db;
    db.Open(wxString::FromUTF8(path));
    EXPECT_EQ(db.ExecuteQuery("PRAGMA integrity_check;").GetString(0), "ok");
    const int rows = db.ExecuteScalar("SELECT count(*) FROM common");
    // The last reported save, or the one after it when the kill came between
    // its rename and its report.
    EXPECT_TRUE(rows == lastReported || rows == lastReported + 1) << rows << " rows, last report " << lastReported;
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM common WHERE length(data) != 200000"), 0);
    db.Close();
}

} // namespace
