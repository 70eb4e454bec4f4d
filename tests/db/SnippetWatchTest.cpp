// Runs a console event loop, as the core library is built without the GUI.
#define wxUSE_GUI 0

#include "core/snippets/SNDataProvider.h"
#include "db/SnippetTestUtil.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace snippettest;

struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/3"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override { ++reloads; }
    int reloads = 0;
};

// A store opened before the event loop runs watches once it runs; another
// program's atomic replace starts the reload delay and leads to one reload
// when it runs out, the store's own save to none. The reload timer is the
// test's: it fires when the test says, the file events are real.
TEST(SnippetWatch, StoreOpenedBeforeTheLoopReloadsAfterAnOutsideReplace)
{
    wxInitializer init;
    ASSERT_TRUE(init.IsOk());
    auto* config = testsupport::SettingsFromText("").release();
    config->Write("/Options/WatchSnippetsDB", true);
    delete wxConfigBase::Set(config);

    testsupport::TempDir dir;
    const std::string path = dir.File("snippets.sdb");
    Exec(path, std::string(kCommon) + "INSERT INTO common(name) VALUES ('a');");
    const std::string replacement = dir.File("replacement.db");
    Exec(replacement, std::string(kCommon) + "INSERT INTO common(name) VALUES ('theirs');");

    FakeTimers fakes;
    auto real = EventLoopTimers();
    SnippetTimerFactory timers = [&](int id, std::function<void()> onFire) {
        return id == SNDataProvider::kReloadTimerId ? fakes.Factory()(id, std::move(onFire))
                                                    : real(id, std::move(onFire));
    };
    Owner owner;
    SNDataProvider store(&owner, false, timers);
    ASSERT_TRUE(store.Open(wxString::FromUTF8(path), wxString()));
    EXPECT_FALSE(store.IsWatching());
    FakeTimer& reload = *fakes.byId.at(SNDataProvider::kReloadTimerId);

    wxEventLoopBase* loop = new wxEventLoop;
    std::unique_ptr<wxEventLoopBase> loopOwner(loop);

    // Each step waits for what the one before set off, checked on every
    // tick of the loop; the deadline ends the loop whatever happened.
    enum class Step { Watching, OwnSaveSeen, ReplaceSeen, Done } step = Step::Watching;
    bool ownSaveOk = false;
    int reloadsAfterOwnSave = -1, startsBefore = 0;
    std::unique_ptr<SnippetTimer> tick;
    auto onTick = [&] {
        switch (step) {
        case Step::Watching:
            if (!store.IsWatching())
                break;
            startsBefore = reload.starts;
            store.GetDatabase()->ExecuteUpdate("INSERT INTO common(name) VALUES ('mine')");
            store.NeedSaveDatabase();
            ownSaveOk = store.SaveDatabase();
            step = Step::OwnSaveSeen;
            break;
        case Step::OwnSaveSeen: {
            if (reload.starts == startsBefore)
                break;
            EXPECT_EQ(reload.lastMs, SNDataProvider::kReloadDelayMs);
            reload.Fire();
            reloadsAfterOwnSave = owner.reloads;
            startsBefore = reload.starts;
            const auto r = testsupport::Run(
                {"/bin/sh", "-c", "cp \"$0\" \"$1.x\" && mv \"$1.x\" \"$1\"", replacement, path});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            step = Step::ReplaceSeen;
            break;
        }
        case Step::ReplaceSeen:
            if (reload.starts == startsBefore)
                break;
            EXPECT_EQ(reload.lastMs, SNDataProvider::kReloadDelayMs);
            EXPECT_EQ(owner.reloads, 0) << "reloaded before the delay ran out";
            reload.Fire();
            step = Step::Done;
            loop->ScheduleExit();
            return;
        case Step::Done:
            return;
        }
        tick->StartOnce(10);
    };
    tick = real(1, onTick);
    auto deadline = real(2, [loop] { loop->ScheduleExit(); });
    tick->StartOnce(10);
    deadline->StartOnce(30000);
    loop->Run();

    ASSERT_EQ(step, Step::Done) << "the file events never came";
    EXPECT_TRUE(ownSaveOk);
    EXPECT_EQ(reloadsAfterOwnSave, 0) << "the store's own save was reloaded";
    EXPECT_EQ(owner.reloads, 1);
    store.Close();
    delete wxConfigBase::Set(nullptr);
}

} // namespace
