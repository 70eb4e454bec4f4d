// A row's preview read in bounded steps over the one connection of a history
// in memory: the same texts as a whole read, the stored clip of a picture
// put together exactly from slices, and a change between slices never
// mixing two versions of a row.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/PreviewLayout.h"
#include "core/history/PreviewRead.h"
#include "core/history/PreviewRowReader.h"
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Step = PreviewRowReader::Step;

std::vector<unsigned char> Bytes(size_t n, unsigned seed)
{
    std::vector<unsigned char> b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<unsigned char>(seed >> 24);
    }
    return b;
}

class PreviewRows : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }
    void SetUp() override { ASSERT_TRUE(provider.Open(":memory:", wxString())); }

    sqlite3* Db() { return provider.GetDatabase()->GetDatabaseHandle(); }

    int AddText(const wxString& description)
    {
        MCContentData clip;
        clip.AddTextFormat(wxS("text"));
        clip.type = ClipTypeText;
        clip.title = wxS("text");
        clip.description = description;
        clip.appname = wxS("Editor");
        clip.apptitle = wxS("notes.txt");
        clip.url = wxS("https://example.org/a");
        return provider.AddNewLogEntry(clip, &dup, false);
    }

    // A picture row whose stored clip is a large, incompressible blob.
    int AddPicture(size_t bytes, unsigned seed)
    {
        const std::vector<unsigned char> b = Bytes(bytes, seed);
        MCContentData clip;
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(wxS("PNG")), b.data(), b.size()));
        clip.type = ClipTypeImage;
        clip.title = wxS("Image");
        return provider.AddNewLogEntry(clip, &dup, false);
    }

    std::string StoredData(int id)
    {
        wxSQLite3::ResultSet rs =
            provider.GetDatabase()->ExecuteQuery(wxString::Format("SELECT data FROM log WHERE id=%d", id));
        EXPECT_TRUE(rs.NextRow());
        wxMemoryBuffer blob;
        rs.GetBlob(0, blob);
        return std::string(static_cast<const char*>(blob.GetData()), blob.GetDataLen());
    }

    // Copies in slices of `slice` bytes; `between` runs after each slice.
    std::string CopyInSlices(PreviewRowReader& reader, size_t slice, int& steps,
                             const std::function<void(int step)>& between = {})
    {
        steps = 0;
        Step s = Step::More;
        while (s == Step::More) {
            s = reader.Next(Db(), slice);
            ++steps;
            if (s == Step::More && between)
                between(steps);
        }
        EXPECT_EQ(s, Step::Done);
        size_t size = 0;
        const std::unique_ptr<unsigned char[]> clip = reader.TakeClip(size);
        return clip ? std::string(reinterpret_cast<const char*>(clip.get()), size) : std::string();
    }

    MyDataProvider provider;
    DuplicateList dup{0, nullptr};
};

// The texts equal the whole read's, the description cut at the same
// character also where characters of one to four bytes meet the cut.
TEST_F(PreviewRows, TextsMatchTheWholeReadAndTheDescriptionIsCutByCharacters)
{
    const size_t max = kPreviewBodyMaxChars + 1;
    struct Case
    {
        std::string name;
        wxString description;
    };
    std::vector<Case> cases = {
        {"short", wxS("about a clip")},
        {"empty", wxString()},
        {"ascii, longer than kept", wxString('a', max + 40)},
    };
    // Texts longer than the byte budget (four per kept character), so that
    // the budget ends inside a character of two, three or four bytes.
    for (const char* prefix : {"", "a", "ab", "abc"}) {
        cases.push_back({std::string("2-byte after '") + prefix + "'",
                         wxString(prefix) + wxString(wxUniChar(0xE9), 2 * max + 10)});
        cases.push_back({std::string("3-byte after '") + prefix + "'",
                         wxString(prefix) + wxString(wxUniChar(0x20AC), 2 * max)});
        cases.push_back({std::string("4-byte after '") + prefix + "'",
                         wxString(prefix) + wxString(wxUniChar(0x1F600), max + 3)});
    }
    for (const auto& c : cases) {
        const int id = AddText(c.description);
        ClipPreviewData whole;
        ASSERT_TRUE(ReadClipPreviewData(*provider.GetDatabase(), id, whole)) << c.name;
        ClipPreviewData stepped;
        PreviewRowReader reader(id);
        ASSERT_EQ(reader.Begin(Db(), stepped), Step::Done) << c.name;
        EXPECT_EQ(stepped.description.length(), std::min(c.description.length(), max)) << c.name;
        EXPECT_TRUE(stepped.description == whole.description) << c.name;
        EXPECT_EQ(stepped.appName, whole.appName);
        EXPECT_EQ(stepped.appTitle, wxS("notes.txt"));
        EXPECT_EQ(stepped.url, whole.url);
        EXPECT_EQ(stepped.created, whole.created);
        EXPECT_FALSE(stepped.hasImage);
    }
    provider.GetDatabase()->ExecuteUpdate("UPDATE log SET starred=1, tags=',Work,Home,' WHERE id=1");
    ClipPreviewData labelled;
    PreviewRowReader reader(1);
    ASSERT_EQ(reader.Begin(Db(), labelled), Step::Done);
    EXPECT_EQ(labelled.labels, wxS("Work, Home"));
}

TEST_F(PreviewRows, APicturesClipIsPutTogetherFromSlices)
{
    const int id = AddPicture(300000, 7);
    const std::string stored = StoredData(id);
    ASSERT_GT(stored.size(), 300000u);
    ClipPreviewData data;
    PreviewRowReader reader(id);
    ASSERT_EQ(reader.Begin(Db(), data), Step::More);
    int steps = 0;
    EXPECT_TRUE(CopyInSlices(reader, 65536, steps) == stored);
    EXPECT_EQ(size_t(steps), (stored.size() + 65535) / 65536);
    EXPECT_EQ(reader.Restarts(), 0);
}

// A write between two slices (a capture, an edit of this very row) starts
// the copy over: the result is the row as it is now, never a mix.
TEST_F(PreviewRows, AChangeBetweenSlicesStartsTheCopyOver)
{
    const int id = AddPicture(200000, 1);
    ClipPreviewData data;
    PreviewRowReader reader(id);
    ASSERT_EQ(reader.Begin(Db(), data), Step::More);
    const int replacement = AddPicture(200000, 2);
    const std::string newer = StoredData(replacement);
    int steps = 0;
    const std::string copied = CopyInSlices(reader, 50000, steps, [&](int step) {
        if (step == 2)
            provider.GetDatabase()->ExecuteUpdate(
                wxString::Format("UPDATE log SET data=(SELECT data FROM log WHERE id=%d) WHERE id=%d", replacement, id));
    });
    EXPECT_EQ(reader.Restarts(), 1);
    EXPECT_TRUE(copied == newer) << "the copy mixes two versions of the row";
}

TEST_F(PreviewRows, ARowDeletedOrMissingIsGone)
{
    const int id = AddPicture(100000, 3);
    ClipPreviewData data;
    PreviewRowReader reader(id);
    ASSERT_EQ(reader.Begin(Db(), data), Step::More);
    ASSERT_EQ(reader.Next(Db(), 1000), Step::More);
    provider.GetDatabase()->ExecuteUpdate(wxString::Format("DELETE FROM log WHERE id=%d", id));
    EXPECT_EQ(reader.Next(Db(), 1000), Step::Gone);

    PreviewRowReader missing(999);
    EXPECT_EQ(missing.Begin(Db(), data), Step::Gone);
    EXPECT_EQ(missing.Begin(nullptr, data), Step::Gone);
}

} // namespace
