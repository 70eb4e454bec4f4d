// Window layouts saved under /Layout/<name>/ and brought back onto the
// monitors' work areas.

#include "kit/WindowManagerHelper.h"
#include "platform/WindowControl.h"
#include "platform/WindowState.h"
#include "support/EventWait.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <fstream>
#include <memory>

namespace {

// Each test writes its own settings text to a temporary folder, installs it as the program's
// configuration and runs a WindowManagerHelper against it. Results are read from the helper, from
// the real frame or from the file itself. The folder is declared before the settings object, so
// the settings object is destroyed first, while its folder still exists.
class LayoutConfig : public ::testing::Test
{
protected:
    void Open(const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the settings are read from it.
        std::ofstream(m_dir.File("kestrivon.cfg")) << text;
        m_cfg.reset(testsupport::InstallSettings(m_dir.File("kestrivon.cfg")));
    }
    // The global pointer is cleared here because m_cfg is destroyed with the fixture, after
    // TearDown, and would otherwise leave it dangling.
    void TearDown() override { wxConfigBase::Set(nullptr); }
    std::string FileText() const
    {
        std::ifstream in(m_dir.File("kestrivon.cfg"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_cfg;
};

} // namespace

TEST_F(LayoutConfig, WorkAreasOfTheSession)
{
    const auto monitors = platform::Monitors();
    ASSERT_FALSE(monitors.empty());
    const auto& area = monitors[0].workArea;
    // The headless session's one screen is 1280 x 800; the window manager
    // reserves nothing on it.
    EXPECT_EQ(area.x, 0);
    EXPECT_EQ(area.y, 0);
    EXPECT_EQ(area.width, 1280);
    EXPECT_EQ(area.height, 800);
}

TEST_F(LayoutConfig, StoredLayoutIsClampedToTheScreen)
{
    // The expected positions fit a screen of 1280 x 800 with part of the window kept in reach.
    // PosX=5000 becomes 1180, which is 1280 - 100; a far negative PosX at width 1280 becomes
    // -1080, which is 200 - 1280; and a window 150 wide with no stored position lands at 50, which
    // is 200 - 150. PosX=abc gives the same -1 as a missing value.
    struct Case { const char* stored; wxSize defaultSize; wxPoint pos; wxSize size; bool maximized; };
    const Case cases[] = {
        {"", wxSize(640, 480), wxPoint(-1, 0), wxSize(640, 480), false},
        {"", wxSize(150, 100), wxPoint(50, 0), wxSize(150, 100), false},
        {"PosX=5000\nPosY=-50\nSizeW=700\nSizeH=500\nIsMaximized=1\n", wxSize(1, 1), wxPoint(1180, 0),
         wxSize(700, 500), true},
        {"PosX=-99999999999\nPosY=99999\nSizeW=999999\nSizeH=-5\n", wxSize(1, 1), wxPoint(-1080, 700),
         wxSize(1280, 1), false},
        {"PosX=abc\nPosY=12\nSizeW=300\nSizeH=200\n", wxSize(1, 1), wxPoint(-1, 12), wxSize(300, 200), false},
    };
    for (const Case& c : cases) {
        Open(std::string("[Layout/SelDlg]\n") + c.stored);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Layout");
        WindowManagerHelper helper(frame, "SelDlg");
        wxPoint pos;
        // Load takes the size in and out: with nothing stored the default passed in comes back,
        // while the 1 x 1 defaults make a size read from the file stand out.
        wxSize size = c.defaultSize;
        helper.Load(pos, size);
        EXPECT_EQ(pos, c.pos) << c.stored;
        EXPECT_EQ(size, c.size) << c.stored;
        EXPECT_EQ(helper.IsMaximized(), c.maximized) << c.stored;
        frame->Destroy();
    }
}

TEST_F(LayoutConfig, FollowsTheWindowAndKeepsTheNormalSizeWhenMaximized)
{
    Open("");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Layout", wxPoint(100, 120), wxSize(400, 300));
    // Allocated on the heap because PopEventHandler(true) deletes it at the end of the test.
    auto* helper = new WindowManagerHelper(frame, "EditDlg");
    frame->PushEventHandler(helper);
    frame->Show();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    frame->SetSize(150, 160, 420, 310);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return helper->NormalRect().GetSize() == wxSize(420, 310); }))
        << helper->NormalRect().GetSize().x;
    // The window manager may place the frame somewhere other than 150,160, so the position is read
    // back and not assumed.
    const wxPoint normalPos = frame->GetPosition();
    EXPECT_EQ(helper->NormalRect().GetPosition(), normalPos);
    // Minimizing changes nothing that is stored.
    frame->Iconize();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsIconized(); }));
    helper->Save();
    EXPECT_NE(FileText().find("SizeW=420\n"), std::string::npos) << FileText();
    EXPECT_NE(FileText().find("IsMaximized=0"), std::string::npos) << FileText();
    frame->Iconize(false);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !frame->IsIconized() && frame->IsShownOnScreen(); }));
    frame->Maximize();
    // The maximized state and the new size can arrive separately, so both are awaited.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().x > 420; }));
    // A timeout here does not fail by itself; the IsMaximized=1 check on the saved text does.
    testsupport::PumpUntil([&] { return helper->IsMaximized(); });
    helper->Save();
    const std::string text = FileText();
    EXPECT_NE(text.find("IsMaximized=1"), std::string::npos) << text;
    EXPECT_NE(text.find("SizeW=420"), std::string::npos) << text;
    EXPECT_NE(text.find("SizeH=310"), std::string::npos) << text;
    // The closing newline keeps a shorter number from matching the start of a longer one, such as
    // 15 in 150.
    EXPECT_NE(text.find("PosX=" + std::to_string(normalPos.x) + "\n"), std::string::npos) << text;
    // The handler has to come off before the frame is destroyed, since wxWidgets expects no pushed
    // handlers on a dying window.
    frame->PopEventHandler(true);
    frame->Destroy();
}

// A stored position is where the window comes up, whatever the window
// manager's own placement (openbox puts a first window at the top left);
// what is saved is where the window really is.
TEST_F(LayoutConfig, StoredPositionIsRestoredAndTheRealOneSaved)
{
    Open("[Layout/SelDlg]\nPosX=500\nPosY=150\nSizeW=400\nSizeH=300\n");
    // Default construction makes no native window yet, so the stored position and size can be
    // loaded first and handed to Create.
    auto* frame = new wxFrame;
    auto* helper = new WindowManagerHelper(frame, "SelDlg");
    wxPoint pos;
    wxSize size(200, 200);
    helper->Load(pos, size);
    helper->PlaceOnFirstShow(pos);
    ASSERT_TRUE(frame->Create(nullptr, wxID_ANY, "Layout", pos, size));
    frame->PushEventHandler(helper);
    frame->Show();
    const auto origin = [&] {
        wxPoint p(-1, -1);
        // The origin is asked of the platform by window handle, which checks the helper's record
        // against a second source.
        platform::FrameOrigin(frame->GetHandle(), p.x, p.y);
        return p;
    };
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen() && origin() == wxPoint(500, 150); }))
        << "came up at " << origin().x << "," << origin().y;
    EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->GetSize() == wxSize(400, 300); }))
        << frame->GetSize().x << "x" << frame->GetSize().y;
    // What the window has, not where it was asked to go, is saved.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return helper->NormalRect().GetPosition() == wxPoint(500, 150); }))
        << "recorded " << helper->NormalRect().x << "," << helper->NormalRect().y;

    // The target differs from the stored 500,150, so finding 320 and 210 in the file proves that
    // Save wrote them.
    frame->Move(320, 210);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return origin() == wxPoint(320, 210); }));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return helper->NormalRect().GetPosition() == wxPoint(320, 210); }))
        << "recorded " << helper->NormalRect().x << "," << helper->NormalRect().y;
    helper->Save();
    const std::string text = FileText();
    EXPECT_NE(text.find("PosX=320\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PosY=210\n"), std::string::npos) << text;
    frame->PopEventHandler(true);
    frame->Destroy();
}
