/*
 * Checks how the history provider reads clips back: lists, menus, counts, previews, whole clips
 * and names. The fixture writes five clips to a database file and then sets stars and labels by
 * SQL. Ids follow the order of insertion, so the expected rows and the ids used in the tests
 * depend on the order in SetUp. Filters go into the queries, and fake sinks turn what the provider
 * hands them into lines of text, so one comparison covers content, order and limit. Two further
 * tests need no fixture: the filter's text, and a provider without a file.
 */
#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "db/UnicodeFunctions.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <vector>

namespace {

// Rows as "id|title|type|starred|url", so a dropped or swapped argument
// shows in every comparison.
std::string RowText(int id, const wxString& title, int type, int starred, const wxString& url)
{
    return wxString::Format("%d|%s|%d|%d|%s", id, title, type, starred, url).utf8_string();
}

struct FakeList : ClipListSink
{
    // A root item comes without type, star or address, so these are filled with zeros and an empty
    // end, as in "0|Clip List|0|0|".
    void AddRootItem(const wxString& text, int id) override { roots.push_back(RowText(id, text, 0, 0, "")); }
    void AddItem(const wxString& title, int id, int type, int starred, const wxString& url) override
    {
        rows.push_back(RowText(id, title, type, starred, url));
    }
    std::vector<std::string> roots;
    std::vector<std::string> rows;
};

// Menu items as "id|type|title".
struct FakeMenu : ClipMenuSink
{
    // The order here is id, type, title, unlike the list's lines, where the title comes second.
    void AddHistoryItem(int id, int type, const wxString& title) override
    {
        items.push_back(wxString::Format("%d|%d|%s", id, type, title).utf8_string());
    }
    std::vector<std::string> items;
};

// The fixture's rows as the list gets them.
const std::string kRow1 = "1|first|1|0|https://example.org/first";
// The fourth field is the star, which SetUp sets for ids 2, 3 and 4 only.
const std::string kRow2 = "2|second|1|1|https://example.org/second";
const std::string kRow3 = "3|third|1|1|https://example.org/third";
const std::string kRow4 = "4|Image|5|1|";
// Pictures are added without an address, so their lines end in the separator. This clip is listed
// like the others although its picture cannot be read.
const std::string kRow5 = "5|Image|5|0|";
using Rows = std::vector<std::string>;

// A complete picture of 74 bytes. Passing a smaller size to AddImage makes a damaged one.
const unsigned char kPng2x2[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00,
    0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x60, 0xe2,
    0x3f, 0x03, 0x00, 0x1d, 0xf0, 0x03, 0xfd, 0xa0, 0x33, 0x09, 0x89, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The label matters only to the view by label, so the other modes leave it empty.
FilterHelperPtr View(int mode, const wxString& label = wxString())
{
    auto f = std::make_shared<FilterHelper>();
    f->InitForView(mode, label);
    return f;
}

// The directory is declared before the provider and so outlives it, as members are destroyed in
// reverse order.
class Queries : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp opens a database.
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }

    void SetUp() override
    {
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File("h.db")), wxString()));
        // id 1..5, oldest first.
        AddText(wxS("first"), wxS("Editor"));
        // This name and the next differ only in case, which the test of application names relies
        // on.
        AddText(wxS("second"), wxS("browser"));
        AddText(wxS("third"), wxS("Browser"));
        AddImage(kPng2x2, sizeof kPng2x2);
        AddImage(kPng2x2, 20); // cut short: no usable picture
        // Labels are stored between commas, so a search for ",Work," finds the whole label and not
        // a part of a longer one.
        Sql("UPDATE log SET starred = 1, tags = ',Work,' WHERE id = 2;");
        Sql("UPDATE log SET starred = 1, tags = ',a,50%_off,' WHERE id = 3;");
        Sql("UPDATE log SET starred = 1, tags = ',' WHERE id = 4;");
        // A label on an unstarred clip must show neither in the label view nor in the preview.
        Sql("UPDATE log SET tags = ',Work,' WHERE id = 1;"); // unstarred
    }

    int AddText(const wxString& text, const wxString& app)
    {
        MCContentData clip;
        clip.AddTextFormat(text);
        clip.type = ClipTypeText;
        clip.title = text;
        // Differs from the title, so a query that mixes up the two columns is noticed.
        clip.description = wxS("about ") + text;
        clip.appname = app;
        clip.url = wxS("https://example.org/") + text;
        return provider.AddNewLogEntry(clip, &dup, false);
    }

    int AddImage(const unsigned char* png, size_t size)
    {
        MCContentData clip;
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(wxS("PNG")), png, size));
        clip.type = ClipTypeImage;
        clip.title = wxS("Image");
        return provider.AddNewLogEntry(clip, &dup, false);
    }

    void Sql(const char* sql) { provider.GetDatabase()->ExecuteUpdate(sql); }

    testsupport::TempDir dir;
    MyDataProvider provider;
    DuplicateList dup{0, nullptr};
};

TEST(FilterHelperText, ConditionsAndViews)
{
    FilterHelper f;
    EXPECT_FALSE(f.IsSet());
    f.AddIntCondition(wxS("type = ?"), 3, true); // nothing before: no AND
    f.AddCondition(wxS("title LIKE ?"), true);
    f.AddTextParam(wxS("%x%"));
    // Each condition is set between blanks, which gives the two blanks before AND.
    EXPECT_EQ(f.condition, wxS(" type = ?  AND title LIKE ? "));
    EXPECT_EQ(f.GetParamCount(), 2);
    // Numbers are kept as text too. The parameter's type, at the same index of paramTypes, tells
    // how to bind it.
    EXPECT_EQ(f.paramValues[0], wxS("3"));

    f.AddDateCondition(wxS("created < ?"), wxDateTime(5, wxDateTime::Mar, 2024, 7, 8, 9), false);
    // Day, month and time are padded with zeros and joined by a T, so 5 March, 7:08:09 becomes
    // 03-05T07:08:09.
    EXPECT_EQ(f.paramValues[2], wxS("2024-03-05T07:08:09"));
    EXPECT_EQ(f.paramTypes[2], FilterHelper::ParamDateTime);

    // Starting a view drops the three conditions and their parameters gathered above.
    f.InitForView(FilterHelper::ViewAll, wxString());
    EXPECT_FALSE(f.IsSet());
    EXPECT_EQ(f.GetParamCount(), 0);
    f.InitForView(FilterHelper::ViewUnstarred, wxString());
    EXPECT_EQ(f.condition, wxS(" starred = 0 "));
    f.InitForView(FilterHelper::ViewStarredWithLabel, wxS("50%_off!"));
    EXPECT_EQ(f.condition, wxS(" starred = 1  AND tags LIKE ? ESCAPE '!' "));
    // The wildcards % and _ and the escape character itself each get a "!" in front, so "50%_off!"
    // becomes "50!%!_off!!". The commas around it demand a whole label, and the outer % allow
    // others beside it.
    EXPECT_EQ(f.paramValues[0], wxS("%,50!%!_off!!,%"));
}

TEST_F(Queries, ListViewsAndLimits)
{
    FakeList all;
    ASSERT_TRUE(provider.FillTree(all, View(FilterHelper::ViewAll), 0));
    EXPECT_EQ(all.roots, Rows{"0|Clip List|0|0|"});
    // Newest first, and a limit of 0 means no limit.
    EXPECT_EQ(all.rows, (Rows{kRow5, kRow4, kRow3, kRow2, kRow1}));

    FakeList starred;
    ASSERT_TRUE(provider.FillTree(starred, View(FilterHelper::ViewStarred), 2));
    // Three clips are starred, and the limit of 2 drops the oldest of them, clip 2.
    EXPECT_EQ(starred.rows, (Rows{kRow4, kRow3}));

    // A finished search's rows go to the list as they are.
    FakeList given;
    // These ids are not in the database, so the lines can only come from the given rows.
    const std::vector<ClipListRow> found{{7, wxS("seven"), 2, 1, wxS("https://example.org/7")},
                                         {6, wxS("six"), 4, 0, wxString()}};
    ASSERT_TRUE(provider.FillTree(given, nullptr, 0, &found));
    EXPECT_EQ(given.roots.size(), 1u);
    EXPECT_EQ(given.rows, (Rows{"7|seven|2|1|https://example.org/7", "6|six|4|0|"}));

    EXPECT_EQ(provider.GetCountClipInDatabase(View(FilterHelper::ViewAll)), 5);
    EXPECT_EQ(provider.GetCountClipInDatabase(View(FilterHelper::ViewUnstarred)), 2);
    // Counts the ids above 2, which are 3, 4 and 5. With the starred filter 5 falls away.
    EXPECT_EQ(provider.GetCountClipInDatabaseAfterSpecifiedItem(2, nullptr), 3);
    EXPECT_EQ(provider.GetCountClipInDatabaseAfterSpecifiedItem(2, View(FilterHelper::ViewStarred)), 2);
    const ClipCounts counts = provider.GetClipCounts();
    EXPECT_EQ(counts.clips, 5);
    EXPECT_EQ(counts.starred, 3);
}

TEST_F(Queries, LabelViewMatchesTheLabelLiterally)
{
    // Unescaped, "50%_off" would also match ",50 big off," and so on.
    Sql("UPDATE log SET starred = 1, tags = ',50 big off,' WHERE id = 5;");
    FakeList list;
    ASSERT_TRUE(provider.FillTree(list, View(FilterHelper::ViewStarredWithLabel, wxS("50%_off")), 0));
    EXPECT_EQ(list.rows, Rows{kRow3});

    FakeList work;
    // The lower-case "work" finds "Work", so labels match without regard to case.
    ASSERT_TRUE(provider.FillTree(work, View(FilterHelper::ViewStarredWithLabel, wxS("work")), 0));
    EXPECT_EQ(work.rows, Rows{kRow2}); // the unstarred clip 1 is not listed
}

TEST_F(Queries, RowsNextToAClip)
{
    FakeList newer;
    // True asks for clips newer than the given id, false for older ones. Nothing is newer than 5,
    // which still counts as success, and no root item is added.
    ASSERT_TRUE(provider.FillTreeWithFewItem(newer, nullptr, 5, true, 10));
    EXPECT_TRUE(newer.rows.empty());
    EXPECT_TRUE(newer.roots.empty());
    FakeList newerThan2;
    ASSERT_TRUE(provider.FillTreeWithFewItem(newerThan2, nullptr, 2, true, 10));
    EXPECT_EQ(newerThan2.rows, (Rows{kRow5, kRow4, kRow3}));

    FakeList older;
    ASSERT_TRUE(provider.FillTreeWithFewItem(older, View(FilterHelper::ViewStarred), 5, false, 2));
    // Older than 5 and starred are 4, 3 and 2, of which the limit keeps the newest two.
    EXPECT_EQ(older.rows, (Rows{kRow4, kRow3}));

    FakeList zero;
    // Here a limit of 0 means no rows, whereas for FillTree and FillClipMenu it means all.
    ASSERT_TRUE(provider.FillTreeWithFewItem(zero, nullptr, 5, false, 0));
    EXPECT_TRUE(zero.rows.empty());

    FakeMenu menu;
    ASSERT_TRUE(provider.FillClipMenu(menu, 0));
    EXPECT_EQ(menu.items, (Rows{"5|5|Image", "4|5|Image", "3|1|third", "2|1|second", "1|1|first"}));
    FakeMenu two;
    ASSERT_TRUE(provider.FillClipMenu(two, 2));
    EXPECT_EQ(two.items, (Rows{"5|5|Image", "4|5|Image"}));
}

// The bound never falls below the count, so a start that finds the history
// within its limit by the bound alone is right.
TEST_F(Queries, ClipCountBoundIsTheIdSpan)
{
    // The bound is the highest id minus the lowest plus one: 5 - 1 + 1 = 5.
    EXPECT_EQ(provider.ClipCountBound(), 5);
    Sql("DELETE FROM log WHERE id IN (2, 3);");
    // Gaps in the middle do not lower the bound: it stays 5 with three clips left.
    EXPECT_EQ(provider.ClipCountBound(), 5);
    EXPECT_EQ(provider.GetCountClipInDatabase(nullptr), 3);
    Sql("DELETE FROM log WHERE id IN (1, 5);");
    // Only clip 4 is left, and 4 - 4 + 1 = 1.
    EXPECT_EQ(provider.ClipCountBound(), 1);
    Sql("DELETE FROM log;");
    EXPECT_EQ(provider.ClipCountBound(), 0);
}

TEST_F(Queries, UnknownParameterKindFailsEveryQueryWithCode103)
{
    auto f = View(FilterHelper::ViewUnstarred);
    f->AddCondition(wxS("id > ?"), true);
    // The arrays are filled by hand because the point is a kind, 7, that the query code does not
    // know. Value and kind must be added together to stay at the same index.
    f->paramValues.Add(wxS("0"));
    f->paramTypes.Add(7);
    testsupport::LogCapture log;
    FakeList list;
    EXPECT_FALSE(provider.FillTree(list, f, 0));
    // The count has no failure value of its own: 0 can also mean that nothing matched, and only
    // the log tells the two apart.
    EXPECT_EQ(provider.GetCountClipInDatabase(f), 0);
    EXPECT_NE(log.Text().Find(wxS("FillTree error (103): What is ParamType?")), wxNOT_FOUND) << log.Text();

    auto badDate = std::make_shared<FilterHelper>();
    badDate->AddCondition(wxS("created < ?"), true);
    // The kind is valid this time but the text is no date, so binding the value fails.
    badDate->paramValues.Add(wxS("yesterday"));
    badDate->paramTypes.Add(FilterHelper::ParamDateTime);
    EXPECT_EQ(provider.GetCountClipInDatabase(badDate), 0);
    EXPECT_NE(log.Text().Find(wxS("Error binding date/time param")), wxNOT_FOUND) << log.Text();
}

TEST_F(Queries, PreviewLabelsAndPictures)
{
    const struct
    {
        int id;
        bool ok;
        const char* labels;
        bool image;
    } cases[] = {
        {1, true, "", false},           // unstarred: labels ignored
        {2, true, "Work", false},
        {3, true, "a, 50%_off", false},
        {4, true, "", true},            // starred with ","; a usable PNG
        {5, false, "", false},          // picture cannot be read
        {99, false, "", false},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so values left by an earlier clip cannot hide a failed
        // read.
        ClipPreviewData p;
        EXPECT_EQ(provider.GetClipPreviewData(c.id, p), c.ok) << c.id;
        EXPECT_EQ(p.labels, wxString::FromUTF8(c.labels)) << c.id;
        EXPECT_EQ(p.hasImage, c.image) << c.id;
        EXPECT_FALSE(p.textWithImage);
    }
    // The header is intact, the data behind it cut short: no picture.
    const int cut = AddImage(kPng2x2, sizeof kPng2x2 - 20);
    ClipPreviewData damaged;
    // Of the 74 bytes 54 remain, so a check of the header alone would wrongly accept this picture.
    EXPECT_FALSE(provider.GetClipPreviewData(cut, damaged));
    EXPECT_FALSE(damaged.hasImage);

    ClipPreviewData p;
    ASSERT_TRUE(provider.GetClipPreviewData(1, p));
    EXPECT_EQ(p.appName, wxS("Editor"));
    EXPECT_EQ(p.description, wxS("about first"));
    // Date and time with one character between them: 10 + 1 + 8 = 19.
    EXPECT_EQ(p.created.length(), 19u);
}

TEST_F(Queries, LoadingStoredClips)
{
    // True unpacks the stored bytes into formats. False, used below, leaves formats empty and
    // returns the bytes as stored, with datasize as their length.
    auto clip = provider.GetMCContentDataFromDB(2, true);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->id, 2);
    EXPECT_EQ(GetClipText(*clip), wxS("second"));
    EXPECT_EQ(clip->appname, wxS("browser"));
    EXPECT_TRUE(clip->created.IsValid());
    EXPECT_GT(clip->datasize, 0);

    auto raw = provider.GetMCContentDataFromDB(2, false);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->formats.empty());
    EXPECT_EQ(int64_t(raw->data.GetDataLen()), raw->datasize);

    {
        testsupport::LogCapture log;
        EXPECT_FALSE(provider.GetMCContentDataFromDB(99, true));
        EXPECT_NE(log.Text().Find(wxS("GetMCContentDataFromDB Error (100): Result is empty")), wxNOT_FOUND)
            << log.Text();
        // Without clearing, the message of the first call would still be there and spoil the check
        // for silence.
        log.Clear();
        EXPECT_FALSE(provider.GetClipboardContentDataBase(99, true));
        EXPECT_TRUE(log.Text().empty());
        // The second argument decides whether a missing clip is logged: true keeps quiet, false
        // reports it.
        EXPECT_FALSE(provider.GetClipboardContentDataBase(99, false));
        EXPECT_FALSE(log.Text().empty());
    }

    // Counts back from the newest clip: 0 is clip 5, and 5 is one step past the oldest of five.
    auto newest = provider.GetClipboardContentDataForLastMinusNClip(0);
    ASSERT_TRUE(newest);
    EXPECT_TRUE(newest->HasFormat(GetFormatIdFromName(wxS("PNG"))));
    EXPECT_FALSE(provider.GetClipboardContentDataForLastMinusNClip(5));

    testsupport::LogCapture quiet;
    // True looks for the next newer clip, false for the next older. Running off either end gives
    // nothing and logs nothing.
    EXPECT_FALSE(provider.GetClipboardContentDataForQuickPaste(5, true));
    EXPECT_FALSE(provider.GetClipboardContentDataForQuickPaste(1, false));
    auto prev = provider.GetClipboardContentDataForQuickPaste(3, false);
    ASSERT_TRUE(prev);
    EXPECT_EQ(prev->id, 2);
    EXPECT_EQ(prev->description, wxS("about second"));
    EXPECT_EQ(GetClipText(*prev), wxS("second"));
    EXPECT_TRUE(quiet.Text().empty()) << quiet.Text();

    EXPECT_EQ(provider.GetDescriptionById(1), wxS("about first"));
    // A missing clip gives an empty text, the same as a clip without a description.
    EXPECT_EQ(provider.GetDescriptionById(99), wxString());
}

TEST_F(Queries, NamesOfApplicationsAndFormats)
{
    const wxArrayString apps = provider.GetApplicationNames();
    ASSERT_EQ(apps.size(), 2u); // "browser" and "Browser" are one
    // Either spelling may stand for the pair, so the comparison ignores case.
    EXPECT_TRUE(apps[0].IsSameAs(wxS("browser"), false));
    // The order ignores case as well: by character codes "Editor" would come before "browser".
    EXPECT_EQ(apps[1], wxS("Editor"));

    const wxArrayString formats = provider.GetFormatNamesForLastXClips(5);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0], wxS("CF_UNICODETEXT"));
    EXPECT_EQ(formats[1], wxS("PNG"));
    // The last two clips are both pictures, so their shared format appears once and the text
    // format not at all.
    EXPECT_EQ(provider.GetFormatNamesForLastXClips(2), wxArrayString(1, wxS("PNG")));
}

TEST(QueriesClosed, FailureValuesWithoutDatabase)
{
    // Never opened, so each call has to return its failure value without a database behind it.
    MyDataProvider closed;
    FakeMenu menu;
    EXPECT_FALSE(closed.FillClipMenu(menu, 0));
    EXPECT_EQ(closed.GetClipCounts().clips, 0);
    EXPECT_FALSE(closed.StartSearch(nullptr, 0));
    EXPECT_FALSE(closed.TakeSearchResult());

    MyDataProvider memory;
    ASSERT_TRUE(memory.Open(wxS(":memory:"), wxString()));
    // A database in memory is open, yet a search on it is refused just as on a closed provider.
    EXPECT_FALSE(memory.StartSearch(nullptr, 0));
    EXPECT_FALSE(memory.TakeSearchResult());
}

} // namespace
