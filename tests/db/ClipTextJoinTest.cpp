// Joining the texts of a large selection: the rows are read a batch a
// query, and the text is the same, byte for byte, as a join row by row.

#include "HistoryTestUtil.h"

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/ClipTextJoin.h"
#include "db/UnicodeFunctions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

class ClipTextJoin : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }
    void SetUp() override
    {
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(dir.File("h.db")), wxString()));
        DuplicateList none(0, &provider);
        provider.Begin();
        for (int i = 0; i < kRows; ++i) {
            // Every 97th row a file list, every 89th a picture without text;
            // texts with line breaks and characters outside the BMP.
            MCContentData clip;
            if (i % 97 == 5) {
                clip = historytest::TextClip(wxString::Format("List of copied files:\n\n\n/tmp/f%d\n/tmp/g", i));
                clip.type = ClipTypeFiles;
            } else if (i % 89 == 7) {
                clip.AddBytesFormat("not a picture", CF_DIB);
                clip.type = ClipTypeImage;
                clip.description = "picture";
            } else {
                clip = historytest::TextClip(wxString::FromUTF8("clip \xF0\x9F\x98\x80 ") +
                                             wxString::Format("%d\nline two", i));
            }
            const int id = provider.AddNewLogEntry(clip, &none, false);
            ASSERT_GT(id, 0);
            rows.push_back(PasteRow{id, clip.type});
        }
        provider.Commit();
    }

    // The join as it was done before batches: one clip read per row.
    wxString RowByRow(const std::vector<PasteRow>& selected, const JoinOptions& options)
    {
        return JoinClipTexts(selected, options, [this](const std::vector<PasteRow>& batch, JoinTexts& out) {
            for (const PasteRow& row : batch) {
                if (row.type == ClipTypeFiles) {
                    out[row.id] = provider.GetDescriptionById(row.id);
                    continue;
                }
                const MCContentDataBasePtr clip = provider.GetClipboardContentDataBase(row.id, true);
                if (clip && clip->HasFormat(CF_UNICODETEXT))
                    out[row.id] = GetClipText(*clip);
            }
        });
    }

    static constexpr int kRows = 1203;
    testsupport::TempDir dir;
    MyDataProvider provider;
    std::vector<PasteRow> rows;
};

TEST_F(ClipTextJoin, BatchesGiveTheSameTextAsRowByRow)
{
    for (const bool reverse : {false, true}) {
        for (const bool files : {false, true}) {
            JoinOptions options;
            options.reverse = reverse;
            options.files = files;
            std::vector<size_t> batchSizes;
            const wxString batched =
                JoinClipTexts(rows, options, [&](const std::vector<PasteRow>& batch, JoinTexts& out) {
                    batchSizes.push_back(batch.size());
                    provider.GetJoinTexts(batch, out);
                });
            const wxString expected = RowByRow(rows, options);
            EXPECT_EQ(batched.utf8_string(), expected.utf8_string()) << "reverse " << reverse << " files " << files;
            ASSERT_FALSE(batchSizes.empty());
            EXPECT_LE(batchSizes.size(), 3u) << "a query per batch of rows, not per row";
            for (size_t n : batchSizes)
                EXPECT_LE(n, kJoinRowsPerBatch);
            // Oldest first unless reversed; file lists with CR LF.
            const wxString first = wxString::FromUTF8("clip \xF0\x9F\x98\x80 0\nline two\r\n\r\nclip");
            const wxString last = wxString::FromUTF8("clip \xF0\x9F\x98\x80 0\nline two");
            if (reverse)
                EXPECT_TRUE(batched.EndsWith(last));
            else
                EXPECT_TRUE(batched.StartsWith(first));
            EXPECT_EQ(batched.Contains("/tmp/f5\r\n/tmp/g"), files);
            EXPECT_FALSE(batched.Contains("picture"));
        }
    }
}

TEST_F(ClipTextJoin, AJobReadsOnItsOwnConnectionAndSkipsRowsThatWent)
{
    DuplicateList none(0, &provider);
    ASSERT_TRUE(provider.DeleteClip({rows[1].id, rows[600].id}, &none));
    JoinOptions options;
    options.reverse = true;
    std::unique_ptr<ClipTextJoinJob> job = provider.StartJoinTexts(rows, options);
    ASSERT_TRUE(job);
    job->Wait();
    ASSERT_TRUE(job->IsDone());
    EXPECT_TRUE(job->Succeeded());
    // The clipboard's block, byte for byte as a text clip of the join.
    const MCContentDataBasePtr clip = job->TakeClip();
    ASSERT_TRUE(clip);
    const MCFormatDataPtr block = clip->GetFormat(CF_UNICODETEXT);
    const MCFormatDataPtr made = MakeTextClip(RowByRow(rows, options))->GetFormat(CF_UNICODETEXT);
    ASSERT_TRUE(block && made);
    ASSERT_EQ(block->GetSize(), made->GetSize());
    EXPECT_EQ(std::memcmp(block->GetBytes(), made->GetBytes(), made->GetSize()), 0);
    EXPECT_EQ(clip->formats.size(), 1u);
    const wxString text = GetClipText(*clip);
    EXPECT_FALSE(text.Contains(wxString::FromUTF8("\xF0\x9F\x98\x80 600\n")));
    EXPECT_TRUE(text.Contains(wxString::FromUTF8("\xF0\x9F\x98\x80 601\n")));

    // A file that is no database: no text, and the failure known.
    const std::string bogus = dir.File("not-a-db");
    std::ofstream(bogus) << std::string(4096, 'x');
    ClipTextJoinJob broken(wxString::FromUTF8(bogus), wxString(), rows, options);
    broken.Wait();
    EXPECT_FALSE(broken.Succeeded());
    EXPECT_TRUE(broken.TakeText().empty());

    // A database in memory has no second connection.
    MyDataProvider memory;
    ASSERT_TRUE(memory.Open(":memory:", wxString()));
    EXPECT_FALSE(memory.StartJoinTexts(rows, options));
}

} // namespace
