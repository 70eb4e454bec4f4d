// The restore wizard on a real snippet store: a backup folder with foreign,
// cut-off and other-key files lists only whole databases; a plain backup is
// restored after the tab's key fails, with a safety copy first; a backup
// with another key asks for the password (Cancel changes nothing, a wrong
// entry asks again); pictures in both themes.

#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetBackups.h"
#include "db/SnippetTestUtil.h"
#include "gui/KitShots.h"
#include "gui/ThemedConfigTest.h"
#include "support/EventWait.h"
#include "tools/RestoreBackupWizard.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <deque>
#include <fstream>
#include <utime.h>

using testsupport::PumpUntil;

namespace {

// Runs the restore wizard against an open snippet store and a folder of backups made for each
// test. The fixture writes the store, two usable backups and two damaged ones, then gives the
// wizard a target that shares the store and its key with the test. Message boxes and the password
// question are replaced by callbacks that record the call and answer at once. Tests select a row,
// call OnRestore, wait until the wizard is no longer restoring, and then check the rows, the key
// and the messages.
struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/2"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
};

// Holds plain pointers to the fixture's provider and key, so both must outlive the wizard that
// owns this target.
class Target : public RestoreTarget
{
public:
    Target(SNDataProvider* provider, wxString path, wxString folder, wxString* key)
        : m_provider(provider), m_path(std::move(path)), m_folder(std::move(folder)), m_key(key)
    {
    }
    SNDataProvider* Provider() override { return m_provider; }
    wxString Title() override { return "Snippets"; }
    wxString DatabasePath() override { return m_path; }
    wxString BackupFolder() override { return m_folder; }
    wxString CurrentKey() override { return *m_key; }
    // The key is stored before the store is opened and stays stored if opening fails. As it goes
    // through the pointer, the test sees the new key in its own member.
    bool Reload(const wxString& key) override
    {
        *m_key = key;
        return m_provider->Open(m_path, key);
    }

private:
    SNDataProvider* m_provider;
    wxString m_path;
    wxString m_folder;
    wxString* m_key;
};

class RestoreWizardTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        // The folder must exist before the backups are written into it.
        ASSERT_EQ(::mkdir(m_dir.File("backups").c_str(), 0700), 0);
        dbPath = wxString::FromUTF8(m_dir.File("snippets.sdb"));
        ASSERT_TRUE(provider.Open(dbPath, key));
        provider.GetDatabase()->ExecuteUpdate("INSERT INTO common(name, data) VALUES ('current', 'c');");
        provider.NeedSaveDatabase();
        ASSERT_TRUE(provider.SaveDatabase());
        // Kept to compare with later: a cancelled restore must leave this count, and the safety
        // copy must hold it.
        before = Rows();
        // The modification times, not the dates in the names, are what the tests' expected order
        // follows: 2000, 1000, 500, 400, newest first.
        plain = Backup("snippets backup 2024-01-01 00-00-00.sdb", 1000, wxString(), 3);
        locked = Backup("snippets backup 2024-02-01 00-00-00.sdb", 2000, "other", 2);
        std::ofstream(m_dir.File("backups/notes.txt")) << "foreign";
        // Cut off: too short for a page, and not whole pages.
        broken = m_dir.File("backups/snippets backup broken.sdb");
        // 7 bytes, while the smallest SQLite page has 512.
        std::ofstream(broken) << "cut off";
        oddSize = m_dir.File("backups/snippets backup 2023-01-01 00-00-00.sdb");
        // 1000 bytes are more than the smallest page but no multiple of 512, so they cannot be a
        // whole number of pages.
        std::ofstream(oddSize) << std::string(1000, 'x');
        utimbuf old{500, 500};
        ::utime(broken.c_str(), &old);
        old = {400, 400};
        ::utime(oddSize.c_str(), &old);
        frame = new wxFrame(nullptr, wxID_ANY, "Snippets", wxPoint(10, 10), wxSize(200, 150));
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The wizard goes before the frame it belongs to, and the provider is closed only after
        // both, since the wizard's target still points to it. The wizard is null if the test never
        // opened it.
        if (wizard)
            testsupport::DestroyAndWait(wizard);
        testsupport::DestroyAndWait(frame);
        provider.Close();
        ThemedConfigTest::TearDown();
    }

    // Makes a database with the given number of rows; an empty key leaves it unencrypted. The file
    // time is set last, because each write before it would change it again.
    std::string Backup(const std::string& name, time_t when, const wxString& backupKey, int rows)
    {
        const std::string path = m_dir.File("backups/" + name);
        snippettest::Exec(path, snippettest::kCommon, backupKey);
        for (int i = 0; i < rows; ++i)
            snippettest::Exec(path, "INSERT INTO common(name, data) VALUES ('b', 'd');", backupKey);
        utimbuf times{when, when};
        ::utime(path.c_str(), &times);
        return path;
    }

    RestoreBackupWizard* Open()
    {
        wizard = new RestoreBackupWizard(frame, std::make_unique<Target>(&provider, dbPath,
                                                                         wxString::FromUTF8(m_dir.File("backups")), &key));
        // Answers Yes to a yes/no question and OK to all else, so a restore is always confirmed
        // and no box blocks the test.
        wizard->SetMessageBox([this](const wxString& m, long style) {
            messages.push_back(m);
            return (style & wxYES_NO) ? wxYES : wxOK;
        });
        // Hands out the entries of `typed` in order. Once they are used up it returns nothing,
        // which stands for Cancel.
        wizard->SetAskPassword([this]() -> std::optional<wxString> {
            ++asked;
            if (typed.empty())
                return std::nullopt;
            const wxString next = typed.front();
            typed.pop_front();
            return next;
        });
        wizard->Show();
        EXPECT_TRUE(PumpUntil([&] { return wizard->IsShownOnScreen(); }));
        return wizard;
    }
    void Select(long row)
    {
        wizard->GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    int Rows() { return provider.GetDatabase()->ExecuteScalar("SELECT COUNT(*) FROM common;"); }

    wxString key = "tabkey";
    wxString dbPath;
    std::string plain, locked, broken, oddSize;
    Owner owner;
    // Declared after the owner it points to, so it is built later and destroyed earlier.
    SNDataProvider provider{&owner, false};
    wxFrame* frame = nullptr;
    RestoreBackupWizard* wizard = nullptr;
    std::vector<wxString> messages;
    std::deque<wxString> typed;
    int asked = 0;
    int before = 0;
};

TEST_P(RestoreWizardTest, ListsWholeDatabasesAndRestoresWithSafetyCopy)
{
    Open();
    // Every file of the backups' name is listed; those that cannot be a
    // database say why as the wizard opens, and cannot be restored.
    ASSERT_EQ(wizard->GetPaths().size(), 4u);
    // The foreign notes.txt is missing from the list, as its name is not that of a backup.
    EXPECT_EQ(wizard->GetPaths()[0], wxString::FromUTF8(locked));
    EXPECT_EQ(wizard->GetPaths()[1], wxString::FromUTF8(plain));
    EXPECT_EQ(wizard->GetPaths()[2], wxString::FromUTF8(broken));
    EXPECT_EQ(wizard->GetPaths()[3], wxString::FromUTF8(oddSize));
    EXPECT_FALSE(wizard->GetNoBackupsText()->IsShown());
    ASSERT_TRUE(wizard->GetUnusableText()->IsShown());
    // Wrapped to the list's width.
    wxString why = wizard->GetUnusableText()->GetLabel();
    // Wrapping may put a line break inside the phrases searched for below, so breaks become spaces
    // first.
    why.Replace("\n", " ");
    EXPECT_TRUE(why.Contains("snippets backup broken.sdb: 7 bytes")) << why;
    EXPECT_TRUE(why.Contains("snippets backup 2023-01-01 00-00-00.sdb: 1000 bytes")) << why;
    for (long row : {2L, 3L}) {
        EXPECT_TRUE(wizard->GetList()->GetItemText(row).EndsWith("cannot be used")) << row;
        Select(row);
        EXPECT_FALSE(wizard->GetRestoreButton()->IsEnabled()) << row;
        // Called directly although the button is disabled: the refusal must also hold in the
        // handler, with one message and no restore.
        wizard->OnRestore();
        ASSERT_EQ(messages.size(), 1u) << row;
        EXPECT_TRUE(messages[0].StartsWith("Cannot open the selected backup:\n")) << messages[0];
        // Emptied so that each later count covers only the messages of its own step.
        messages.clear();
    }
    Select(0);
    EXPECT_TRUE(wizard->GetRestoreButton()->IsEnabled());
    wizard->Raise();
    ASSERT_TRUE(testsupport::WaitPainted(wizard));
    kittest::Capture(kittest::ScreenRectOf(wizard)).Save(std::string("restore-wizard") + (GetParam() ? "-dark" : "-light"));

    // Another key: Cancel at the password question changes nothing.
    Select(0);
    // `typed` is empty here, so the password question is cancelled. The confirmation has not been
    // asked by then, which is why no message is expected.
    wizard->OnRestore();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Rows(), before);
    // Still the four files from the start, so no safety copy was added before the password was
    // known.
    EXPECT_EQ(snbackup::ListBackups(wxString::FromUTF8(m_dir.File("backups")), dbPath).size(), 4u);

    // The plain one: the tab's key fails, no key opens it, no question.
    Select(1);
    wizard->OnRestore();
    // The store's writer writes the safety copy and the file.
    ASSERT_TRUE(PumpUntil([&] { return !wizard->IsRestoring(); }));
    // Still the one question from the cancelled try: a backup without a key is opened without
    // asking.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(messages.size(), 2u) << (messages.empty() ? wxString() : messages.back());
    EXPECT_TRUE(messages[0].StartsWith("Restore all snippets in 'Snippets' from this backup?")) << messages[0];
    EXPECT_TRUE(messages[1].StartsWith("The snippets were restored.")) << messages[1];
    EXPECT_EQ(wizard->GetReturnCode(), wxID_OK);
    EXPECT_EQ(Rows(), 3);
    // The store has taken on the backup's state, here no key, in place of the tab's "tabkey".
    EXPECT_EQ(key, wxString());
    // The safety copy holds the snippets of before, with the tab's old key.
    const wxString safety = wizard->GetSafetyCopy();
    EXPECT_TRUE(wxFileName(safety).GetFullName().StartsWith("snippets backup before restore ")) << safety;
    // Opened with the old key on purpose, as `key` is already empty by now.
    EXPECT_EQ(snippettest::Scalar(safety.utf8_string(), "SELECT COUNT(*) FROM common;", "tabkey"), before);
}

TEST_P(RestoreWizardTest, WrongPasswordAsksAgain)
{
    Open();
    typed = {"wrong", "other"};
    Select(0);
    wizard->OnRestore();
    ASSERT_TRUE(PumpUntil([&] { return !wizard->IsRestoring(); }));
    // One question for "wrong" and one for "other". The two messages are the confirmation and the
    // result, so the wrong entry brings no box of its own.
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].StartsWith("The snippets were restored."));
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(key, "other");
}

TEST_P(RestoreWizardTest, EmptyFolderAndMissingFile)
{
    // All four are removed before the wizard opens. Only notes.txt stays in the folder, and it
    // must not count as a backup.
    wxRemoveFile(wxString::FromUTF8(plain));
    wxRemoveFile(wxString::FromUTF8(locked));
    wxRemoveFile(wxString::FromUTF8(broken));
    wxRemoveFile(wxString::FromUTF8(oddSize));
    Open();
    EXPECT_TRUE(wizard->GetPaths().empty());
    EXPECT_TRUE(wizard->GetNoBackupsText()->IsShown());
    EXPECT_FALSE(wizard->GetRestoreButton()->IsEnabled());
    // With nothing selected, the handler must report a missing file instead of using a row that is
    // not there.
    wizard->OnRestore();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The selected backup file does not exist.");
}

} // namespace

// The parameter is true for the dark theme; it also picks the ending of the saved picture's name.
INSTANTIATE_TEST_SUITE_P(Theme, RestoreWizardTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });
