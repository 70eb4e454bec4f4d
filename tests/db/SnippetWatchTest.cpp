// Runs a console event loop, as the core library is built without the GUI.
#define wxUSE_GUI 0

#include "core/snippets/SNDataProvider.h"
#include "db/SnippetTestUtil.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/sstream.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace snippettest;
using Clock = std::chrono::steady_clock;

struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/3"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override
    {
        reloads.push_back(Clock::now());
        if (onReload)
            onReload();
    }
    std::vector<Clock::time_point> reloads;
    std::function<void()> onReload;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A store opened before the event loop runs watches once it runs; another
// program's atomic replace leads to one reload 10 s after it, the store's
// own save to none.
TEST(SnippetWatch, StoreOpenedBeforeTheLoopReloadsAfterAnOutsideReplace)
{
    wxInitializer init;
    ASSERT_TRUE(init.IsOk());
    wxStringInputStream noFile(wxString{});
    auto* config = new wxFileConfig(noFile);
    config->Write("/Options/WatchSnippetsDB", true);
    delete wxConfigBase::Set(config);

    testsupport::TempDir dir;
    const std::string path = dir.File("snippets.sdb");
    Exec(path, std::string(kCommon) + "INSERT INTO common(name) VALUES ('a');");
    const std::string replacement = dir.File("replacement.db");
    Exec(replacement, std::string(kCommon) + "INSERT INTO common(name) VALUES ('theirs');");

    Owner owner;
    SNDataProvider store(&owner, false, EventLoopTimers());
    ASSERT_TRUE(store.Open(wxString::FromUTF8(path), wxString()));
    EXPECT_FALSE(store.IsWatching());

    wxEventLoopBase* loop = new wxEventLoop;
    std::unique_ptr<wxEventLoopBase> loopOwner(loop);
    owner.onReload = [loop] { loop->ScheduleExit(); };

    bool watchingInLoop = false, ownSaveOk = false;
    Clock::time_point replacedAt;
    auto timers = EventLoopTimers();
    auto ownSave = timers(1, [&] {
        watchingInLoop = store.IsWatching();
        store.GetDatabase()->ExecuteUpdate("INSERT INTO common(name) VALUES ('mine')");
        store.NeedSaveDatabase();
        ownSaveOk = store.SaveDatabase();
    });
    auto replace = timers(2, [&] {
        const auto r = testsupport::Run({"/bin/sh", "-c", "cp \"$0\" \"$1.x\" && mv \"$1.x\" \"$1\"", replacement, path});
        replacedAt = Clock::now();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    });
    auto deadline = timers(3, [loop] { loop->ScheduleExit(); });
    const Clock::time_point start = Clock::now();
    ownSave->StartOnce(500);
    // After the own save's reload tick (10 s after its rename) has passed.
    replace->StartOnce(12000);
    deadline->StartOnce(30000);
    loop->Run();

    EXPECT_TRUE(watchingInLoop);
    EXPECT_TRUE(ownSaveOk);
    ASSERT_EQ(owner.reloads.size(), 1u) << "after " << Seconds(Clock::now() - start) << " s";
    const double after = Seconds(owner.reloads[0] - replacedAt);
    EXPECT_GE(after, 9.0);
    EXPECT_LE(after, 11.0);
    store.Close();
    delete wxConfigBase::Set(nullptr);
}

} // namespace
