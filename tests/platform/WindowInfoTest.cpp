// Window identity against real windows of this process under the headless
// session's window manager, and against windows that do not exist.

#include "platform/WindowInfo.h"

#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "platform/X11.h"
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace platform;
using testsupport::PumpUntil;

namespace {

// The managed window of this process with that title, once it is mapped.
WindowId FindOwnWindow(const std::string& title)
{
    WindowId found = 0;
    PumpUntil([&] {
        for (WindowId w : TopLevelWindowsOfProcess(getpid()))
            if (WindowTitle(w) == title)
                found = w;
        return found != 0;
    });
    return found;
}

} // namespace

TEST(WindowInfo, OwnWindowsAreIdentifiedWithTitleProcessAndOwner)
{
    const std::string title = "Kestrivon w\xC3\xADndow test";
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title));
    frame->Show();
    WindowId w = FindOwnWindow(title);
    ASSERT_NE(w, 0u) << "the frame never showed up as a managed window";

    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(ProcessOfWindow(w), getpid());
    EXPECT_EQ(ProgramNameOfWindow(w), "test_platform");
    EXPECT_EQ(TopLevelWindow(w), w);
    EXPECT_EQ(RootOwnerWindow(w), w);
    EXPECT_EQ(WindowTitle(w, 12), "Kestrivon w\xC3\xAD");  // counted in characters

    frame->Raise();
    EXPECT_TRUE(PumpUntil([&] { return ForegroundWindow() == w; }));

    // A dialog leads back to the frame it belongs to.
    auto* dialog = new wxDialog(frame, wxID_ANY, "Kestrivon owned dialog");
    dialog->Show();
    WindowId d = FindOwnWindow("Kestrivon owned dialog");
    ASSERT_NE(d, 0u);
    EXPECT_NE(d, w);
    EXPECT_EQ(RootOwnerWindow(d), w);
    EXPECT_EQ(ProcessOfWindow(d), getpid());

    delete frame;  // with its dialog
    // Once destroyed, every query answers "unknown" instead of failing.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(w); }));
    EXPECT_EQ(WindowTitle(w), "");
    EXPECT_EQ(TopLevelWindow(w), 0u);
    EXPECT_EQ(RootOwnerWindow(d), 0u);
}

// A hidden helper window (as a toolkit's clipboard window) is known by the
// program's shown window, the active one first.
TEST(WindowInfo, AHiddenHelperIsKnownByItsProgramsShownWindow)
{
    auto* first = new wxFrame(nullptr, wxID_ANY, "Kestrivon first frame");
    auto* second = new wxFrame(nullptr, wxID_ANY, "Kestrivon second frame");
    first->Show();
    second->Show();
    const WindowId a = FindOwnWindow("Kestrivon first frame");
    const WindowId b = FindOwnWindow("Kestrivon second frame");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    auto* dialog = new wxDialog(first, wxID_ANY, "Kestrivon first frame's dialog");
    dialog->Show();
    const WindowId d = FindOwnWindow("Kestrivon first frame's dialog");
    ASSERT_NE(d, 0u);

    Display* display = platform::x11::MainDisplay();
    ASSERT_NE(display, nullptr);
    const Window helper = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XStoreName(display, helper, "test_platform");
    XSync(display, False);

    EXPECT_EQ(TitledWindowOf(a), a);
    EXPECT_EQ(TitledWindowOf(d), a);
    EXPECT_EQ(TitledWindowOf(0), 0u);

    struct Case
    {
        wxFrame* raised;
        WindowId expected;
    } const cases[] = {{first, a}, {second, b}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raised->GetTitle().utf8_string());
        c.raised->Raise();
        ASSERT_TRUE(PumpUntil([&] { return ForegroundWindow() == c.expected; }, 5s));
        EXPECT_EQ(TitledWindowOf(helper), c.expected);
    }

    // A hidden window of the program is not a candidate.
    second->Hide();
    ASSERT_TRUE(PumpUntil([&] { return ForegroundWindow() != b; }, 5s));
    EXPECT_EQ(TitledWindowOf(helper), a);

    XDestroyWindow(display, helper);
    XSync(display, False);
    delete first;
    delete second;
}

// Finding the program's window behind a hidden helper costs a few requests
// to the server however many windows the desktop shows: the processes of
// all of them come in one go (it was three round trips for each window,
// taken before every clip was read).
TEST(WindowInfo, TheWindowBehindAHelperIsFoundInAFewRequestsWhateverTheDesktopShows)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Kestrivon helper's program");
    frame->Show();
    const WindowId shown = FindOwnWindow("Kestrivon helper's program");
    ASSERT_NE(shown, 0u);
    Display* display = platform::x11::MainDisplay();
    ASSERT_NE(display, nullptr);
    const Window helper = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSync(display, False);
    std::unique_ptr<testsupport::Child> others;
    for (const int count : {0, 10, 40}) {
        SCOPED_TRACE(std::to_string(count) + " windows of another program");
        if (count > 0) {
            others = std::make_unique<testsupport::Child>(
                std::vector<std::string>{CLIP_PEER, "windows", std::to_string(count)});
            ASSERT_TRUE(others->WaitForStderr("shown", 10s));
            // Once the window manager lists them all.
            ASSERT_TRUE(PumpUntil([&] { return TopLevelWindowsOfProcess(others->Pid()).size() == std::size_t(count); }, 10s));
        }
        frame->Raise();
        ASSERT_TRUE(PumpUntil([&] { return ForegroundWindow() == shown; }, 5s));
        const unsigned long first = XNextRequest(display);
        const WindowSource source = SourceOfWindow(helper);
        EXPECT_LE(XNextRequest(display) - first, 30u) << "requests";
        EXPECT_EQ(source.process, getpid());
        EXPECT_EQ(source.title, "Kestrivon helper's program");
    }
    XDestroyWindow(display, helper);
    XSync(display, False);
    delete frame;
}

TEST(WindowInfo, WindowsThatDoNotExistAnswerUnknownWithoutKillingTheProcess)
{
    for (WindowId bogus : {WindowId(0), WindowId(0x7FFFFF1), WindowId(0xFFFFFFFF)}) {
        SCOPED_TRACE(bogus);
        EXPECT_FALSE(IsWindow(bogus));
        EXPECT_EQ(WindowTitle(bogus), "");
        EXPECT_EQ(TopLevelWindow(bogus), 0u);
        EXPECT_EQ(RootOwnerWindow(bogus), 0u);
        EXPECT_EQ(ProcessOfWindow(bogus), 0);
        EXPECT_EQ(ProgramNameOfWindow(bogus), "");
    }
    EXPECT_TRUE(TopLevelWindowsOfProcess(0).empty());
}

TEST(WindowInfo, ProgramPathsAndNames)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(ProgramPath(getpid()), self);
    EXPECT_EQ(ProgramPath(0), "");
    EXPECT_EQ(ProgramPath(-5), "");

    const std::pair<const char*, const char*> names[] = {
        {"/usr/bin/xclip", "xclip"},
        {"/opt/app/Notepad.exe", "Notepad"},
        {"/usr/lib/firefox/firefox-bin", "firefox-bin"},
        {"/usr/bin/python3.11", "python3"},
        {"/home/u/.local/bin/.hidden", ".hidden"},
        {"/folder/", "folder"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [path, name] : names)
        EXPECT_EQ(ProgramNameFromPath(path), name) << path;
}
