// The history tab's preview of a row, from a history file (read on the
// preview worker) and from a history in memory (read in slices on the GUI
// thread, decoded on the worker): each row shows its own preview or none,
// never the one of the row before, and a preview still being read gives
// way to a newer one.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/PreviewPictureLoader.h"
#include "kit/PreviewTip.h"
#include "core/history/PreviewLayout.h"
#include "tabs/TabHost.h"
#include "support/EventWait.h"
#include "support/PngData.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// What the tab asked the main window to show, in order.
struct Shown
{
    std::string description;
    wxSize picture;
};

class RecordingHost : public NullTabHost
{
public:
    void ShowPreview(const ClipPreviewData& data, const PreviewPlacement& placement) override
    {
        shown.push_back({data.description.utf8_string(),
                         placement.picture.IsOk() ? placement.picture.GetSize() : wxSize()});
    }
    void HidePreview() override { ++hides; }
    bool IsMainWindowActive() const override { return true; }
    wxString DatabasePathOf(const wxString&, long) const override { return path; }

    wxString path;
    std::vector<Shown> shown;
    int hides = 0;
};

std::vector<std::uint8_t> Noise(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> px(size_t(w) * h * 3);
    std::uint32_t seed = 99;
    for (auto& b : px) {
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 24);
    }
    return px;
}

// A PNG whose header (checksum right) says 20000 x 20000: too large to show.
std::vector<std::uint8_t> HugeHeaderPng()
{
    std::vector<std::uint8_t> png = testsupport::EncodePng(1, 1, {0, 0, 0}, PNG_FORMAT_RGB);
    for (int at : {16, 20}) {
        png[at] = 0, png[at + 1] = 0, png[at + 2] = 0x4E, png[at + 3] = 0x20; // 20000
    }
    const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17); // "IHDR" and its data
    for (int i = 0; i < 4; ++i)
        png[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
    return png;
}

int AddPicture(MyDataProvider& provider, const std::vector<std::uint8_t>& png)
{
    MCContentData clip;
    clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
    clip.type = ClipTypeImage;
    clip.title = wxS("Image");
    clip.description = wxS("Image");
    DuplicateList none(0, nullptr);
    return provider.AddNewLogEntry(clip, &none, false);
}

int AddText(MyDataProvider& provider, const wxString& text)
{
    MCContentData clip;
    clip.AddTextFormat(text);
    clip.type = ClipTypeText;
    clip.title = text;
    clip.description = text;
    DuplicateList none(0, nullptr);
    return provider.AddNewLogEntry(clip, &none, false);
}

enum Row
{
    kText,
    kOtherText,
    kSmallPicture,
    kHugePicture,
    kLargePicture, // more than one slice of a history in memory
};

class HistoryPreview : public ::testing::TestWithParam<bool> // in memory
{
protected:
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }

    void SetUp() override
    {
        config = testsupport::InstallSettings(dir.File("test.cfg"));
        config->Write("/Tab/1/type", 1);
        config->Write("/Tab/1/InMemoryDB", GetParam());
        live.MonitorClipBoard = false;
        // On once the rows are in: the newest row's own preview at start
        // would come between the test's.
        live.ShowTooltipInMainWindow = false;
        SetLiveOptions(&live);
        host.path = wxString::FromUTF8(dir.File("clips.db"));
        if (!GetParam()) {
            MyDataProvider seed;
            ASSERT_TRUE(seed.Open(host.path, wxString()));
            AddRows(seed);
        }
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), wxSize(360, 400));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        frame->SetSizer(sizer);
        tab = new CHFrame(frame, "/Tab/1", wxID_ANY);
        tab->SetHost(&host);
        sizer->Add(tab, 1, wxEXPAND);
        tab->ApplyInterfaceSettings(false);
        tab->StartWork();
        if (GetParam()) {
            // Only the tab's own connection reaches a history in memory.
            AddRows(*tab->GetProvider());
        }
        frame->Show();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return tab->GetList()->IsShownOnScreen(); }));
        for (const auto& [row, id] : ids)
            ASSERT_TRUE(tab->GetList()->FindItemById(id).IsOk()) << "row " << row;
        ASSERT_EQ(tab->GetProvider()->HasSearchWorker(), !GetParam());
        ASSERT_TRUE(testsupport::Settle());
        live.ShowTooltipInMainWindow = true;
    }

    void TearDown() override
    {
        if (tab)
            tab->SetHost(nullptr);
        testsupport::DestroyAndWait(frame);
        SetLiveOptions(nullptr);
        delete wxConfigBase::Set(nullptr);
    }

    // Into the file before the tab opens it, or into the tab's history in
    // memory, each row then put in the list as a capture does.
    void AddRows(MyDataProvider& provider)
    {
        const auto added = [&](Row row, int id) {
            ids[row] = id;
            if (tab)
                tab->AddNewClipToList(id);
        };
        added(kText, AddText(provider, wxS("plain words")));
        added(kOtherText, AddText(provider, wxS("other words")));
        added(kSmallPicture, AddPicture(provider, testsupport::EncodePng(40, 30, Noise(40, 30), PNG_FORMAT_RGB)));
        added(kHugePicture, AddPicture(provider, HugeHeaderPng()));
        large = testsupport::EncodePng(1400, 1400, Noise(1400, 1400), PNG_FORMAT_RGB);
        added(kLargePicture, AddPicture(provider, large));
    }

    void Preview(Row row) { tab->ShowTooltipForItem(tab->GetList()->FindItemById(ids[row])); }

    // Waits for the next preview (true) or the next hide (false).
    bool NextIsShow(Row row)
    {
        const size_t shows = host.shown.size();
        const int hides = host.hides;
        Preview(row);
        // The preview of the row before is hidden, or the new one shown.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return host.shown.size() > shows || host.hides > hides; }));
        return host.shown.size() > shows;
    }

    testsupport::TempDir dir;
    wxConfigBase* config = nullptr;
    LiveOptions live;
    RecordingHost host;
    wxFrame* frame = nullptr;
    CHFrame* tab = nullptr;
    std::map<Row, int> ids;
    std::vector<std::uint8_t> large;
};

TEST_P(HistoryPreview, EachRowShowsItsOwnPreviewOrNone)
{
    ASSERT_GT(large.size(), PreviewPictureLoader::kSliceBytes) << "the large picture should take several slices";
    ASSERT_TRUE(NextIsShow(kText));
    EXPECT_EQ(host.shown.back().description, "plain words");
    EXPECT_EQ(host.shown.back().picture, wxSize());

    ASSERT_TRUE(NextIsShow(kSmallPicture));
    EXPECT_EQ(host.shown.back().picture, wxSize(40, 30));

    // A picture too large to show: the small picture's preview goes.
    EXPECT_FALSE(NextIsShow(kHugePicture)) << "the row before stayed previewed";

    ASSERT_TRUE(NextIsShow(kLargePicture));
    const wxSize largest = PreviewTip::LargestPicture();
    const PreviewSize fit = FitImageSize(1400, 1400, largest.x, largest.y);
    EXPECT_EQ(host.shown.back().picture, wxSize(fit.width, fit.height));

    // Deleted meanwhile: no preview, not the one before.
    tab->GetProvider()->GetDatabase()->ExecuteUpdate(
        wxString::Format("DELETE FROM log WHERE id=%d", ids[kSmallPicture]));
    EXPECT_FALSE(NextIsShow(kSmallPicture));
}

// A newer row while a picture is still read or decoded: the picture never
// replaces the newer row's preview.
TEST_P(HistoryPreview, APictureStillLoadingGivesWayToTheNextRow)
{
    host.shown.clear();
    Preview(kLargePicture);
    Preview(kText);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !host.shown.empty(); }));
    // The worker takes requests in order: once the row after is shown, a
    // late result of the picture would have come before it.
    Preview(kOtherText);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return host.shown.size() >= 2; }));
    ASSERT_TRUE(testsupport::Settle());
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0].description, "plain words");
    EXPECT_EQ(host.shown[1].description, "other words");
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryPreview, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InMemory" : "File"; });

// The kB the process's address space spans now.
long AddressSpaceKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stol(line.substr(7));
    return -1;
}

// The preview's picture takes memory by the size it is shown at: an
// 8000 x 8000 picture (whose RGBA alone takes 256 MB) is decoded on the
// preview worker within far less, to the size the preview shows.
TEST(PreviewPictureMemory, AHugePictureIsDecodedWithinTheRoomOfItsPreview)
{
    const wxSize bound = PreviewTip::LargestPicture();
    const PreviewSize fit = FitImageSize(8000, 8000, bound.x, bound.y);
    ASSERT_LT(fit.width, 8000);
    MCContentDataBase clip;
    {
        const std::vector<std::uint8_t> png =
            testsupport::EncodePng(8000, 8000, std::vector<std::uint8_t>(size_t(8000) * 8000 * 3, 90), PNG_FORMAT_RGB);
        ASSERT_FALSE(png.empty());
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
    }
    const long spanKb = AddressSpaceKb();
    ASSERT_GT(spanKb, 0);
    // In a child of its own, so that the limit on its address space meets
    // no other thread of this program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        wxSetAssertHandler(nullptr);
        rlimit room{};
        getrlimit(RLIMIT_AS, &room);
        room.rlim_cur = rlim_t(spanKb + 96 * 1024) * 1024;
        if (setrlimit(RLIMIT_AS, &room) != 0)
            _exit(5);
        try {
            const wxImage picture = PreviewPictureLoader::DecodeFitted(clip, bound);
            _exit(!picture.IsOk() ? 2 : picture.GetSize() != wxSize(fit.width, fit.height) ? 3 : 0);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the decode ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: nothing decoded within 96 MB more, 3: not the preview's size, "
                                         "4: out of memory, 5: no limit set";
}

} // namespace
