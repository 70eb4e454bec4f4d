// The clip commands against real stores: a move that fails half way leaves
// the stored order as it was, and clips become snippets of a snippet store.

#include "HistoryTestUtil.h"
#include "SnippetTestUtil.h"

#include "core/clips/ClipFormats.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/ClipCommands.h"
#include "core/history/ClipDeleteJob.h"
#include "core/snippets/ClipSnippets.h"
#include "db/UnicodeFunctions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Tests that run clip commands against database files in a temporary directory. The fixture opens
// a fresh history for each test and adds four clips, keeping their ids, so a test names clips by
// index and compares the titles left in the log table. One test swaps clips, one deletes them
// through a job that must be waited for, and one turns them into snippets in a second store, which
// needs the owner stub and fake timers given here.
struct Owner : SnippetStoreOwner
{
    wxString GetConfigGroup() const override { return "/Tab/2"; }
    bool HasOpenEditors() const override { return false; }
    void ReloadDatabase() override {}
};

class ClipCommandsStore : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs on a
        // history that did not open.
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File("h.db")), wxString()));
        for (const char* t : {"one", "two", "three", "four"})
            ids.push_back(Add(t));
    }
    int Add(const wxString& text)
    {
        DuplicateList none(0, &provider);
        return provider.AddNewLogEntry(historytest::TextClip(text), &none, false);
    }
    std::vector<wxString> Titles()
    {
        std::vector<wxString> out;
        // Ordering by id makes ids act as slots: a swap shows up as titles trading places.
        auto rs = provider.GetDatabase()->ExecuteQuery("SELECT title FROM log ORDER BY id");
        while (rs.NextRow())
            out.push_back(rs.GetString(0));
        return out;
    }

    // Members are destroyed in reverse order, so the directory outlives the provider whose file
    // lies in it.
    testsupport::TempDir dir;
    MyDataProvider provider;
    std::vector<int> ids;
};

TEST_F(ClipCommandsStore, AMoveIsAllOrNothing)
{
    // Two rows down by one: the swaps of the move, the later one first.
    const std::vector<std::pair<int32_t, int32_t>> swaps = {{ids[1], ids[2]}, {ids[0], ids[1]}};
    // The last argument makes the call fail after one swap; without the undo the titles would read
    // one, three, two, four.
    EXPECT_FALSE(clipcmd::SwapClipsInOrder(provider, swaps, 1));
    EXPECT_EQ(Titles(), (std::vector<wxString>{"one", "two", "three", "four"})) << "the first swap was undone";
    // A swap the store itself refuses (a clip deleted meanwhile) too.
    const std::vector<std::pair<int32_t, int32_t>> withGone = {{ids[1], ids[2]}, {ids[0], 999}};
    EXPECT_FALSE(clipcmd::SwapClipsInOrder(provider, withGone));
    EXPECT_EQ(Titles(), (std::vector<wxString>{"one", "two", "three", "four"}));

    ASSERT_TRUE(clipcmd::SwapClipsInOrder(provider, swaps));
    // Traced: swapping slots 2 and 3 gives one, three, two, four; then slots 1 and 2 give three,
    // one, two, four.
    EXPECT_EQ(Titles(), (std::vector<wxString>{"three", "one", "two", "four"}));
}

TEST_F(ClipCommandsStore, ADeleteJobWritesOnItsOwnConnection)
{
    // The star does not shield a clip from the job: "two" is gone from the titles expected below.
    ASSERT_TRUE(provider.SetStarredFlag({ids[1]}, 1, wxString()));
    std::unique_ptr<ClipDeleteJob> job = provider.StartDeleteClips({ids[0], ids[1], ids[3]});
    ASSERT_TRUE(job);
    // The titles may be read only after this, since the job works apart from the calling code.
    job->Wait();
    ASSERT_TRUE(job->IsDone());
    EXPECT_TRUE(job->Succeeded()) << job->Error();
    // The main connection sees the result.
    EXPECT_EQ(Titles(), std::vector<wxString>{"three"});

    // A file that is no database: nothing deleted, the error told.
    const std::string bogus = dir.File("not-a-db");
    // The temporary stream closes at the end of this statement, so all bytes are in the file
    // before the job opens it.
    std::ofstream(bogus) << std::string(4096, 'x');
    ClipDeleteJob broken(wxString::FromUTF8(bogus), wxString(), {1, 2});
    broken.Wait();
    EXPECT_FALSE(broken.Succeeded());
    EXPECT_FALSE(broken.Error().empty());

    // A database in memory has no second connection.
    MyDataProvider memory;
    ASSERT_TRUE(memory.Open(":memory:", wxString()));
    EXPECT_FALSE(memory.StartDeleteClips({1}));
}

TEST_F(ClipCommandsStore, ClipsBecomeSnippetsAtTheEndOfTheTopLevel)
{
    // Owner and timers are declared before the store that uses them, so they are destroyed after
    // it.
    Owner owner;
    snippettest::FakeTimers timers;
    SNDataProvider store(&owner, false, timers.Factory());
    const std::string path = dir.File("s.sdb");
    // The existing folder takes position 1 of the top level (pid 0), so the first snippet created
    // must get 2 and the next top-level item 3.
    snippettest::Exec(path, std::string(snippettest::kCommon) +
                                "INSERT INTO common(id, pid, pos, type, name) VALUES (1, 0, 1, 0, 'Old folder');");
    ASSERT_TRUE(store.Open(wxString::FromUTF8(path), wxString()));

    // An RTF clip without a zero after its bytes, and a picture.
    MCContentData rich = historytest::TextClip("rich plain");
    rich.type = ClipTypeRtf;
    // An array of single characters has no closing zero, as a string literal would; the size
    // passed is exactly 12 bytes, and the snippet must hold just those.
    const char rtf[] = {'{', '\\', 'r', 't', 'f', '1', ' ', 'b', 'o', 'l', 'd', '}'};
    rich.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName("Rich Text Format"), rtf, sizeof rtf));
    DuplicateList none(0, &provider);
    const int richId = provider.AddNewLogEntry(rich, &none, false);
    ASSERT_GT(richId, 0);

    const clipsnippets::Created one =
        clipsnippets::CreateSnippets(store, provider, {{richId, ClipTypeRtf, "rich row"}}, clipsnippets::Rtf, "x");
    ASSERT_EQ(one.itemIds.size(), 1u);
    // A single row gets no folder, so the id is 0 and the title "x" does not appear as the item's
    // name.
    EXPECT_EQ(one.folderId, 0);
    SNDataPtr item = store.GetSnippetData(one.itemIds[0]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, SNT_RTF);
    EXPECT_EQ(item->name, "rich row");
    EXPECT_EQ(item->data, "{\\rtf1 bold}");
    EXPECT_EQ(item->pid, 0);
    EXPECT_EQ(item->pos, 2) << "after the last top-level item";

    // Several rows: a folder holding them at 1..n; a clip deleted meanwhile
    // is left out, the others go on.
    ASSERT_TRUE(provider.DeleteClip({ids[2]}, &none));
    const clipsnippets::Created many = clipsnippets::CreateSnippets(
        store, provider, {{ids[0], 1, "one"}, {ids[2], 1, "gone"}, {ids[3], 1, "four"}}, clipsnippets::Text,
        "Tue 15 Dec 2026");
    ASSERT_NE(many.folderId, 0);
    ASSERT_EQ(many.itemIds.size(), 2u);
    SNDataPtr folder = store.GetSnippetData(many.folderId);
    EXPECT_EQ(folder->type, SNT_FOLDER);
    EXPECT_EQ(folder->name, "Tue 15 Dec 2026");
    EXPECT_EQ(folder->pos, 3);
    SNDataPtr first = store.GetSnippetData(many.itemIds[0]);
    SNDataPtr second = store.GetSnippetData(many.itemIds[1]);
    EXPECT_EQ(first->type, SNT_TEXT);
    EXPECT_EQ(first->data, "one");
    EXPECT_EQ(first->pid, many.folderId);
    EXPECT_EQ(first->pos, 1);
    EXPECT_EQ(second->data, "four");
    // Positions count the snippets made, not the rows asked for: the missing clip in the middle
    // leaves no gap, so the third row lands at 2.
    EXPECT_EQ(second->pos, 2);
    EXPECT_EQ(store.GetCountChildForId(many.folderId), 2);

    // A clip snippet keeps every stored format.
    const clipsnippets::Created clip =
        clipsnippets::CreateSnippets(store, provider, {{richId, ClipTypeRtf, "as clip"}}, clipsnippets::Clip, "x");
    ASSERT_EQ(clip.itemIds.size(), 1u);
    SNDataPtr stored = store.GetSnippetData(clip.itemIds[0]);
    // Must be a fatal check, because the cast below is valid only for an item of this type.
    ASSERT_EQ(stored->type, SNT_CLIP);
    EXPECT_TRUE(static_cast<SNDataClip&>(*stored).clip->HasFormat(GetFormatIdFromName("Rich Text Format")));
    // When the only row asked for is gone, the result is simply empty.
    EXPECT_TRUE(clipsnippets::CreateSnippets(store, provider, {{ids[2], 1, "gone"}}, clipsnippets::Text, "x")
                    .itemIds.empty());
}

} // namespace
