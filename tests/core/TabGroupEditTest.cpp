// The tab groups as the database pages change them: new tab at the first
// free number, exchange through the temporary group, delete and close the
// gap, refusals that leave the store untouched, keys in any letter case,
// the shared-file check (as the file system names files) and the checks of
// a database path.

#include "core/shell/TabGroupEdit.h"
#include "core/shell/TabKeys.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

std::unique_ptr<ConfigStore> ConfigFromText(const char* text)
{
    return testsupport::SettingsFromText(text);
}

// The whole store as text. Comparing two dumps also catches changed keys and stray groups that
// Tabs() does not list.
wxString Dump(const ConfigStore& config)
{
    return wxString::FromUTF8(config.Lines().Text());
}

// "n:type:name" for every group in order.
wxString Tabs(const wxConfigBase& config)
{
    wxString out;
    // Mid(5) drops the leading "/Tab/" and leaves the number. An inactive tab gets a "-" after its
    // name, and Trim() removes the space left after the last group.
    for (const TabGroup& g : ReadTabGroups(config))
        out << g.group.Mid(5) << ":" << g.type << ":" << g.name << (g.active ? "" : "-") << " ";
    return out.Trim();
}

// The kinds of tab that count as usable in the check for the last active tab; a group with another
// type, such as 7 below, does not.
bool BothKinds(long type)
{
    return type == kTabHistory || type == kTabSnippets;
}

// Only tab 3 is inactive, so the "-" must travel with the name B when groups are moved. This shows
// that the whole group moved and not just its name.
const char* kFourTabs = "[Tab/1]\ntype=1\nTabName=H\n"
                        "[Tab/2]\ntype=2\nTabName=A\nDBPath=/d/a.sdb\n"
                        "[Tab/3]\ntype=2\nTabName=B\nDBPath=/d/b.sdb\nactive=0\n"
                        "[Tab/4]\ntype=2\nTabName=C\nDBPath=/d/c.sdb\n";

} // namespace

TEST(TabGroupEdit, SwapExchangesNeighboursAndLeavesNoTemporaryGroup)
{
    auto config = ConfigFromText(kFourTabs);
    // A current path other than the root, so that the test notices if the swap moves it and does
    // not put it back. Relative keys read later through the same config depend on it.
    config->SetPath("/Options");
    const tabedit::Outcome out = tabedit::SwapTabGroups(*config, 3, 2);
    ASSERT_TRUE(out.done) << out.why;
    EXPECT_EQ(Tabs(*config), "1:1:H 2:2:B- 3:2:A 4:2:C");
    EXPECT_FALSE(config->HasGroup("/Tab/TEMPTEMPTEMP"));
    EXPECT_EQ(config->GetPath(), "/Options");
    // The renames give the old and the final group of both tabs, without the step through the
    // temporary group. They describe one exchange and have to be applied together: taken one after
    // the other, a reference to /Tab/3 would become /Tab/2 and then /Tab/3 again.
    ASSERT_EQ(out.renames.size(), 2u);
    EXPECT_EQ(out.renames[0].from, "/Tab/3");
    EXPECT_EQ(out.renames[0].to, "/Tab/2");
    EXPECT_EQ(out.renames[1].from, "/Tab/2");
    EXPECT_EQ(out.renames[1].to, "/Tab/3");

    // Back again gives the original order.
    ASSERT_TRUE(tabedit::SwapTabGroups(*config, 2, 3).done);
    EXPECT_EQ(Tabs(*config), "1:1:H 2:2:A 3:2:B- 4:2:C");
}

TEST(TabGroupEdit, DeleteRenumbersTheFollowingGroupsAndNewTabAppends)
{
    auto config = ConfigFromText(kFourTabs);
    // Group 2 goes, then 3 moves to 2 and 4 moves to 3. The renames are listed in ascending order,
    // so each target number is already vacant when its turn comes. The deleted group has no entry
    // among them.
    const tabedit::Outcome out = tabedit::DeleteTabGroup(*config, 2);
    ASSERT_TRUE(out.done) << out.why;
    EXPECT_EQ(Tabs(*config), "1:1:H 2:2:B- 3:2:C");
    EXPECT_FALSE(config->HasGroup("/Tab/4"));
    EXPECT_FALSE(config->HasGroup("/Tab/TEMPTEMPTEMP"));
    ASSERT_EQ(out.renames.size(), 2u);
    EXPECT_EQ(out.renames[0].from + ">" + out.renames[0].to, "/Tab/3>/Tab/2");
    EXPECT_EQ(out.renames[1].from + ">" + out.renames[1].to, "/Tab/4>/Tab/3");

    // The last group deleted: nothing to renumber.
    ASSERT_TRUE(tabedit::DeleteTabGroup(*config, 3).done);
    EXPECT_EQ(Tabs(*config), "1:1:H 2:2:B-");

    // Groups 1 and 2 are left, so the new tab must become /Tab/3. AddSnippetTab returns the path
    // of the group it wrote.
    EXPECT_EQ(tabedit::FirstFreeTabNumber(*config), 3);
    EXPECT_EQ(tabedit::AddSnippetTab(*config, wxString::FromUTF8("/d/ü x.sdb"), wxString::FromUTF8("ü x")), "/Tab/3");
    EXPECT_EQ(Tabs(*config), wxString::FromUTF8("1:1:H 2:2:B- 3:2:ü x"));
    EXPECT_EQ(config->Read("/Tab/3/DBPath"), wxString::FromUTF8("/d/ü x.sdb"));
    // The default passed here is true, so a missing key would fail the test: the new tab must have
    // ReadOnly written out as false.
    EXPECT_FALSE(config->ReadBool("/Tab/3/ReadOnly", true));
}

// A refused change writes nothing at all.
TEST(TabGroupEdit, RefusalsLeaveTheStoreAsItWas)
{
    struct Case
    {
        const char* what;
        // Appended to kFourTabs, so a case can add a leftover group without repeating the four
        // tabs.
        const char* extra;
        bool swap;
        // A deletion uses only a; b is then 0 and is not passed on.
        int a, b;
    } const cases[] = {
        {"leftover temporary group, swap", "[Tab/TEMPTEMPTEMP]\nx=1\n", true, 2, 3},
        {"leftover temporary group, delete", "[Tab/TEMPTEMPTEMP]\nx=1\n", false, 2, 0},
        {"missing neighbour", "", true, 4, 5},
        {"missing group", "", false, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = ConfigFromText((std::string(kFourTabs) + c.extra).c_str());
        // Taken before the call, so that the comparison below shows even a half-finished change,
        // such as one group already moved to the temporary name.
        const wxString before = Dump(*config);
        const tabedit::Outcome out = c.swap ? tabedit::SwapTabGroups(*config, c.a, c.b)
                                            : tabedit::DeleteTabGroup(*config, c.a);
        EXPECT_FALSE(out.done);
        EXPECT_FALSE(out.why.empty());
        // A refusal must not report renames either, since a caller following them would point at
        // groups that never moved.
        EXPECT_TRUE(out.renames.empty());
        EXPECT_EQ(Dump(*config), before);
    }

    // A later "group" that is a plain entry cannot be renamed: refused
    // before the deleted group is touched.
    auto config = ConfigFromText("[Tab/1]\ntype=1\n[Tab/2]\ntype=2\n[Tab]\n3=odd\n");
    const wxString before = Dump(*config);
    EXPECT_FALSE(tabedit::DeleteTabGroup(*config, 2).done);
    EXPECT_EQ(Dump(*config), before);
    // An entry takes its number: the next free one is after it.
    EXPECT_EQ(tabedit::FirstFreeTabNumber(*config), 4);
}

TEST(TabGroupEdit, TabKeysMatchInAnyCaseAndAreWrittenInOneSpelling)
{
    // The keys of tab 2 are spelled differently from the names used elsewhere (Type, Active,
    // Tabname, dbpath), and reading must still find all of them. Tab 1 has no name, which leaves
    // its part of the list ending in a colon.
    auto config = ConfigFromText("[Tab/1]\nTYPE=1\n[Tab/2]\nType=2\nActive=0\nTabname=Old\ndbpath=/d/x.sdb\n");
    EXPECT_EQ(Tabs(*config), "1:1: 2:2:Old-");
    TabPathContext folders{"/p/", "/data/", false};
    EXPECT_EQ(GetPathToDBFileFromOptions(*config, folders, "/Tab/2", kTabSnippets), "/d/x.sdb");

    // Written back in the one spelling, the other gone from the file.
    ASSERT_TRUE(tabkeys::Write(*config, "/Tab/2", "active", true));
    ASSERT_TRUE(tabkeys::Write(*config, "/Tab/2", "DBPath", wxString("/d/y.sdb")));
    const wxString text = Dump(*config);
    // The leading line break ties the match to the start of a line, so the key is compared in full
    // and in its exact spelling.
    EXPECT_NE(text.Find("\nactive=1"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("\nDBPath=/d/y.sdb"), wxNOT_FOUND) << text;
    // Find() respects letter case, so "Active=" does not match the new "active=1". A hit would
    // mean that the old entry was left beside the new one, with two values for one key.
    EXPECT_EQ(text.Find("Active="), wxNOT_FOUND) << text;
    EXPECT_EQ(text.Find("dbpath="), wxNOT_FOUND) << text;
    EXPECT_EQ(Tabs(*config), "1:1: 2:2:Old");
}

TEST(TabGroupEdit, SharedDatabaseFileIsFoundAsTheFileSystemNamesIt)
{
    auto config = ConfigFromText("[Tab/1]\ntype=1\n[Tab/2]\ntype=2\nDBPath=/d/Notes.sdb\n"
                                 "[Tab/3]\ntype=2\nDBPath=rel/p.sdb\n");
    // The members are the program folder, the data folder and the portable flag. Here a database
    // file without a folder of its own is looked for in /data/.
    const TabPathContext folders{"/prog/", "/data/", false};
    EXPECT_TRUE(tabedit::IsDatabaseUsedByOtherTab(*config, folders, "/d/Notes.sdb"));
    // The part "x/.." folds away, so this is /d/Notes.sdb again.
    EXPECT_TRUE(tabedit::IsDatabaseUsedByOtherTab(*config, folders, "/d/x/../Notes.sdb"));
    // Tab 1 has no DBPath and therefore uses its default file, tovel.db in the data folder. A tab
    // without the key still occupies a file.
    EXPECT_TRUE(tabedit::IsDatabaseUsedByOtherTab(*config, folders, "/data/tovel.db")); // a default file
    EXPECT_FALSE(tabedit::IsDatabaseUsedByOtherTab(*config, folders, "/d/other.sdb"));
    // Names differing in letter case are different files here.
    EXPECT_FALSE(tabedit::IsDatabaseUsedByOtherTab(*config, folders, "/d/notes.SDB"));
    EXPECT_FALSE(tabedit::IsDatabaseUsedByOtherTab(*config, folders, "/data/TOVEL.db"));

    // Portable: paths inside the program folder are stored relative to it.
    const TabPathContext portable{"/prog/", "/prog/", true};
    EXPECT_TRUE(tabedit::IsDatabaseUsedByOtherTab(*config, portable, "rel/p.sdb"));
    EXPECT_TRUE(tabedit::IsDatabaseUsedByOtherTab(*config, portable, "tovel.db"));
    EXPECT_TRUE(tabedit::IsDatabaseUsedByOtherTab(*config, portable, "/prog/rel/p.sdb"));
    EXPECT_FALSE(tabedit::IsDatabaseUsedByOtherTab(*config, portable, "rel/P.sdb"));
}

// Files that exist: one file under another spelling is the same; two files
// whose names differ only in letter case are not.
TEST(TabGroupEdit, SharedDatabaseFileOnDiskIsTheSameFileNotTheSameLetters)
{
    testsupport::TempDir dir;
    // This needs a file system that respects letter case; on another one both streams below would
    // write to a single file and the cases for the upper-case name could not hold.
    const std::string lower = dir.File("tovel.db"), upper = dir.File("TOVEL.db");
    std::ofstream(lower) << "a";
    std::ofstream(upper) << "b";
    // The folder has to exist so that the file system itself can resolve paths through "sub/..".
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(lower.c_str(), dir.File("link.db").c_str()), 0);
    // The link points to the folder that contains it, so every file in it can also be reached
    // under folderlink/.
    ASSERT_EQ(::symlink(dir.Path().c_str(), dir.File("folderlink").c_str()), 0);
    // Tab 2 names new.sdb, which is never created. There is no file to compare for it, so the
    // match has to come from the folder and the name.
    const std::string text = "[Tab/1]\ntype=1\nDBPath=" + lower + "\n[Tab/2]\ntype=2\nDBPath=" +
                             dir.File("new.sdb") + "\n";
    auto config = ConfigFromText(text.c_str());
    const TabPathContext folders{"/prog/", "/data/", false};
    struct Case
    {
        std::string path;
        bool used;
    } const cases[] = {
        {lower, true},
        {upper, false},
        {dir.File("link.db"), true},
        {dir.File("sub/../tovel.db"), true},
        {dir.File("folderlink/tovel.db"), true},
        {dir.File("folderlink/TOVEL.db"), false},
        // Not made yet: the same name in the same folder, however reached.
        {dir.File("sub/../new.sdb"), true},
        {dir.File("folderlink/new.sdb"), true},
        {dir.File("NEW.sdb"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabedit::IsDatabaseUsedByOtherTab(*config, folders, wxString::FromUTF8(c.path)), c.used) << c.path;
}

TEST(TabGroupEdit, OnlyActiveTabCannotBeRemoved)
{
    auto config = ConfigFromText(kFourTabs);
    const std::vector<TabGroup> groups = ReadTabGroups(*config);
    // Tabs 1 and 4 remain active when tab 2 goes, so the removal is allowed.
    EXPECT_FALSE(tabedit::WouldLeaveNoActiveTab(groups, "/Tab/2", BothKinds));
    // Tab 1 is inactive and tab 3 has a type that BothKinds rejects, which makes tab 2 the only
    // usable active tab. Removing tab 1 changes nothing about that and stays allowed.
    auto one = ConfigFromText("[Tab/1]\ntype=1\nactive=0\n[Tab/2]\ntype=2\n[Tab/3]\ntype=7\n");
    EXPECT_TRUE(tabedit::WouldLeaveNoActiveTab(ReadTabGroups(*one), "/Tab/2", BothKinds));
    EXPECT_FALSE(tabedit::WouldLeaveNoActiveTab(ReadTabGroups(*one), "/Tab/1", BothKinds));
}

TEST(TabGroupEdit, DatabasePathProblemsNameTheReason)
{
    testsupport::TempDir dir;
    const wxString root = wxString::FromUTF8(dir.Path());
    // Mode 0500 lets the owner list and enter the folder but not create files in it, which is what
    // a new database would need.
    mkdir((dir.Path() + "/locked").c_str(), 0500);
    std::ofstream(dir.File("plain")) << "x";
    std::ofstream(dir.File("readonly.sdb")) << "x";
    // Readable but not writable: the same file is refused when writing is needed and accepted when
    // needWrite is false.
    chmod(dir.File("readonly.sdb").c_str(), 0400);
    mkdir((dir.Path() + "/mit Leerzeichen ü").c_str(), 0700);
    const bool root_user = geteuid() == 0; // permissions do not bind root

    struct Case
    {
        // The last accepted path names a file that does not exist yet. A writable folder is enough
        // for it, and spaces and umlauts in the path must not get in the way.
        wxString path;
        bool needWrite;
        const char* problem; // part of the message; nullptr: accepted
    } const cases[] = {
        {root + "/missing/x.sdb", true, "does not exist"},
        {root + "/plain/x.sdb", true, "is a file, not a folder"},
        {root + "/locked", true, "is a folder"},
        {root + "/locked/x.sdb", true, root_user ? nullptr : "is not writable"},
        {root + "/readonly.sdb", true, root_user ? nullptr : "cannot be read and written"},
        {root + "/readonly.sdb", false, nullptr},
        {root + wxString::FromUTF8("/mit Leerzeichen ü/neu ö.sdb"), true, nullptr},
        {"relative.sdb", true, "full path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.utf8_string());
        const wxString problem = tabedit::DatabasePathProblem(c.path, c.needWrite);
        // The message is searched for its telling part only, so the wording around it may change.
        // An empty message means that the path is accepted.
        if (c.problem)
            EXPECT_NE(problem.Find(c.problem), wxNOT_FOUND) << problem;
        else
            EXPECT_TRUE(problem.empty()) << problem;
    }
    chmod((dir.Path() + "/locked").c_str(), 0700);
}
