// The tab list as the configuration holds it, the paths of a tab's database
// and backups, and the search-layout memory of a tab.

#include "core/shell/SearchLayoutTracker.h"
#include "core/shell/TabConfig.h"
#include "core/shell/TabPaths.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<ConfigStore> ConfigFromText(const char* text)
{
    return testsupport::SettingsFromText(text);
}

std::unique_ptr<wxConfigBase> OpenConfig(const wxString& path)
{
    return testsupport::OpenSettings(path.utf8_string());
}

// Plays the part of a build that knows both kinds of tab. The set of known kinds is passed in as a
// function, so a test can pretend to be a build with more kinds or fewer.
bool BothKinds(long type)
{
    return type == kTabHistory || type == kTabSnippets;
}

// Writes the list as one string, so a single comparison covers order, kind, state and name. An
// active history tab gives "/Tab/1:1+Work clips ", an inactive one has a minus, and a space
// follows the last group too.
wxString Groups(const std::vector<TabGroup>& groups)
{
    wxString out;
    for (const TabGroup& g : groups)
        out << g.group << ":" << g.type << (g.active ? "+" : "-") << g.name << " ";
    return out;
}

// Returns the permission bits, or -1 when the path cannot be examined, so a missing folder never
// equals an expected mode. The mask removes the file type: 040700 for a directory becomes 0700.
int Mode(const wxString& path)
{
    struct stat st{};
    if (stat(path.fn_str(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Gives the raw text, where the order of lines and groups can be seen that reading single entries
// would hide.
wxString ReadFile(const wxString& path)
{
    wxString text;
    wxFFile(path).ReadAll(&text);
    return text;
}

// Collects the messages of failed wx assertions.
class AssertRecorder
{
public:
    // Puts its own handler in place and remembers the previous one, which the destructor sets
    // again. The list is cleared here because it outlives the object and may hold messages of an
    // earlier recorder.
    AssertRecorder() : m_previous(wxSetAssertHandler(&Record)) { Messages().clear(); }
    ~AssertRecorder() { wxSetAssertHandler(m_previous); }
    // Static because the handler is a plain function with no object to write to. Two recorders
    // alive at once would therefore share one list.
    static std::vector<wxString>& Messages()
    {
        static std::vector<wxString> messages;
        return messages;
    }

private:
    // Keeps the message and returns, so the function under test runs on after its failed assertion
    // and its return value can be checked.
    static void Record(const wxString&, int, const wxString&, const wxString&, const wxString& msg)
    {
        Messages().push_back(msg);
    }
    wxAssertHandler_t m_previous;
};

} // namespace

TEST(TabConfig, FreshConfigurationGetsTheDefaultTabs)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("kestrivon.cfg");
    {
        // The first configuration object is gone at the end of this block, so the checks below
        // read what was stored in the file, not what was held in memory.
        auto config = OpenConfig(path);
        EXPECT_TRUE(WriteDefaultTabsIfNone(*config));
        EXPECT_FALSE(WriteDefaultTabsIfNone(*config)) << "only once";
    }
    auto config = OpenConfig(path);
    EXPECT_EQ(config->ReadLong("/Tab/1/type", 0), 1);
    EXPECT_TRUE(config->ReadBool("/Tab/1/active", false));
    EXPECT_EQ(config->ReadLong("/Tab/2/type", 0), 2);
    EXPECT_TRUE(config->ReadBool("/Tab/2/active", false));
    EXPECT_FALSE(config->HasEntry("/Tab/1/TabName")) << "names and paths keep their defaults";
    EXPECT_FALSE(config->HasEntry("/Tab/1/DBPath"));
    EXPECT_FALSE(config->HasGroup("/Tab/3"));

    const auto groups = ReadTabGroups(*config);
    // Neither tab has a name, so nothing stands between the plus sign and the space.
    EXPECT_EQ(Groups(groups), "/Tab/1:1+ /Tab/2:2+ ");
    EXPECT_EQ(Groups(TabsToLoad(groups, BothKinds)), "/Tab/1:1+ /Tab/2:2+ ");
}

TEST(TabConfig, GroupsRoundTripAndUnknownKindsStayUntouched)
{
    testsupport::TempDir dir;
    const wxString path = dir.File("kestrivon.cfg");
    // Groups 1 and 4 have no "active" entry and count as active; only group 3 is switched off by
    // its 0. Group 5 is left out to make a gap before group 6.
    const char* kFile = "[Tab/1]\n"
                        "type=1\n"
                        "TabName=Work clips\n"
                        "DBPath=/srv/clips/work.db\n"
                        "[Tab/2]\n"
                        "type=7\n"
                        "active=1\n"
                        "Layout=grid\n"
                        "Magic=%HOME%/x\n"
                        "[Tab/3]\n"
                        "type=2\n"
                        "active=0\n"
                        "[Tab/4]\n"
                        "type=2\n"
                        "[Tab/6]\n"
                        "type=1\n";
    {
        wxFFile f(path, "w");
        ASSERT_TRUE(f.Write(kFile));
    }
    auto config = OpenConfig(path);
    // With expansion off, the value holding %HOME% comes back as stored, whatever the environment
    // contains. The second object below needs the same setting.
    config->SetExpandEnvVars(false);
    EXPECT_FALSE(WriteDefaultTabsIfNone(*config));
    const auto groups = ReadTabGroups(*config);
    // Group 6 follows a gap and is not read.
    EXPECT_EQ(Groups(groups), "/Tab/1:1+Work clips /Tab/2:7+ /Tab/3:2- /Tab/4:2+ ");

    // Kind 7 does not exist in this build: no page, and it takes no place.
    const auto pages = TabsToLoad(groups, BothKinds);
    // Four groups were read but two become pages: group 2 is of an unknown kind and group 3 is
    // inactive. That is why group 4 is page 1, counted from zero.
    EXPECT_EQ(Groups(pages), "/Tab/1:1+Work clips /Tab/4:2+ ");
    EXPECT_EQ(PageIndexForGroup(groups, "/Tab/1", BothKinds), 0u);
    EXPECT_EQ(PageIndexForGroup(groups, "/Tab/4", BothKinds), 1u);
    // Once a build knows kind 7, it is a page in its place.
    auto all = [](long) { return true; };
    // Now group 2 is a page as well, while the inactive group 3 still takes no place, so group 4
    // moves to index 2 and not 3.
    EXPECT_EQ(PageIndexForGroup(groups, "/Tab/4", all), 2u);
    // A history tab only build: the inactive group lowers nothing further.
    auto historyOnly = [](long type) { return type == kTabHistory; };
    EXPECT_EQ(Groups(TabsToLoad(groups, historyOnly)), "/Tab/1:1+Work clips ");

    // Writing the configuration back keeps every group as it was.
    config->Write("/Options/CurrentTabNumber", 1L);
    config->Flush();
    // The first object must be written out and gone before the file is opened again, or the checks
    // would not prove that the entries survived on disk.
    config.reset();
    auto reread = OpenConfig(path);
    reread->SetExpandEnvVars(false);
    EXPECT_EQ(Groups(ReadTabGroups(*reread)), Groups(groups));
    EXPECT_EQ(reread->Read("/Tab/2/Layout", ""), "grid");
    EXPECT_EQ(reread->Read("/Tab/2/Magic", ""), "%HOME%/x");
    EXPECT_EQ(reread->Read("/Tab/1/DBPath", ""), "/srv/clips/work.db");
    // The group behind the gap gives no tab, yet writing the file must not drop it.
    EXPECT_EQ(reread->ReadLong("/Tab/6/type", 0), 1);
    EXPECT_TRUE(ReadFile(path).Contains("[Tab/2]\ntype=7\nactive=1\nLayout=grid\nMagic=%HOME%/x\n")) << ReadFile(path);
}

TEST(TabPaths, DatabaseFiles)
{
    // The paths are the program folder and the data folder, both with a closing slash; the flag
    // selects portable mode. In portable mode the two are the same folder.
    const TabPathContext installed{"/opt/kv/", "/home/u/.config/Kestrivon/", false};
    const TabPathContext portable{"/media/usb/kv/", "/media/usb/kv/", true};
    // The rows show the order of precedence: the tab's own DBPath, then the path in Options, then
    // the default name in the data folder. The Options entries beginning with "Portable" count in
    // portable mode alone, and the plain ones only outside it, so an entry for the other mode
    // falls through to the default.
    const struct
    {
        const char* config;
        const TabPathContext* folders;
        long kind;
        const char* expected;
    } cases[] = {
        {"", &installed, 1, "/home/u/.config/Kestrivon/tovel.db"},
        {"", &installed, 2, "/home/u/.config/Kestrivon/snippets.sdb"},
        {"[Options]\nDBPath=/data/h.db\n", &installed, 1, "/data/h.db"},
        {"[Options]\nDBPath=/data/h.db\n[Tab/1]\nDBPath=/data/tab.db\n", &installed, 1, "/data/tab.db"},
        {"[Options]\nSnippetsPath=/data/s.sdb\n", &installed, 2, "/data/s.sdb"},
        {"[Options]\nPortableDBPath=/data/h.db\n", &installed, 1, "/home/u/.config/Kestrivon/tovel.db"},
        {"", &portable, 1, "/media/usb/kv/tovel.db"},
        {"", &portable, 2, "/media/usb/kv/snippets.sdb"},
        {"[Options]\nPortableDBPath=h.db\n", &portable, 1, "/media/usb/kv/h.db"},
        {"[Options]\nPortableDBPath=/srv/h.db\n", &portable, 1, "/srv/h.db"},
        {"[Options]\nDBPath=/srv/h.db\n", &portable, 1, "/media/usb/kv/tovel.db"},
        // Stored relative to the program folder, sub-folder and all.
        {"[Tab/1]\nDBPath=data/tab.db\n", &portable, 1, "/media/usb/kv/data/tab.db"},
        {"[Options]\nPortableSnippetsPath=db/s.sdb\n", &portable, 2, "/media/usb/kv/db/s.sdb"},
        {"[Tab/1]\nDBPath=:memory:\n", &installed, 1, ":memory:"},
    };
    for (const auto& c : cases) {
        auto config = ConfigFromText(c.config);
        EXPECT_EQ(GetPathToDBFileFromOptions(*config, *c.folders, "/Tab/1", c.kind), c.expected)
            << c.config << " portable=" << c.folders->portable << " kind=" << c.kind;
    }

    // Must exist before the call below, which fails an assertion on purpose: kind 3 is neither
    // history nor snippets.
    AssertRecorder asserts;
    auto config = ConfigFromText("");
    EXPECT_EQ(GetPathToDBFileFromOptions(*config, installed, "/Tab/1", 3), "_ERROR_");
    ASSERT_EQ(asserts.Messages().size(), 1u);
    EXPECT_EQ(asserts.Messages()[0], "???");
}

// Snippet tabs of a hand-edited settings file that name no file: each but
// the first is given one of its own beside the default, kept in its group;
// a second run finds nothing more to give.
TEST(TabPaths, SnippetTabsWithoutAFileGetOneOfTheirOwn)
{
    const TabPathContext installed{"/opt/kv/", "/home/u/.config/Kestrivon/", false};
    const TabPathContext portable{"/media/usb/kv/", "/media/usb/kv/", true};
    const wxString data = "/home/u/.config/Kestrivon/";
    // The number added to a name starts at 2 and goes up until the name is free, both among the
    // other tabs and among the existing files. In the row where tab 2 already names
    // snippets-2.sdb, tab 1 keeps the default and tab 3 gets snippets-3.sdb.
    const struct
    {
        const char* what;
        const char* config;
        const TabPathContext* folders;
        // Stands for the files on disk. The function asks through a callback, so this test needs
        // no real files.
        std::vector<wxString> existing;
        std::vector<const char*> stored; // each group's "DBPath" afterwards ("-": none)
    } cases[] = {
        {"two snippet tabs", "[Tab/1]\ntype=2\n[Tab/2]\ntype=2\n", &installed, {}, {"-", "snippets-2.sdb"}},
        {"three snippet tabs beside a history", "[Tab/1]\ntype=1\n[Tab/2]\ntype=2\n[Tab/3]\ntype=2\n[Tab/4]\ntype=2\n",
         &installed, {}, {"-", "-", "snippets-2.sdb", "snippets-3.sdb"}},
        {"one snippet tab", "[Tab/1]\ntype=1\n[Tab/2]\ntype=2\n", &installed, {}, {"-", "-"}},
        {"the default named by another tab",
         "[Tab/1]\ntype=2\nDBPath=/home/u/.config/Kestrivon/snippets.sdb\n[Tab/2]\ntype=2\n", &installed, {},
         {"snippets.sdb", "snippets-2.sdb"}},
        {"a file of that name there already", "[Tab/1]\ntype=2\n[Tab/2]\ntype=2\n", &installed,
         {data + "snippets-2.sdb"}, {"-", "snippets-3.sdb"}},
        {"a name another tab has", "[Tab/1]\ntype=2\n[Tab/2]\ntype=2\nDBPath=/home/u/.config/Kestrivon/snippets-2.sdb\n"
         "[Tab/3]\ntype=2\n", &installed, {}, {"-", "snippets-2.sdb", "snippets-3.sdb"}},
        {"an inactive tab keeps its place", "[Tab/1]\ntype=2\nactive=0\n[Tab/2]\ntype=2\n", &installed, {},
         {"-", "snippets-2.sdb"}},
        {"another default file", "[Options]\nSnippetsPath=/data/s.sdb\n[Tab/1]\ntype=2\n[Tab/2]\ntype=2\n", &installed,
         {}, {"-", "/data/s-2.sdb"}},
        {"portable", "[Tab/1]\ntype=2\n[Tab/2]\ntype=2\n", &portable, {}, {"-", "snippets-2.sdb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = ConfigFromText(c.config);
        // Refers to the current row, so it is valid only within this turn of the loop.
        const auto exists = [&](const wxString& path) {
            return std::find(c.existing.begin(), c.existing.end(), path) != c.existing.end();
        };
        const std::vector<wxString> given = GiveSnippetTabsTheirOwnFiles(*config, *c.folders, exists);
        size_t written = 0;
        for (size_t i = 0; i < c.stored.size(); ++i) {
            const wxString group = TabGroupName(int(i + 1));
            const wxString want = c.stored[i];
            // A missing entry reads as "-", the same mark the table uses for a tab that was given
            // nothing.
            const wxString stored = config->Read(group + "/DBPath", "-");
            // Within the data folder the test names the file alone.
            EXPECT_TRUE(stored == want || stored == data + want) << group << ": " << stored;
            // Skips groups without a path and groups that had one from the start, found by parsing
            // the original text again. What remains was written by the call and must be in the
            // returned list.
            if (!config->HasEntry(group + "/DBPath") || ConfigFromText(c.config)->HasEntry(group + "/DBPath"))
                continue;
            ++written;
            EXPECT_NE(std::find(given.begin(), given.end(), group), given.end()) << group;
        }
        // Together with the search above this makes the match exact: no group is reported that was
        // not newly given a file.
        EXPECT_EQ(given.size(), written);
        if (c.folders->portable) {
            // Kept relative to the program folder, as the options keep it.
            EXPECT_EQ(GetPathToDBFileFromOptions(*config, portable, "/Tab/2", kTabSnippets),
                      "/media/usb/kv/snippets-2.sdb");
        }
        // The paths from the first run are now in the configuration, so each tab names its file.
        // The callback still reports the same files as before, so the result rests on the stored
        // entries.
        EXPECT_TRUE(GiveSnippetTabsTheirOwnFiles(*config, *c.folders, exists).empty()) << "a second run gave more";
    }
}

TEST(TabPaths, BackupFoldersAreCreatedForTheUserAlone)
{
    testsupport::TempDir dir;
    // The function creates folders, so the expected paths lie under a temporary folder. That is
    // also why the table holds wxString values put together at run time.
    const wxString root = dir.Path();
    const TabPathContext installed{root + "/prog/", root + "/data/", false};
    const TabPathContext portable{root + "/prog/", root + "/prog/", true};
    const struct
    {
        wxString config;
        const TabPathContext* folders;
        wxString expected;
    } cases[] = {
        {"", &installed, root + "/data/Backup"},
        {"", &portable, root + "/prog/Backup"},
        {"[Options/Backup]\nPortableSnippetsBackupPath=old/bak\n", &portable, root + "/prog/old/bak"},
        {"[Tab/2]\nBackupPath=" + root + "/elsewhere/b\n", &portable, root + "/elsewhere/b"},
        {"[Options/Backup]\nSnippetsBackupPath=" + root + "/deep/er/b\n", &installed, root + "/deep/er/b"},
    };
    for (const auto& c : cases) {
        // The reference below points into this object, which has to live as long as `config` is
        // used.
        const auto settings = testsupport::SettingsFromText(c.config.utf8_string());
        wxConfigBase& config = *settings;
        const wxString path = GetPathToBackupFolderFromOptions(config, *c.folders, "/Tab/2");
        EXPECT_EQ(path, c.expected) << c.config;
        // A folder that was not created gives -1 here, so this also checks that it exists.
        EXPECT_EQ(Mode(path), 0700) << path;
    }
    // Both were made on the way to deep/er/b in the last row and must be as closed as the folder
    // itself.
    EXPECT_EQ(Mode(root + "/deep"), 0700) << "parents too";
    EXPECT_EQ(Mode(root + "/deep/er"), 0700);

    // A folder that exists keeps the mode its owner gave it.
    ASSERT_EQ(mkdir((root + "/shared").fn_str(), 0755), 0);
    // The process's umask can take bits away from the mode given to mkdir; with 077 the folder
    // would be 0700. Setting the mode again makes it 0755 for certain, so the check below can tell
    // a kept mode from a changed one.
    ASSERT_EQ(chmod((root + "/shared").fn_str(), 0755), 0);
    const auto settings = testsupport::SettingsFromText(("[Tab/2]\nBackupPath=" + root + "/shared\n").utf8_string());
    wxConfigBase& config = *settings;
    EXPECT_EQ(GetPathToBackupFolderFromOptions(config, installed, "/Tab/2"), root + "/shared");
    EXPECT_EQ(Mode(root + "/shared"), 0755);
}

TEST(SearchLayoutTracker, KeepsTheLayoutWhileTheUserOnlyDeletes)
{
    SearchLayoutTracker tracker;
    // The callback passed to Track refers to this variable, so it reports the layout of the step
    // being run.
    int current = 0;
    const struct
    {
        const char* text;
        // Mostly differs from the expected value where the layout should be kept, so a tracker
        // that just took the current one would fail.
        int currentLayout;
        // A layout is kept when the new text is the old one with a single run of letters removed,
        // or unchanged. From "axyz" to "az" the start "a" and the end "z" remain and "xy" is gone,
        // so 3 stays. From "axyzw" to "yz" letters go at both ends, so the current layout 6 is
        // taken.
        int expected; // -1: no layout remembered
    } steps[] = {
        {"abcd", 1, 1},
        {"abcd", 2, 1},   // unchanged text
        {"abd", 2, 1},    // the third letter deleted
        {"ab", 2, 1},     // the last letter deleted
        {"ax", 2, 2},     // the last letter replaced
        {"axyz", 3, 3},   // grown
        {"az", 4, 3},     // one run ("xy") deleted
        {"axyzw", 5, 5},  // grown
        {"yz", 6, 6},     // two runs deleted
        {"", 6, -1},      // emptied
        {"q", 7, 7},
    };
    for (const auto& s : steps) {
        current = s.currentLayout;
        tracker.Track(s.text, [&] { return current; });
        EXPECT_EQ(tracker.Layout().value_or(-1), s.expected) << s.text;
        // The text is updated even when the layout is kept. The comparison is therefore with the
        // step just before: "ab" is measured against "abd", not against "abcd", where the layout
        // was first remembered.
        EXPECT_EQ(tracker.LastText(), s.text);
    }
}
