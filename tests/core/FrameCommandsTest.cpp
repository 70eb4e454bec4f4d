// The frame's program-wide commands without a window: menu states, labels,
// the update-check schedule, the tray icon's retry schedule and the
// program's web links.

#include "core/shell/FrameCommands.h"
#include "core/shell/ProgramLinks.h"
#include "core/shell/UpdateCheckSchedule.h"

#include "support/TempDir.h"
#include "support/TestClock.h"
#include "support/WxBaseEnvironment.h"
#include "support/GermanCatalog.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/translation.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using framecmd::FrameCommandInputs;

// The starting point has all options off and a capturing tab whose database is open on disk. The
// tests change single fields from here, so each result can be traced to one input.
FrameCommandInputs Inputs()
{
    FrameCommandInputs in;
    in.monitorClipboard = false;
    in.hideWindowAfter = false;
    in.showStarsInList = false;
    in.autoShowSmartCaptureMenu = false;
    in.alwaysOnTop = false;
    in.catchTabExists = true;
    in.catchTabDatabaseOpen = true;
    in.catchTabDatabasePath = "/home/u/.local/share/kestrivon/history.db";
    return in;
}

TEST(FrameCommands, CheckItemsFollowTheirOwnOptionOnly)
{
    struct Case
    {
        int id;
        // A pointer to a member lets one table name both the command and the input it should
        // follow; the loop sets that input through in.*c.option.
        bool FrameCommandInputs::*option;
    };
    const Case cases[] = {
        {framecmd::MonitorClipboard, &FrameCommandInputs::monitorClipboard},
        {framecmd::HideAfterPasting, &FrameCommandInputs::hideWindowAfter},
        {framecmd::ShowStars, &FrameCommandInputs::showStarsInList},
        {framecmd::AutoShowSmartCaptureMenu, &FrameCommandInputs::autoShowSmartCaptureMenu},
        {framecmd::AlwaysOnTop, &FrameCommandInputs::alwaysOnTop},
    };
    // Each option is switched on alone and all five items are read, 25 pairs in all. An item wired
    // to the wrong option fails twice: it is checked for another's option and not for its own.
    for (const Case& c : cases) {
        FrameCommandInputs in = Inputs();
        in.*c.option = true;
        for (const Case& other : cases) {
            auto state = framecmd::FrameCommandUpdate(other.id, in);
            ASSERT_TRUE(state) << other.id;
            // The check mark is optional and must be present before the next line reads its value.
            ASSERT_TRUE(state->checked) << other.id;
            EXPECT_EQ(*state->checked, other.id == c.id) << c.id << " set, " << other.id << " read";
            EXPECT_TRUE(state->enabled);
            EXPECT_TRUE(framecmd::FindFrameCommand(other.id)->checkItem);
        }
    }
}

TEST(FrameCommands, CleanupAndLockAreEnabledOnlyWhenThereIsSomethingToDo)
{
    // Cleaning up needs a database that is open and on disk, so ":memory:" turns it off. Locking
    // follows the encryption flag alone, which is why the locked row has it enabled while cleanup
    // is not.
    struct Case
    {
        const char* name;
        bool exists, open;
        const char* path;
        bool encrypted;
        bool cleanup, lock;
    };
    const Case cases[] = {
        {"open on disk", true, true, "/tmp/h.db", false, true, false},
        {"in memory", true, true, ":memory:", false, false, false},
        {"locked", true, false, "/tmp/h.db", true, false, true},
        {"no capturing tab", false, false, "", false, false, false},
        {"encrypted and open", true, true, "/tmp/h.db", true, true, true},
    };
    for (const Case& c : cases) {
        FrameCommandInputs in = Inputs();
        in.catchTabExists = c.exists;
        in.catchTabDatabaseOpen = c.open;
        in.catchTabDatabasePath = c.path;
        in.anyEncryptedDatabaseOpen = c.encrypted;
        auto cleanup = framecmd::FrameCommandUpdate(framecmd::CleanupWizard, in);
        auto lock = framecmd::FrameCommandUpdate(framecmd::LockAllDatabases, in);
        ASSERT_TRUE(cleanup && lock);
        EXPECT_EQ(cleanup->enabled, c.cleanup) << c.name;
        EXPECT_EQ(lock->enabled, c.lock) << c.name;
        // This asks whether a check mark exists at all, not whether it is set; the two commands
        // must leave it empty.
        EXPECT_FALSE(cleanup->checked || lock->checked) << c.name;
    }
}

TEST(FrameCommands, OtherIdsGoToTheTabAndLabelsCarryDialogDotsAndKeys)
{
    FrameCommandInputs in = Inputs();
    // An empty result means that the id is not one of the frame's commands, so the caller has to
    // look elsewhere.
    for (int id : {-1, 0, 10108, 10200, 5000})
        EXPECT_FALSE(framecmd::FrameCommandUpdate(id, in)) << id;
    for (const auto& c : framecmd::FrameCommands()) {
        auto state = framecmd::FrameCommandUpdate(c.id, in);
        ASSERT_TRUE(state) << c.label;
        // The state has a check mark exactly when the command table declares a check item, which
        // keeps the two descriptions of a command in step.
        EXPECT_EQ(state->checked.has_value(), c.checkItem) << c.label;
    }
    // A label is made of the text, three dots if the command opens a window, and the key after a
    // tab. An unknown id gives an empty label.
    EXPECT_EQ(framecmd::FrameCommandMenuLabel(framecmd::Options), "&Options...\tF4");
    EXPECT_EQ(framecmd::FrameCommandMenuLabel(framecmd::HideAfterPasting),
              "Hide after copying or pasting\tCtrl+F2");
    EXPECT_EQ(framecmd::FrameCommandMenuLabel(framecmd::Exit), "E&xit\tAlt+X");
    EXPECT_EQ(framecmd::FrameCommandMenuLabel(framecmd::CleanupWizard), "&Clean up database...");
    EXPECT_EQ(framecmd::FrameCommandMenuLabel(framecmd::HomePage), "&Visit homepage");
    EXPECT_EQ(framecmd::FrameCommandMenuLabel(4242), "");
    EXPECT_EQ(framecmd::MonitoringNotificationText(true), "Monitor clipboard: Enabled");
    EXPECT_EQ(framecmd::MonitoringNotificationText(false), "Monitor clipboard: Disabled");
}

// Under the German interface a command that opens a window ends in the
// German texts' "…" (the whole label is one text of the catalog), not in
// the English dots after a German word.
TEST(FrameCommands, GermanLabelsEndInTheGermanEllipsis)
{
    // The toolkit has to stay initialised while its catalog is in use, so this object lives until
    // the end of the test.
    const wxInitializer wx;
    ASSERT_TRUE(testsupport::UseGermanCatalog());
    const struct
    {
        int id;
        const char* label;
    } cases[] = {
        {framecmd::Options, "&Einstellungen …\tF4"},
        {framecmd::CleanupWizard, "Datenbank &bereinigen …"},
        {framecmd::WhatsNew, "Neuigkeiten …"},
        {framecmd::Exit, "&Beenden\tAlt+X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framecmd::FrameCommandMenuLabel(c.id).utf8_string(), c.label);
    // The catalog holds for the whole process. Removing it lets the tests that run later see the
    // English labels again.
    wxTranslations::Set(nullptr);
}

TEST(UpdateCheckSchedule, FirstCheckAfterThreeMinutesThenDaily)
{
    // The clock does not start at zero, so a schedule that counted from zero and not from its
    // creation would report a wrong delay.
    TestClock clock(5000);
    UpdateCheckSchedule s(clock);
    EXPECT_FALSE(s.Periodic());
    EXPECT_EQ(s.DelayUntilDueMs(), 180000);
    clock.Advance(179999);
    // A timer that fires too early must neither check nor restart the wait: 180000 - 179999 leaves
    // 1 ms.
    EXPECT_EQ(s.OnTimer(true, false), UpdateCheckSchedule::Check::None); // fired early
    EXPECT_EQ(s.DelayUntilDueMs(), 1);
    clock.Advance(1);
    EXPECT_EQ(s.OnTimer(true, false), UpdateCheckSchedule::Check::Startup);
    EXPECT_TRUE(s.Periodic());
    EXPECT_EQ(s.DelayUntilDueMs(), 86400000);
    clock.Advance(86400000 - 1);
    EXPECT_EQ(s.OnTimer(true, false), UpdateCheckSchedule::Check::None);
    clock.Advance(1);
    EXPECT_EQ(s.OnTimer(true, false), UpdateCheckSchedule::Check::Daily);
    // The check comes 300 ms late, yet the next wait is a full 86400000 ms and not 86399700, so
    // delays move the schedule and never shorten a day.
    clock.Advance(86400000 + 300); // late timer: the next day counts from this check
    EXPECT_EQ(s.OnTimer(true, false), UpdateCheckSchedule::Check::Daily);
    EXPECT_EQ(s.DelayUntilDueMs(), 86400000);
}

TEST(UpdateCheckSchedule, NoUpdaterOrClosingStopsTheSchedule)
{
    // One variable covers both reasons to stop: with false there is no updater and the program is
    // not closing, with true there is an updater but the program is closing.
    for (bool updater : {false, true}) {
        TestClock clock(0);
        UpdateCheckSchedule s(clock);
        clock.Advance(180000);
        EXPECT_EQ(s.OnTimer(updater, /*closing*/ updater), UpdateCheckSchedule::Check::None);
        EXPECT_TRUE(s.Stopped());
        clock.Advance(86400000);
        // A stop is final. A day later, with an updater present and nothing closing, the timer
        // still leads to no check.
        EXPECT_EQ(s.OnTimer(true, false), UpdateCheckSchedule::Check::None);
    }
}

TEST(ProgramLinks, OnlyTheProgramsOwnHttpsLinksAreOpened)
{
    struct Case
    {
        const char* url;
        bool own;
    };
    const Case cases[] = {
        {"https://example.org/help?v=5.7.5&s=mm", true},
        {"https://example.org/community", true},
        {"https://example.org", false},
        {"https://example.org.evil.example/", false},
        {"https://example.org@evil.example/", false},
        {"http://example.org/help", false},
        {"file:///etc/passwd", false},
        {"https://example.org/a b", false},
        {"https://example.org/a\nb", false},
        {"https://example.org/a\\b", false},
        {"--help https://example.org/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programlinks::IsProgramLink(wxString::FromUTF8(c.url)), c.own) << c.url;
    // The link already has a query, so the source is joined with "&" and not with a second "?".
    EXPECT_EQ(programlinks::WithSource("https://example.org/?v=1", programlinks::kMainMenuSource),
              "https://example.org/?v=1&s=mm");
    EXPECT_TRUE(programlinks::IsProgramLink(programlinks::CommunityPageLink()));
}

// The opener gets the link as one argument, never through a shell.
TEST(ProgramLinks, TheDesktopOpenerGetsTheLinkAsOneArgument)
{
    testsupport::TempDir dir;
    const std::string log = dir.File("argv");
    {
        // This script stands in for the desktop's opener and writes each argument on its own line.
        // It fills a temporary file and then renames it, so the loop below finds either no log or
        // a complete one.
        std::ofstream script(dir.File("xdg-open"));
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << log
               << ".tmp\nmv " << log << ".tmp " << log << "\n";
    }
    // The script needs the right to run; without it the search would go on to the next folder in
    // PATH.
    chmod(dir.File("xdg-open").c_str(), 0700);
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path() + ":" + oldPath).c_str(), 1);

    // The refused link must not reach the opener either, since the log is later compared with the
    // accepted link alone.
    EXPECT_FALSE(programlinks::OpenProgramLink("https://evil.example/;touch x"));
    // The characters "&", ";" and "$(" would all be acted on by a shell, so they come through
    // unchanged only if none is involved.
    const wxString link = "https://example.org/help?v=1&s=mm;$(id)";
    EXPECT_TRUE(programlinks::OpenProgramLink(link));
    std::string got;
    // The test does not rely on the opener having finished when the call returns. It looks for the
    // log every 10 ms and gives up after 10 seconds, with an empty result that fails below.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log);
        if (in) {
            std::ostringstream s;
            s << in.rdbuf();
            got = s.str();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setenv("PATH", oldPath.c_str(), 1);
    // Exactly one line shows that the link arrived as a single argument; had it been split, the
    // script would have written several.
    EXPECT_EQ(got, link.utf8_string() + "\n");
}

} // namespace
