// Export files byte for byte: names made from (hostile) titles, the single
// text file with its header, per-clip files, pictures from PNG and from a
// damaged DIB, the count of files really written, a disk that fills
// (a file-size limit) stopping the run with what was written, and files
// replaced only once their new content is on the disk.

#include "HistoryTestUtil.h"

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/tools/ExportFiles.h"
#include "support/FifoRescue.h"
#include "support/NearlyFullDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/filename.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace exportfiles;

// Binary mode keeps the CR LF pairs as they are. A file that cannot be opened reads as an empty
// string, so tests that expect an empty file also check the listing.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because a folder is listed in no fixed order. Subfolders and hidden names are included,
// so a temporary file left behind by an export would show up.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    wxDir dir(wxString::FromUTF8(folder));
    wxString name;
    for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
        names.push_back(name.utf8_string());
    std::sort(names.begin(), names.end());
    return names;
}

// A 24-bit DIB of 2 × 2 pixels (rows padded to 8 bytes); `cut` bytes
// removed from the end.
std::vector<uint8_t> Dib(size_t cut = 0, int32_t width = 2)
{
    // A 40-byte header and two rows. Two pixels of 3 bytes make 6, padded to a multiple of 4 gives
    // 8 a row, 56 bytes in all.
    std::vector<uint8_t> b(40 + 16, 0);
    // Copies the number in the machine's own byte order, which matches the format on little-endian
    // machines.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(0, 40);
    // Only the header's width changes with the parameter; the pixel bytes stay those of a picture
    // 2 pixels wide, which gives a header that promises more than there is.
    put32(4, uint32_t(width));
    put32(8, 2);
    b[12] = 1;
    b[14] = 24;
    // Each pixel byte holds its own offset, so a shifted or reordered copy differs from the
    // original.
    for (size_t i = 40; i < b.size(); ++i)
        b[i] = uint8_t(i);
    b.resize(b.size() - cut);
    return b;
}

std::shared_ptr<MCContentData> TextClip(int id, const wxString& text, int type = 1)
{
    auto clip = std::make_shared<MCContentData>();
    clip->AddTextFormat(text);
    clip->id = id;
    clip->type = type;
    return clip;
}

// Stands in for the database. An id that is not in the map gives null, as a clip deleted since the
// list was made would.
class MapSource : public ClipSource
{
public:
    std::shared_ptr<MCContentData> Load(int32_t id) override
    {
        auto it = clips.find(id);
        return it == clips.end() ? nullptr : it->second;
    }
    std::map<int32_t, std::shared_ptr<MCContentData>> clips;
};

TEST(ExportFiles, PerClipNamesStayPlainNames)
{
    // A name is the id, a dot, the cleaned title and the extension. The title is cut to 20
    // characters, separators and control characters become "_", and trailing dots go. So
    // "../../etc/passwd" turns into ".._.._etc_passwd", and a title of dots alone leaves nothing:
    // "9..txt".
    const struct
    {
        int id;
        const char* title;
        const char* ext;
        const char* name;
    } cases[] = {
        {1234, "Report: Q3?", ".txt", "1234.Report_ Q3_.txt"},
        {12, "", ".txt", "12..txt"},
        {7, "A title that is much longer than twenty", ".png", "7.A title that is much.png"},
        {8, "../../etc/passwd", ".txt", "8..._.._etc_passwd.txt"},
        {9, "..", ".txt", "9..txt"},
        {10, "line\nbreak\ttab", ".txt", "10.line_break_tab.txt"},
        {11, "ends with dots...", ".jpg", "11.ends with dots.jpg"},
        {13, "a\\b|c<d>e\"f*g", ".bmp", "13.a_b_c_d_e_f_g.bmp"},
    };
    for (const auto& c : cases) {
        const wxString name = PerClipFileName(c.id, wxString::FromUTF8(c.title), c.ext);
        EXPECT_EQ(name.utf8_string(), c.name) << c.title;
        // Each cleaned name must also be accepted by PathInFolder(), which answers names that
        // could leave the folder with an empty path.
        EXPECT_EQ(PathInFolder("/x/out", name), "/x/out/" + name);
    }
    // Here colons and slashes become dots and outer spaces go. A name left with nothing but dots
    // comes back empty, so "../.." yields no usable name.
    EXPECT_EQ(OutputName("  Export 13:45:10.txt  "), "Export 13.45.10.txt");
    EXPECT_EQ(OutputName("../.."), "");
    EXPECT_EQ(OutputName(".."), "");
    EXPECT_EQ(OutputName("a/b"), "a.b");
    EXPECT_EQ(PathInFolder("/x/out", ".."), "");
    EXPECT_EQ(PathInFolder("/x/out", "a/b"), "");
    // The root already ends in a slash, and no second one is added.
    EXPECT_EQ(PathInFolder("/", "f.txt"), "/f.txt");
}

TEST(ExportFiles, TextEncodingIsUtf8WithCrLfAndNoSignature)
{
    // A CR LF pair is not doubled, a lone LF gains its CR, and a CR without LF is dropped, which
    // joins "b" and "c".
    EXPECT_EQ(EncodeText(wxString::FromUTF8("a\r\nb\rc\n\xC3\xA9")), "a\r\nbc\r\n\xC3\xA9");
    const wxDateTime now(6, wxDateTime::May, 2024, 13, 45, 10);
    const wxString header = SingleFileHeader(now);
    // The form of "%c" depends on the locale, so the expected text is formatted the same way
    // instead of being spelled out.
    EXPECT_TRUE(header.StartsWith("\tSaved from Kestrivon " + now.Format("%c") + "\n\n"));
    EXPECT_TRUE(header.EndsWith("\n\n=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\n\n"));
}

// Gives the runs a mixed list of eight rows: texts, a file list, a clip without text, a damaged
// and a good picture, an unknown type and a row whose clip is missing. Tests pass all of it or
// build shorter lists over the same source.
class ExportRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source.clips[1] = TextClip(1, "first\nline");
        source.clips[2] = TextClip(2, wxString::FromUTF8("zwei\r\n\xE2\x82\xAC"), 2);
        auto files = TextClip(3, "");
        // A file list has its text in the description. Without any format, the export has nowhere
        // else to take it from.
        files->formats.clear();
        files->type = 4;
        files->description = "List of copied files:\n\n\n/home/u/a.txt";
        source.clips[3] = files;
        auto noText = std::make_shared<MCContentData>();
        noText->type = 3;
        source.clips[4] = noText;
        auto damaged = std::make_shared<MCContentData>();
        damaged->type = 5;
        // Ten bytes short, so the header still reads well but the pixel rows run past the end.
        const std::vector<uint8_t> cut = Dib(10);
        // Format 8 is CF_DIB, a bitmap without the file header.
        damaged->formats.push_back(std::make_shared<MCFormatData>(8, cut.data(), cut.size()));
        source.clips[5] = damaged;
        auto picture = std::make_shared<MCContentData>();
        picture->type = 5;
        dib = Dib();
        picture->formats.push_back(std::make_shared<MCFormatData>(8, dib.data(), dib.size()));
        source.clips[6] = picture;
        // It has text on purpose: the row must be skipped because of its type, not for want of
        // content.
        auto unknown = TextClip(7, "never");
        unknown->type = 0;
        source.clips[7] = unknown;
        rows = {{1, 1, "first"}, {2, 2, "../zwei"}, {3, 4, "files"}, {4, 3, ""},
                {5, 5, "damaged"}, {6, 5, "pic"}, {7, 0, "unknown"}, {99, 1, "gone"}};
    }

    Settings SeparateFiles(const std::string& folder)
    {
        Settings s;
        s.singleFile = false;
        s.imageExtension = ".bmp";
        s.outputPath = wxString::FromUTF8(folder);
        // A fixed time makes the header of the single file the same in the run and in the expected
        // text.
        s.now = wxDateTime(6, wxDateTime::May, 2024, 13, 45, 10);
        return s;
    }

    testsupport::TempDir dir;
    MapSource source;
    std::vector<Row> rows;
    std::vector<uint8_t> dib;
    Progress progress;
};

TEST_F(ExportRun, SeparateFilesByteExactAndOnlyWrittenFilesCount)
{
    // The encoder is left empty, since writing a stored DIB as ".bmp" needs none.
    const Report r = exportfiles::Run(rows, SeparateFiles(dir.Path()), source, {}, progress);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"1.first.txt", "2..._zwei.txt", "3.files.txt",
                                                              "4..txt", "6.pic.bmp"}));
    // A text clip is followed by an empty line even in a file of its own; the file list below is
    // not.
    EXPECT_EQ(ReadAll(dir.File("1.first.txt")), "first\r\nline\r\n\r\n");
    EXPECT_EQ(ReadAll(dir.File("2..._zwei.txt")), "zwei\r\n\xE2\x82\xAC\r\n\r\n");
    EXPECT_EQ(ReadAll(dir.File("3.files.txt")), "List of copied files:\r\n\r\n\r\n/home/u/a.txt");
    // The clip without text still gets a file, an empty one. The listing above proves that it
    // exists.
    EXPECT_EQ(ReadAll(dir.File("4..txt")), "");
    const std::string bmp = ReadAll(dir.File("6.pic.bmp"));
    // A BMP file is the stored DIB, unchanged, behind a file header of 14 bytes.
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(bmp.substr(14), std::string(dib.begin(), dib.end()));

    // Unknown data and a missing clip are not attempted; the damaged
    // picture is, and fails with its reason.
    EXPECT_EQ(r.selected, 8);
    // Of the eight rows, 7 has an unknown type and 99 has no clip, which leaves six. Five are
    // written and the damaged picture fails, so exported and failed add up to attempted.
    EXPECT_EQ(r.attempted, 6);
    EXPECT_EQ(r.exported, 5);
    EXPECT_EQ(r.failed, 1);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0], "5.damaged.bmp: The picture data is damaged.");
    const wxString text = ReportText(r, "/out");
    // The two sentences have different bases: exported clips are set against the eight selected,
    // failed files against the six attempted.
    EXPECT_TRUE(text.StartsWith("5 of 8 clips were exported to:\n\n/out")) << text;
    EXPECT_TRUE(text.Contains("1 of 6 files could not be written.")) << text;
}

TEST_F(ExportRun, SingleFileGathersTextsInListOrder)
{
    Settings s = SeparateFiles(dir.Path());
    s.singleFile = true;
    s.outputPath = wxString::FromUTF8(dir.File("all.txt"));
    const Report r = exportfiles::Run(rows, s, source, {}, progress);
    // In the shared file the file list is closed by an empty line too, unlike in its own file, so
    // that the next text stands apart.
    const std::string expected = EncodeText(SingleFileHeader(s.now)) +
                                 "first\r\nline\r\n\r\nzwei\r\n\xE2\x82\xAC\r\n\r\n"
                                 "List of copied files:\r\n\r\n\r\n/home/u/a.txt\r\n\r\n";
    // Row 4 has no text (counted, adds nothing); the missing clip 99 is a
    // text row whose text cannot be read: counted, no text.
    EXPECT_EQ(ReadAll(dir.File("all.txt")), expected);
    // Counts rows, not files: 1, 2, 3, 4 and 99. The pictures 5 and 6 and the unknown 7 have no
    // place in a text file and are no failures either.
    EXPECT_EQ(r.exported, 5);
    EXPECT_EQ(r.failed, 0);

    // A folder that does not exist: nothing written, nothing counted.
    s.outputPath = wxString::FromUTF8(dir.File("missing/all.txt"));
    const Report failed = exportfiles::Run(rows, s, source, {}, progress);
    EXPECT_EQ(failed.exported, 0);
    // The whole run shares one target, so its failure counts once, however many rows were
    // selected.
    EXPECT_EQ(failed.failed, 1);
    EXPECT_TRUE(ReportText(failed, s.outputPath).Contains("1 of 1 file could not be written."));
}

TEST_F(ExportRun, SymbolicLinkInTheFolderIsNotFollowed)
{
    const std::string outside = dir.File("outside.txt");
    std::ofstream(outside) << "keep";
    // The export folder is a subfolder, so the link in it points to a file outside the folder.
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0700), 0);
    // The link bears the very name the export makes for row 1, so the run meets it when it writes.
    ASSERT_EQ(::symlink(outside.c_str(), dir.File("out/1.first.txt").c_str()), 0);
    const Report r = exportfiles::Run({rows[0]}, SeparateFiles(dir.File("out")), source, {}, progress);
    EXPECT_EQ(r.exported, 0);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(ReadAll(outside), "keep");
}

TEST_F(ExportRun, FullDiskStopsWithTheCountWritten)
{
    std::vector<Row> many;
    for (int i = 1; i <= 6; ++i) {
        // Only the fourth text, 20000 characters, exceeds the limit of 4096 bytes set below; the
        // others fit.
        source.clips[100 + i] = TextClip(100 + i, wxString('x', i == 4 ? 20000 : 100));
        many.push_back({100 + i, 1, wxString::Format("c%d", i)});
    }
    // The file-size limit makes the fourth file fail as a full disk does
    // (EFBIG); the signal it raises is ignored so the write returns.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise it again
    // afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Nothing is checked until the limit and the signal handler are restored: both belong to the
    // whole process, and an early return would leave them to the tests that follow.
    const Report r = exportfiles::Run(many, SeparateFiles(dir.Path()), source, {}, progress);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(r.stoppedDiskFull);
    EXPECT_EQ(r.exported, 3);
    EXPECT_EQ(r.failed, 1);
    // The run ends at the fourth of six rows: three written, one failed, and the last two not
    // attempted.
    EXPECT_EQ(r.attempted, 4);
    // No part of the fourth file is left under its name or under any other.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"101.c1.txt", "102.c2.txt", "103.c3.txt"}));
    EXPECT_TRUE(ReportText(r, "/o").Contains("The disk is full")) << ReportText(r, "/o");
}

// Replacing files that are there: on a disk without room for the new
// content the old files stay as they were and the report says so; with
// room they are replaced with their permissions, and nothing else is left
// in the folder either way.
TEST_F(ExportRun, ReplacedFilesSurviveAFullDisk)
{
    const std::string old(16384, 'o');
    source.clips[201] = TextClip(201, wxString('n', 60000));
    source.clips[202] = TextClip(202, wxString('m', 60000));
    const std::vector<Row> two{{201, 1, "big"}, {202, 1, "bigger"}};
    {
        testsupport::NearlyFullDisk disk(8192, {{"all.txt", old}, {"201.big.txt", old}});
        Settings s = SeparateFiles(disk.Path());
        s.singleFile = true;
        s.outputPath = wxString::FromUTF8(disk.File("all.txt"));
        const Report single = exportfiles::Run(two, s, source, {}, progress);
        EXPECT_EQ(single.failed, 1);
        EXPECT_EQ(single.exported, 0);
        ASSERT_EQ(single.problems.size(), 1u);
        // The reason is compared with the error this disk really gives, not with a fixed one,
        // since the disk is simulated in more than one way.
        EXPECT_EQ(single.problems[0], "all.txt: " + wxString::FromUTF8(std::strerror(disk.Error())) +
                                          "; the existing file was left as it was.");
        const std::string after = ReadAll(disk.File("all.txt"));
        // Compared inside EXPECT_TRUE so that a failure prints a size and not 16 KB of letters.
        EXPECT_TRUE(after == old) << "the file it was to replace is damaged or gone: " << after.size() << " bytes";

        const Report separate = exportfiles::Run(two, SeparateFiles(disk.Path()), source, {}, progress);
        EXPECT_TRUE(separate.stoppedDiskFull);
        EXPECT_EQ(separate.exported, 0);
        // One problem for two rows: the run stops at the first file for want of room, so the
        // second is not tried and adds no message.
        ASSERT_EQ(separate.problems.size(), 1u);
        EXPECT_TRUE(separate.problems[0].EndsWith("the existing file was left as it was.")) << separate.problems[0];
        EXPECT_TRUE(ReadAll(disk.File("201.big.txt")) == old) << ReadAll(disk.File("201.big.txt")).size() << " bytes";
        std::vector<std::string> listing = Listing(disk.Path());
        // The filler belongs to the test's disk. With it out of the list, any other extra name is
        // something the export left behind.
        std::erase(listing, ".filler");
        EXPECT_EQ(listing, (std::vector<std::string>{"201.big.txt", "all.txt"}));
    }

    // With room: replaced, the mode kept (a new file gets the usual one).
    const std::string file = dir.File("kept-mode.txt");
    std::ofstream(file) << old;
    // 0640 is not what a new file gets under the common umask of 022, which would be 0644, so a
    // lost mode can be told from a kept one.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    Settings s = SeparateFiles(dir.Path());
    s.singleFile = true;
    s.outputPath = wxString::FromUTF8(file);
    EXPECT_EQ(exportfiles::Run(two, s, source, {}, progress).exported, 2);
    // Each text is followed by two line ends, written as CR LF CR LF, hence 4 more bytes a clip.
    EXPECT_EQ(ReadAll(file).size(), EncodeText(SingleFileHeader(s.now)).size() + 2 * (60000 + 4));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"kept-mode.txt"});
}

TEST_F(ExportRun, CancelStopsBeforeTheNextClip)
{
    // Set before the run starts, so the flag has to be looked at before the first clip and not
    // only between clips.
    progress.cancel = true;
    const Report r = exportfiles::Run(rows, SeparateFiles(dir.Path()), source, {}, progress);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.exported, 0);
    EXPECT_TRUE(Listing(dir.Path()).empty());
}

TEST(ExportFiles, ImagesFromStoredPngAndThroughTheEncoder)
{
    // The smallest PNG (1 × 1 grey); written as it is for ".png".
    static const uint8_t png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7E, 0x9B,
        0x55, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x01, 0x48, 0xAF, 0xA4, 0x71, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE,
        0x42, 0x60, 0x82};
    MCContentData clip;
    auto f = std::make_shared<MCFormatData>();
    // A stored PNG is found by the format's name; no format number is set here.
    f->name = "PNG";
    f->data.AppendData(png, sizeof png);
    clip.formats.push_back(f);
    std::vector<uint8_t> out;
    wxString reason;
    // Succeeds without an encoder, because the stored bytes already have the wanted format and are
    // handed over as they are.
    ASSERT_TRUE(ImageFileBytes(clip, "png", {}, out, reason)) << reason;
    EXPECT_EQ(out, std::vector<uint8_t>(png, png + sizeof png));

    // Other conversions go to the encoder; without one the reason says so.
    EXPECT_FALSE(ImageFileBytes(clip, "jpg", {}, out, reason));
    EXPECT_FALSE(reason.empty());
    wxString asked;
    const ImageEncoder encoder = [&](const MCContentDataBase&, const wxString& ext, std::vector<uint8_t>& o,
                                     wxString&) {
        asked = ext;
        o = {1, 2, 3};
        return true;
    };
    ASSERT_TRUE(ImageFileBytes(clip, "JPG", encoder, out, reason));
    // The extension reaches the encoder in lower case, so an encoder need not deal with "JPG".
    EXPECT_EQ(asked, "jpg");
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));

    // A DIB whose pixels run past its bytes, or whose width makes the rows
    // longer than the data, is never read.
    for (const std::vector<uint8_t>& bad : {Dib(1), Dib(0, 100000), std::vector<uint8_t>(12, 0)}) {
        // The three cases are 55 of 56 bytes, rows of 300000 bytes where 16 bytes are stored, and
        // 12 bytes, less than the 40 of the header.
        MCContentData d;
        d.formats.push_back(std::make_shared<MCFormatData>(8, bad.data(), bad.size()));
        MCFormatDataPtr found;
        EXPECT_FALSE(FindCheckedDib(d, found, reason));
        // Writing a BMP file has to refuse the same pictures as the check does, or the damaged
        // bytes would reach a file.
        EXPECT_FALSE(ImageFileBytes(d, "bmp", {}, out, reason));
    }
}

TEST(ExportFiles, ClipsFromTheDatabaseOnAConnectionOfItsOwn)
{
    testsupport::TempDir dir;
    const wxString path = wxString::FromUTF8(dir.File("history.db"));
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(path, ""));
    DuplicateList none(0, &provider);
    const int id = provider.AddNewLogEntry(historytest::TextClip("from the store"), &none, false);
    ASSERT_GT(id, 0);
    // The clip is read over a second connection, so it must have been committed by the provider's
    // own before this point.
    auto conn = provider.OpenWorkerConnection(true);
    ASSERT_TRUE(conn);
    DatabaseClipSource source(*conn);
    const auto clip = source.Load(id);
    ASSERT_TRUE(clip);
    // The text ends with plain LF line ends here; EncodeText() turns them into the CR LF pairs
    // seen in the files.
    EXPECT_EQ(ClipTextForFile(*clip), "from the store\n\n");
    EXPECT_EQ(clip->type, 1);
    // A missing row gives null and no error, the answer on which the run relies to pass over clips
    // that are gone.
    EXPECT_FALSE(source.Load(id + 1));
}

} // namespace

using testsupport::FifoRescue;

TEST(ExportFiles, TargetsThatAreNotRegularFilesAreRefusedWithoutWaiting)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.File("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.File("folder.txt").c_str(), 0700), 0);
    struct Case
    {
        const char* what;
        std::string path;
        // Both states matter: opening a pipe for writing blocks while nobody reads it, and with a
        // reader the open succeeds and the data would go into the pipe.
        bool reader; // a reader holds the pipe open
    } const cases[] = {
        {"pipe without a reader", fifo, false},
        {"pipe with a reader", fifo, true},
        {"character device", "/dev/null", false},
        {"folder", dir.File("folder.txt"), false},
    };
    for (const Case& c : cases) {
        // Without O_NONBLOCK this open would itself wait for a writer.
        const int reader = c.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        // Started before the write, so that a write stuck on the pipe is released after five
        // seconds and reported, instead of hanging the test run.
        FifoRescue rescue(fifo, std::chrono::seconds(5));
        const WriteResult w = WriteBytes(wxString::FromUTF8(c.path), "data", 4);
        EXPECT_FALSE(rescue.Finish()) << c.what << ": the write waited for a reader";
        EXPECT_FALSE(w.ok) << c.what;
        EXPECT_TRUE(w.notRegular) << c.what << ": " << w.Reason();
        EXPECT_TRUE(w.Reason().Contains("not a regular file")) << c.what << ": " << w.Reason();
        if (reader >= 0) {
            char buf[8];
            // An empty pipe gives 0 or -1 here, depending on whether a writer has it open. Only a
            // positive count means that bytes arrived.
            EXPECT_LE(::read(reader, buf, sizeof buf), 0) << c.what << ": bytes went into the pipe";
            ::close(reader);
        }
    }
    // Nothing was replaced or removed.
    struct stat st{};
    // stat() shows the kind of file still there. An export that replaces by renaming would have
    // left a regular file in the pipe's place.
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // The single-file export tells the same.
    Settings s;
    // The single file is the default; only the output path needs setting.
    s.outputPath = wxString::FromUTF8(fifo);
    FifoRescue rescue(fifo, std::chrono::seconds(5));
    MapSource source;
    Progress progress;
    // Even with no rows to write the target is examined, so the refusal comes from the path and
    // not from a clip.
    const Report r = exportfiles::Run({}, s, source, {}, progress);
    EXPECT_FALSE(rescue.Finish()) << "the export waited for a reader";
    EXPECT_EQ(r.failed, 1);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_TRUE(r.problems[0].StartsWith("pipe.txt: This is not a regular file")) << r.problems[0];
}

// A folder that cannot be made is reported with its own reason, not as a
// missing file further on.
TEST_F(ExportRun, FolderThatCannotBeMadeIsReportedWithItsCause)
{
    // The run below may happen under another user, who needs to pass through this folder to reach
    // "ro".
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // Without write permission on "ro", making "export" inside it fails with EACCES.
    ASSERT_EQ(::mkdir(dir.File("ro").c_str(), 0555), 0);
    // The superuser may write anywhere: the run is made as nobody.
    const bool dropped = ::geteuid() == 0 && ::seteuid(65534) == 0;
    const Report r = exportfiles::Run(rows, SeparateFiles(dir.File("ro/export")), source, {}, progress);
    if (dropped) {
        // The rights are taken back before the results are checked, so that a failed check does
        // not leave the rest of the process running as nobody.
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(r.exported, 0);
    ASSERT_FALSE(r.problems.empty());
    // The message names the folder, not the first clip's file, and carries the cause of the failed
    // mkdir. Going on to write the files would have reported ENOENT instead.
    EXPECT_EQ(r.problems[0], wxString::FromUTF8(dir.File("ro/export")) + ": " + wxString::FromUTF8(std::strerror(EACCES)));
    EXPECT_TRUE(ReportText(r, "x").Contains(std::strerror(EACCES))) << ReportText(r, "x");
}
