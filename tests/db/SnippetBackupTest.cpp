// A snippet tab's backups: listing by name and time (foreign, cut-off and
// folder entries left out), pruning the oldest by modification time, the
// safety copy's name, and opening a chosen backup with the key sequence
// (the store's key, then none, then the user's).

#include "SnippetTestUtil.h"

#include "core/snippets/SnippetBackups.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <fstream>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace snbackup;

class SnippetBackups : public ::testing::Test
{
protected:
    std::string Folder() const { return dir.Path(); }
    wxString DbPath() const { return "/data/snippets.sdb"; }

    // A snippet database with `rows` rows, modified at `when` (seconds).
    std::string MakeBackup(const std::string& name, time_t when, const wxString& key = wxString(), int rows = 1)
    {
        const std::string path = dir.File(name);
        snippettest::Exec(path, snippettest::kCommon, key);
        for (int i = 0; i < rows; ++i)
            snippettest::Exec(path, "INSERT INTO common(name, data) VALUES ('n', 'd');", key);
        Touch(path, when);
        return path;
    }

    static void Touch(const std::string& path, time_t when)
    {
        utimbuf times{when, when};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }

    std::vector<std::string> Names(const std::vector<BackupFile>& files) const
    {
        std::vector<std::string> names;
        for (const BackupFile& f : files)
            names.push_back(wxFileName(f.path).GetFullName().utf8_string());
        return names;
    }

    testsupport::TempDir dir;
};

TEST_F(SnippetBackups, ListsOnlyOwnDatabaseFilesByTime)
{
    MakeBackup("snippets backup 2024-05-01 09-30-00.sdb", 3000);
    MakeBackup("snippets backup before restore 2024-05-02 10-00-00.sdb", 1000);
    MakeBackup("snippets backup 2024-04-01 09-30-00.sdb", 2000);
    MakeBackup("other backup 2024-05-01 09-30-00.sdb", 4000);   // another database's
    MakeBackup("snippets backup 2024-05-01 09-30-00.db", 4000);  // another extension
    std::ofstream(dir.File("snippets backup broken.sdb")) << "not a database at all";
    Touch(dir.File("snippets backup broken.sdb"), 5000);
    ASSERT_EQ(::mkdir(dir.File("snippets backup folder.sdb").c_str(), 0700), 0);

    const auto all = ListBackups(wxString::FromUTF8(Folder()), DbPath());
    EXPECT_EQ(Names(all), (std::vector<std::string>{"snippets backup before restore 2024-05-02 10-00-00.sdb",
                                                    "snippets backup 2024-04-01 09-30-00.sdb",
                                                    "snippets backup 2024-05-01 09-30-00.sdb",
                                                    "snippets backup broken.sdb"}));
    // The wizard lists them all, newest first; what cannot be a database
    // says why.
    const auto rows = BackupRows(wxString::FromUTF8(Folder()), DbPath());
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"snippets backup broken.sdb",
                                                     "snippets backup 2024-05-01 09-30-00.sdb",
                                                     "snippets backup 2024-04-01 09-30-00.sdb",
                                                     "snippets backup before restore 2024-05-02 10-00-00.sdb"}));
    EXPECT_TRUE(rows[0].unusable.StartsWith("21 bytes is not a whole number of database pages")) << rows[0].unusable;
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].unusable.empty()) << rows[i].unusable;
    EXPECT_TRUE(RowText(rows[1], DbPath()).EndsWith(wxString::FromUTF8("  \xE2\x80\x94  Backup")));
    EXPECT_TRUE(RowText(rows[3], DbPath()).EndsWith("Before restore"));
    EXPECT_TRUE(ListBackups(wxString::FromUTF8(dir.File("missing")), DbPath()).empty());
}

TEST_F(SnippetBackups, PruningKeepsTheNewestByModificationTime)
{
    // Names say nothing about age: times decide, safety copies included.
    MakeBackup("snippets backup 2030-01-01 00-00-00.sdb", 1000);
    MakeBackup("snippets backup before restore 2020-01-01 00-00-00.sdb", 4000);
    MakeBackup("snippets backup 2021-01-01 00-00-00.sdb", 3000);
    MakeBackup("snippets backup 2022-01-01 00-00-00.sdb", 2000);
    // The user's own files of a similar name are never deleted.
    MakeBackup("snippets backup mine.sdb", 100);
    MakeBackup("snippets backup 2019-01-01 00-00-00 copy.sdb", 200);
    const wxString folder = wxString::FromUTF8(Folder());
    EXPECT_TRUE(DeleteOldBackups(folder, DbPath(), 4).empty());
    const std::vector<wxString> deleted = DeleteOldBackups(folder, DbPath(), 2);
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_TRUE(deleted[0].EndsWith("2022-01-01 00-00-00.sdb"));
    EXPECT_TRUE(deleted[1].EndsWith("2030-01-01 00-00-00.sdb"));
    EXPECT_EQ(Names(ListBackups(folder, DbPath())),
              (std::vector<std::string>{"snippets backup mine.sdb", "snippets backup 2019-01-01 00-00-00 copy.sdb",
                                        "snippets backup 2021-01-01 00-00-00.sdb",
                                        "snippets backup before restore 2020-01-01 00-00-00.sdb"}));
    // Zero keeps one.
    EXPECT_EQ(DeleteOldBackups(folder, DbPath(), 0).size(), 1u);
    EXPECT_EQ(ListBackups(folder, DbPath()).size(), 3u);
    EXPECT_EQ(BackupsToKeep(false, 0, 100), 100);
    EXPECT_EQ(BackupsToKeep(true, 0, 100), 1);
    EXPECT_EQ(BackupsToKeep(true, 7, 100), 7);
}

TEST(SnippetBackupNames, OnlyTheProgramsOwnNamesAreItsBackups)
{
    struct Case
    {
        const char* name;
        bool own;
    } const cases[] = {
        {"snippets backup 2024-05-01 09-30-00.sdb", true},
        {"snippets backup before restore 2024-05-01 09-30-00.sdb", true},
        {"snippets backup before restore 2024-05-01 09-30-00 12.sdb", true},
        {"snippets backup 2024-05-01 09-30-00 1.sdb", false},
        {"snippets backup before restore 2024-05-01 09-30-00 .sdb", false},
        {"snippets backup before restore 2024-05-01 09-30-00 x.sdb", false},
        {"snippets backup 2024-05-01 09-30.sdb", false},
        {"snippets backup 2024-05-01_09-30-00.sdb", false},
        {"snippets backup mine.sdb", false},
        {"snippets backup 2024-05-01 09-30-00.sdb.old", false},
        {"other backup 2024-05-01 09-30-00.sdb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOwnBackupName(c.name, "/data/snippets.sdb"), c.own) << c.name;
}

TEST_F(SnippetBackups, SafetyCopyNamesCountUpWhileTaken)
{
    const wxDateTime now(1, wxDateTime::May, 2024, 9, 30, 0);
    std::set<wxString> taken;
    auto exists = [&](const wxString& p) { return taken.count(p) > 0; };
    const wxString first = SafetyCopyPath("/b", DbPath(), now, exists);
    EXPECT_EQ(first, "/b/snippets backup before restore 2024-05-01 09-30-00.sdb");
    taken.insert(first);
    const wxString second = SafetyCopyPath("/b/", DbPath(), now, exists);
    EXPECT_EQ(second, "/b/snippets backup before restore 2024-05-01 09-30-00 1.sdb");
    taken.insert(second);
    EXPECT_EQ(SafetyCopyPath("/b", DbPath(), now, exists), "/b/snippets backup before restore 2024-05-01 09-30-00 2.sdb");
    // Unsaved changes set aside at quit: never taken for a backup to prune.
    const wxString rescue = RescueCopyPath("/b", DbPath(), now, exists);
    EXPECT_EQ(rescue, "/b/snippets unsaved 2024-05-01 09-30-00.sdb");
    taken.insert(rescue);
    EXPECT_EQ(RescueCopyPath("/b", DbPath(), now, exists), "/b/snippets unsaved 2024-05-01 09-30-00 1.sdb");
    EXPECT_FALSE(IsOwnBackupName(wxFileName(rescue).GetFullName(), DbPath()));
    EXPECT_EQ(BackupPath("/b", DbPath(), now.GetTicks()), "/b/snippets backup 2024-05-01 09-30-00.sdb");
}

TEST_F(SnippetBackups, OpeningWithTheKeySequence)
{
    const wxString plain = wxString::FromUTF8(MakeBackup("snippets backup a.sdb", 1000, wxString(), 3));
    const wxString locked = wxString::FromUTF8(MakeBackup("snippets backup b.sdb", 1000, "other", 2));
    const std::string historyPath = dir.File("history.sdb");
    snippettest::Exec(historyPath, "CREATE TABLE log(id INTEGER PRIMARY KEY, data BLOB);");
    const std::string junk = dir.File("junk.sdb");
    std::ofstream(junk) << std::string(4096, 'j');

    // The store has a key, the backup none: the first try fails as a wrong
    // key, the empty key is next without a question and opens it.
    KeySequence plainKeys("current");
    OpenResult r = OpenBackup(plain, plainKeys.Key());
    EXPECT_EQ(r.status, OpenResult::WrongKey);
    ASSERT_TRUE(plainKeys.NextWithoutAsking());
    r = OpenBackup(plain, plainKeys.Key());
    ASSERT_EQ(r.status, OpenResult::Opened) << r.message;
    EXPECT_EQ(r.db->ExecuteScalar("SELECT COUNT(*) FROM common;"), 3);

    // Another key: both automatic tries fail, then the user is asked; a
    // wrong entry fails again, the right one opens.
    KeySequence lockedKeys("current");
    EXPECT_EQ(OpenBackup(locked, lockedKeys.Key()).status, OpenResult::WrongKey);
    ASSERT_TRUE(lockedKeys.NextWithoutAsking());
    EXPECT_EQ(OpenBackup(locked, lockedKeys.Key()).status, OpenResult::WrongKey);
    EXPECT_FALSE(lockedKeys.NextWithoutAsking());
    lockedKeys.SetTyped("wrong");
    EXPECT_EQ(OpenBackup(locked, lockedKeys.Key()).status, OpenResult::WrongKey);
    lockedKeys.SetTyped("other");
    r = OpenBackup(locked, lockedKeys.Key());
    ASSERT_EQ(r.status, OpenResult::Opened) << r.message;
    EXPECT_EQ(r.db->ExecuteScalar("SELECT COUNT(*) FROM common;"), 2);

    // No key at the store: the empty key is already the first try.
    KeySequence none{wxString()};
    EXPECT_FALSE(none.NextWithoutAsking());

    // A history database opens but has no snippet table; junk reads as a
    // wrong key (the wizard then asks, and Cancel ends quietly).
    r = OpenBackup(wxString::FromUTF8(historyPath), wxString());
    EXPECT_EQ(r.status, OpenResult::Failed);
    EXPECT_TRUE(r.message.Contains("common")) << r.message;
    EXPECT_EQ(OpenBackup(wxString::FromUTF8(junk), wxString()).status, OpenResult::WrongKey);
    r = OpenBackup(wxString::FromUTF8(dir.File("missing.sdb")), wxString());
    EXPECT_EQ(r.status, OpenResult::Failed);
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(dir.File("missing.sdb"))));
}

} // namespace
