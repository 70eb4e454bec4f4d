// Label list, label menu items, the label dialog's list and the date
// presets of the history filters.

#include "core/history/DatePresets.h"
#include "core/history/LabelList.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<wxString>;

// Parse drops the empty pieces outside the commas, so "," and "" both give no labels. A backslash
// is an ordinary character, never an escape: ",C:\,Work," holds two labels.
TEST(LabelList, SplitsAtEveryCommaWithoutEscape)
{
    struct Case
    {
        wxString stored;
        Strings labels;
    } const cases[] = {
        {",", {}},
        {"", {}},
        {",Important,Work,Private,", {"Important", "Work", "Private"}},
        // A label ending in a backslash stays apart from the next one.
        {",C:\\,Work,", {"C:\\", "Work"}},
        {",a\\\\,b\\c,", {"a\\\\", "b\\c"}},
        {",R&D,100%,a_b,Hey!,\"q\",'s',", {"R&D", "100%", "a_b", "Hey!", "\"q\"", "'s'"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labels::Parse(c.stored), c.labels) << c.stored;
        // Join writes an empty list as ",", so the empty string is the one stored form here that
        // cannot come back unchanged.
        if (!c.stored.empty()) {
            EXPECT_EQ(labels::Join(c.labels), c.stored) << "round trip";
        }
    }
    // Unlike Parse, SplitFields keeps empty pieces: four commas give five fields. Field 0 is the
    // empty piece before the leading comma, so the first label of a well-formed list has index 1.
    EXPECT_EQ(labels::SplitFields(",a,,b,"), (Strings{"", "a", "", "b", ""}));
}

// A comma separates stored labels, so a name must not contain one. CleanName deletes commas rather
// than replacing them ("a,b" becomes "ab") and trims spaces at the ends; an empty result means
// there is no usable name.
TEST(LabelList, NamesTypedInTheDialog)
{
    EXPECT_EQ(labels::CleanName("  Work, "), "Work");
    EXPECT_EQ(labels::CleanName(", ,, "), "");
    EXPECT_EQ(labels::CleanName("a,b"), "ab");
    EXPECT_EQ(labels::CleanName("ends\\ "), "ends\\");
}

TEST(LabelList, MenuItemsDigitsAndMnemonics)
{
    // Builds ",R&D,L0,...,L7,", nine labels. The shortcut digits run 4 to 9 and then 0, enough for
    // items 0 to 6, so L5 gets the 0 and L6 is the first without a digit.
    wxString stored = ",";
    for (int i = 0; i < 8; ++i)
        stored << "L" << i << ",";
    stored = ",R&D" + stored;
    const auto items = labels::MenuItems(stored);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0].label, "R&D");
    // In menu text a single & marks the mnemonic and a tab starts the shortcut, so the & of the
    // label has to be doubled. LabelFromMenuText below undoes both.
    EXPECT_EQ(items[0].labelMenuText, "R&&D\tAlt+4");
    EXPECT_EQ(items[0].viewMenuText, "R&&D\tCtrl+Shift+4");
    EXPECT_EQ(items[0].starMenuText, "&4   R&&D");
    EXPECT_EQ(items[0].giveId, 11133);
    EXPECT_EQ(items[0].viewId, 11237);
    EXPECT_EQ(items[6].labelMenuText, "L5\tAlt+0");
    EXPECT_EQ(items[7].labelMenuText, "L6");
    EXPECT_EQ(items[7].starMenuText, "     L6");
    EXPECT_EQ(labels::LabelFromMenuText(items[0].labelMenuText), "R&D");
    EXPECT_EQ(labels::LabelFromMenuText("&Add star\tAlt+1"), "Add star");

    // The id ranges end after 101 labels.
    wxString many = ",";
    for (int i = 0; i < 150; ++i)
        many << "x" << i << ",";
    const auto capped = labels::MenuItems(many);
    // The 49 labels past the limit get no item, which keeps their ids from running beyond the two
    // ranges.
    ASSERT_EQ(capped.size(), 101u);
    EXPECT_EQ(capped.back().giveId, labels::kGiveLast);
    EXPECT_EQ(capped.back().viewId, labels::kViewLast);
}

TEST(LabelList, RemoveItemsListOnlyCarriedLabelsByFieldIndex)
{
    const wxString stored = ",Important,Work,C:\\,Private,";
    const auto items = labels::RemoveItems(stored, ",Private,,C:\\,Work,");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 11031 + 2);
    EXPECT_EQ(items[0].text, "Work");
    EXPECT_EQ(items[1].id, 11031 + 3);
    EXPECT_EQ(items[1].text, "C:\\");
    EXPECT_EQ(items[2].id, 11031 + 4);
    EXPECT_TRUE(labels::RemoveItems(stored, ",").empty());

    // Only whole fields between commas match, so "Wor" does not find "Work".
    EXPECT_EQ(labels::CountCarrying(",Work,,Work,Private,,", "Work"), 2);
    EXPECT_EQ(labels::CountCarrying(",Work,", "Wor"), 0);
    EXPECT_EQ(labels::DisplayText(",a,b\\,"), "a, b\\");
    EXPECT_EQ(labels::DisplayText(","), "");
}

TEST(LabelList, DialogListOperations)
{
    labels::EditableList list(",b,B,a,");
    EXPECT_EQ(list.Selection(), 0);
    list.SortEntries(true);
    // Sorting goes by character code, which puts capitals before small letters.
    EXPECT_EQ(list.Entries(), (Strings{"B", "a", "b"}));
    list.SortEntries(false);
    EXPECT_EQ(list.Entries(), (Strings{"b", "a", "B"}));

    labels::EditableList work(",Work,");
    // Adding a name that differs only in case succeeds but leaves the list and its spelling as
    // they were. False is kept for names that are empty after cleaning, as with " , " below.
    EXPECT_TRUE(work.Add("work"));
    EXPECT_EQ(work.Entries(), (Strings{"Work"}));
    EXPECT_TRUE(work.IsDuplicate("work")); // renaming "Work" to "work" is refused
    EXPECT_TRUE(work.Add(" Home, "));
    EXPECT_EQ(work.Stored(), ",Work,Home,");
    // A newly added entry becomes the selected one, and the selection then travels with it through
    // MoveUp and MoveDown.
    EXPECT_EQ(work.Selection(), 1);
    EXPECT_FALSE(work.Add(" , "));
    work.MoveUp();
    EXPECT_EQ(work.Stored(), ",Home,Work,");
    EXPECT_EQ(work.Selection(), 0);
    EXPECT_FALSE(work.CanMoveUp());
    work.MoveDown();
    EXPECT_EQ(work.Selection(), 1);
    EXPECT_FALSE(work.CanMoveDown());
    // Removing the last of two entries moves the selection to the one before it; removing the only
    // entry leaves -1.
    work.RemoveSelected();
    EXPECT_EQ(work.Selection(), 0);
    work.RemoveSelected();
    EXPECT_EQ(work.Selection(), -1);
    EXPECT_EQ(work.Stored(), ",");

    // 500 characters with every awkward sign survive the round trip.
    const wxString long500 = wxString('%', 100) + wxString('_', 100) + wxString('!', 100) + wxString('&', 100) +
                             wxString('"', 50) + wxString('\\', 50);
    labels::EditableList big(",");
    ASSERT_TRUE(big.Add(long500));
    EXPECT_EQ(labels::Parse(big.Stored()), (Strings{long500}));
}

// Shows an invalid date as "-", so that the table can also express a range without ends.
wxString Iso(const wxDateTime& d) { return d.IsValid() ? d.FormatISODate() : wxString("-"); }

// LastMonth starts on the same day of the previous month, or on that month's last day when it is
// shorter: March 31 gives February 28, or 29 in 2028. Last7Days counts today, so January 3 reaches
// back to December 28.
TEST(DatePresets, PresetsOnMonthEndsAndAcrossAYearEnd)
{
    struct Case
    {
        const char* today;
        int preset;
        const char* from;
        const char* to;
    } const cases[] = {
        {"2026-12-31", datefilter::Today, "2026-12-31", "2026-12-31"},
        {"2026-12-31", datefilter::LastMonth, "2026-11-30", "2026-12-31"}, // after a 30-day month
        {"2026-03-31", datefilter::LastMonth, "2026-02-28", "2026-03-31"},
        {"2028-03-31", datefilter::LastMonth, "2028-02-29", "2028-03-31"}, // leap year
        {"2027-01-15", datefilter::LastMonth, "2026-12-15", "2027-01-15"}, // across the year end
        {"2027-01-01", datefilter::Yesterday, "2026-12-31", "2026-12-31"},
        {"2027-01-03", datefilter::Last7Days, "2026-12-28", "2027-01-03"},
        {"2026-10-31", datefilter::LastMonth, "2026-09-30", "2026-10-31"},
        {"2026-12-14", datefilter::AnyDate, "-", "-"},
    };
    for (const Case& c : cases) {
        wxDateTime today;
        ASSERT_TRUE(today.ParseISODate(c.today));
        // The start of the range must still fall on midnight, as checked below.
        today.SetHour(15); // any time of the day
        const datefilter::Range r = datefilter::ForPreset(c.preset, today);
        EXPECT_EQ(Iso(r.from), c.from) << c.today << " preset " << c.preset;
        EXPECT_EQ(Iso(r.to), c.to) << c.today << " preset " << c.preset;
        EXPECT_EQ(r.preset, c.preset);
        if (r.from.IsValid()) {
            EXPECT_EQ(r.from.GetHour(), 0);
        }
    }
}

TEST(DatePresets, RangeCheckAndButtonTexts)
{
    wxDateTime a, b;
    a.ParseISODate("2026-12-30");
    b.ParseISODate("2026-12-31");
    EXPECT_TRUE(datefilter::IsValidRange(a, b));
    EXPECT_TRUE(datefilter::IsValidRange(a, a));
    EXPECT_FALSE(datefilter::IsValidRange(b, a));
    // An invalid date leaves that end open, and an open range is valid.
    EXPECT_TRUE(datefilter::IsValidRange(b, wxDateTime()));

    const auto iso = [](const wxDateTime& d) { return d.FormatISODate(); };
    EXPECT_EQ(datefilter::ButtonText({}, iso), "Any date");
    EXPECT_EQ(datefilter::ButtonText({a, wxDateTime(), 0}, iso), "From 2026-12-30");
    EXPECT_EQ(datefilter::ButtonText({wxDateTime(), b, 0}, iso), "Through 2026-12-31");
    EXPECT_EQ(datefilter::ButtonText({a, b, 0}, iso), "2026-12-30 - 2026-12-31");
    // A named preset wins over the dates: both are December 31 here, yet the text is the preset's
    // name. With 0 as the preset, the text is built from whichever dates are valid.
    EXPECT_EQ(datefilter::ButtonText({b, b, datefilter::LastMonth}, iso), "Last month");
    EXPECT_EQ(datefilter::WithMenuMark("Any date"), wxString::FromUTF8("Any date  \xE2\x96\xBE"));
}

} // namespace
