// Window identity against real windows of this process under the headless
// session's window manager, and against windows that do not exist.

#include "platform/WindowInfo.h"

#include "support/EventWait.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include <chrono>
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
