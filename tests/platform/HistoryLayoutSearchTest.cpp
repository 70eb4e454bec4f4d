// Searching the history in the other keyboard layout with the desktop's
// live keymap: "qwe" typed with us active also finds what the same keys
// type in ru.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryFilter.h"
#include "db/UnicodeFunctions.h"
#include "platform/KeyboardLayouts.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace {

// Collects the clip ids in the order FillTree hands them over and ignores the root items, so a
// comparison with ids checks the order of the rows as well as which ones matched.
struct Rows : ClipListSink
{
    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString&, int id, int, int, const wxString&) override { ids.push_back(id); }
    std::vector<int> ids;
};

class HistoryLayoutSearch : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too. The keymap belongs to the X server and outlives this
    // process, so a second layout left behind would reach whatever runs next.
    void TearDown() override { testsupport::Run({"setxkbmap", "us"}); }
};

TEST_F(HistoryLayoutSearch, QweFindsTheClipTypedOnTheSameKeysInRussian)
{
    auto r = testsupport::Run({"setxkbmap", "-layout", "us,ru"});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err;

    RegisterUnicodeSqlExtension();
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(":memory:", wxString()));
    DuplicateList none(0, &provider);
    MCContentData clip;
    clip.AddTextFormat(wxString::FromUTF8("йцукен"));
    clip.type = ClipTypeText;
    clip.description = clip.title = wxString::FromUTF8("йцукен");
    const int id = provider.AddNewLogEntry(clip, &none, false);
    // The copy keeps the Cyrillic text format; only title and description become Latin, and that
    // is enough for "qwe" to find it.
    MCContentData other = clip;
    other.description = other.title = "qwerty";
    const int latin = provider.AddNewLogEntry(other, &none, false);

    HistoryFilterInput in;
    in.searchText = "qwe";
    // An index into "us,ru". The keys q, w, e type й, ц, у in ru, so "qwe" also stands for "йцу",
    // the start of "йцукен".
    in.searchLayout = 0; // typed with us
    in.otherLayouts = true;
    Rows rows;
    ASSERT_TRUE(provider.FillTree(rows, BuildHistoryFilter(in, LiveLikePatterns()), 0));
    EXPECT_EQ(rows.ids, (std::vector<int>{latin, id}));

    in.otherLayouts = false;
    Rows plain;
    ASSERT_TRUE(provider.FillTree(plain, BuildHistoryFilter(in, LiveLikePatterns()), 0));
    EXPECT_EQ(plain.ids, std::vector<int>{latin});
}

} // namespace
