// The label dialog's list operations against a real history database:
// awkward label texts are stored, shown, filtered, given, renamed and
// deleted as themselves, and the list survives a label ending in "\".

#include "ChangeFixture.h"

#include "core/history/FilterHelper.h"
#include "core/history/LabelList.h"

namespace {

using changetest::HistoryFixture;

class LabelEffects : public HistoryFixture
{
protected:
    // Counts through the same filter the label view uses, so only starred clips carrying the label
    // are included.
    int CountInView(const wxString& label)
    {
        auto filter = std::make_shared<FilterHelper>();
        filter->InitForView(FilterHelper::ViewStarredWithLabel, label);
        return provider.GetCountClipInDatabase(filter);
    }
    // What closing the dialog does.
    void Close(const labels::EditableList& list) { ASSERT_TRUE(provider.WriteOptionsString("tags", list.Stored())); }
};

TEST_F(LabelEffects, ALabelEndingInABackslashKeepsItsNeighbour)
{
    ASSERT_TRUE(provider.WriteOptionsString("tags", ",C:\\,Work,"));
    labels::EditableList list(provider.ReadOptionsString("tags"));
    ASSERT_EQ(list.Entries().size(), 2u);
    Close(list);
    EXPECT_EQ(provider.ReadOptionsString("tags"), ",C:\\,Work,");

    const int clip = Add({.starred = 1, .tags = ",C:\\,Work,"});
    // Both labels come back, so the backslash has not joined "Work" to its neighbour.
    EXPECT_EQ(labels::RemoveItems(provider.ReadOptionsString("tags"), provider.GetClipTags(clip)).size(), 2u);
    list.Select(0);
    // An empty new name deletes the label from the clips. The dialog's own list is separate and
    // has to drop its selected entry as well.
    ASSERT_TRUE(provider.RenameOrDeleteTag("C:\\", ""));
    list.RemoveSelected();
    Close(list);
    EXPECT_EQ(Tags(clip), ",Work,");
    EXPECT_EQ(provider.ReadOptionsString("tags"), ",Work,");
}

TEST_F(LabelEffects, AwkwardLabelsAreGivenFilteredRenamedAndDeletedAsThemselves)
{
    // 491 x's and nine awkward characters make a label of exactly 500 characters.
    const wxString long500 = wxString('x', 491) + "%_!&\"'\\ab";
    const std::vector<wxString> awkward = {"100%", "a_b", "Hey!", "R&D", "\"quoted\"", "it's", long500};
    labels::EditableList list(",");
    for (const wxString& label : awkward)
        ASSERT_TRUE(list.Add(label));
    // Look-alikes that a wildcard or an escape would confuse with them.
    ASSERT_TRUE(list.Add("1000"));
    // As LIKE patterns "a_b" would match "axb", and "100%" would match "1000".
    ASSERT_TRUE(list.Add("axb"));
    Close(list);

    const std::vector<int32_t> all = {Add({.starred = 0}), Add({.starred = 0})};
    for (const wxString& label : awkward)
        ASSERT_TRUE(provider.SetStarredFlag({all[0]}, 1, label)) << label;
    // The second clip carries only the look-alikes, so a count of 2 below would mean that a label
    // was matched as a pattern.
    ASSERT_TRUE(provider.SetStarredFlag({all[1]}, 1, "1000"));
    ASSERT_TRUE(provider.SetStarredFlag({all[1]}, 1, "axb"));

    for (const wxString& label : awkward) {
        SCOPED_TRACE(label.Left(20));
        EXPECT_EQ(CountInView(label), 1);
        EXPECT_EQ(labels::CountCarrying(provider.GetClipTags(all), label), 1);
    }
    EXPECT_EQ(labels::DisplayText(Tags(all[1])), "1000, axb");

    // Rename every awkward label through the dialog's list.
    for (const wxString& label : awkward) {
        const wxString renamed = label + " (old)";
        // The position is looked up for each label in the list as it stands after the earlier
        // renames.
        list.Select(labels::FindIgnoringCase(list.Entries(), label));
        ASSERT_FALSE(list.IsDuplicate(renamed));
        ASSERT_TRUE(provider.RenameOrDeleteTag(label, renamed)) << label;
        list.RenameSelected(renamed);
        EXPECT_EQ(CountInView(label), 0);
        EXPECT_EQ(CountInView(renamed), 1);
    }
    // The look-alikes kept their names through all seven renames.
    EXPECT_EQ(Tags(all[1]), ",1000,axb,");
    Close(list);
    EXPECT_EQ(labels::Parse(provider.ReadOptionsString("tags")), list.Entries());

    // Delete one, then all: stars stay, labels go.
    list.Select(0);
    const wxString first = list.Entries()[0];
    ASSERT_TRUE(provider.RenameOrDeleteTag(first, ""));
    list.RemoveSelected();
    EXPECT_EQ(CountInView(first), 0);
    // No Close comes before this check, so RenameOrDeleteTag itself has taken the label out of the
    // stored option.
    EXPECT_EQ(labels::Parse(provider.ReadOptionsString("tags")), list.Entries());
    // With both names empty every label is removed from every clip.
    ASSERT_TRUE(provider.RenameOrDeleteTag("", ""));
    list.Clear();
    Close(list);
    EXPECT_EQ(provider.ReadOptionsString("tags"), ",");
    // A clip without labels is left with a single comma, not an empty string.
    EXPECT_EQ(Tags(all[0]), ",");
    EXPECT_EQ(Tags(all[1]), ",");
    EXPECT_EQ(Ids("starred = 1").size(), 2u);
}

} // namespace
