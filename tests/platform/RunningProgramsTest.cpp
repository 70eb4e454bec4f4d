// The programs with a window on the desktop, as the "Add" menu of the
// program lists offers them: real windows of other processes under the
// headless session's window manager, started from files whose paths hold
// blanks, bytes that are not UTF-8 or 4,000 characters; windows whose
// _NET_WM_PID is missing or names another process; window icons.

#include "platform/RunningPrograms.h"

#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace platform;
using testsupport::PumpUntil;
namespace fs = std::filesystem;

namespace {

// text_peer copied to `path`, with its window mapped.
struct Peer
{
    explicit Peer(const std::string& path) : child({path, "running programs peer"})
    {
        if (PumpUntil([&] { return child.WaitForStderr("READY ", 20ms); }, 10s)) {
            const std::string& err = child.StderrSoFar();
            const size_t at = err.find("READY ") + 6;
            window = WindowId(std::stoull(err.substr(at, err.find('\n', at) - at)));
        }
    }
    testsupport::Child child;
    WindowId window = 0;
};

std::string CopyPeer(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(TEXT_PEER, path, fs::copy_options::overwrite_existing);
    return path;
}

const RunningProgram* Find(const std::vector<RunningProgram>& list, const std::string& path)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const RunningProgram& p) { return p.path == path; });
    return it == list.end() ? nullptr : &*it;
}

// Waits until the list holds `path` (the window manager lists a window
// shortly after it maps).
std::vector<RunningProgram> ListedWith(const std::string& path)
{
    std::vector<RunningProgram> list;
    PumpUntil([&] {
        list = ProgramsWithWindows();
        return Find(list, path) != nullptr;
    });
    return list;
}

// Sets (or with no values removes) a 32-bit property of another client's
// window, as a misbehaving client could.
bool SetCardinals(WindowId window, const char* name, const std::vector<unsigned long>& values)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Atom atom = XInternAtom(d, name, False);
    if (values.empty())
        XDeleteProperty(d, Window(window), atom);
    else
        XChangeProperty(d, Window(window), atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

} // namespace

TEST(RunningPrograms, OtherProgramsAreListedByTheirPathOnceAndThisOneNever)
{
    testsupport::TempDir dir;
    std::string longPath = dir.Path();
    while (longPath.size() + 151 < 3990)
        longPath += "/" + std::string(150, 'd');
    longPath += "/" + std::string(3990 - longPath.size() - 1, 'e');
    longPath += "/long-named peer.bin";
    ASSERT_GE(longPath.size(), 4000u);
    const std::string paths[] = {
        CopyPeer(dir.File("folder with blanks/peer tool.bin")),
        CopyPeer(dir.File("latin1-\xe9\xff/peer\xfe")),
        CopyPeer(longPath),
    };
    // Our own window is on the desktop too.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Kestrivon own window");
    frame->Show();
    std::vector<std::unique_ptr<Peer>> peers;
    for (const std::string& p : paths) {
        peers.push_back(std::make_unique<Peer>(p));
        ASSERT_NE(peers.back()->window, 0u) << p;
    }
    // A second window of the same program makes no second entry.
    Peer twin(paths[0]);
    ASSERT_NE(twin.window, 0u);

    std::vector<RunningProgram> list;
    for (const std::string& p : paths) {
        list = ListedWith(p);
        const RunningProgram* found = Find(list, p);
        ASSERT_NE(found, nullptr) << p;
        EXPECT_GT(found->pid, 0);
        EXPECT_NE(found->window, 0u);
    }
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const RunningProgram& p) { return p.path == paths[0]; }),
              1);
    for (const RunningProgram& p : list)
        EXPECT_NE(p.pid, getpid()) << p.path;
    frame->Destroy();
}

TEST(RunningPrograms, AMissingOrWrongProcessIdOnTheWindowDoesNotMisnameIt)
{
    testsupport::TempDir dir;
    const std::string path = CopyPeer(dir.File("pid-peer.bin"));
    Peer peer(path);
    ASSERT_NE(peer.window, 0u);
    ASSERT_NE(Find(ListedWith(path), path), nullptr);

    // A process that has ended, then this test's own process (another
    // program than the window's): the window still names its own program.
    testsupport::Child gone({"/bin/true"});
    ASSERT_TRUE(gone.Wait(10s).has_value());
    for (const pid_t wrong : {gone.Pid(), getpid(), pid_t(1)}) {
        ASSERT_TRUE(SetCardinals(peer.window, "_NET_WM_PID", {static_cast<unsigned long>(wrong)}));
        const std::vector<RunningProgram> list = ListedWith(path);
        const RunningProgram* found = Find(list, path);
        ASSERT_NE(found, nullptr) << wrong;
        EXPECT_EQ(found->pid, peer.child.Pid()) << wrong;
    }
    ASSERT_TRUE(SetCardinals(peer.window, "_NET_WM_PID", {}));
    const std::vector<RunningProgram> list = ListedWith(path);
    ASSERT_NE(Find(list, path), nullptr);
    EXPECT_EQ(Find(list, path)->pid, peer.child.Pid());
}

TEST(RunningPrograms, TheIconNearestTheWantedSizeIsRead)
{
    // A window of another client that nobody else writes to.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XSync(other, False);
    const WindowId window = WindowId(w);
    const auto setIcon = [&](const std::vector<unsigned long>& values) {
        return SetCardinals(window, "_NET_WM_ICON", values);
    };
    EXPECT_EQ(WindowIcon(window, 16).width, 0); // none set

    // 1x1 red, then 2x2 (green, blue, white, transparent), then 3x1 grey.
    ASSERT_TRUE(setIcon({1, 1, 0xFFFF0000ul, 2, 2, 0xFF00FF00ul, 0xFF0000FFul, 0xFFFFFFFFul, 0x00000000ul, 3, 1,
                         0xFF808080ul, 0xFF808080ul, 0xFF808080ul}));
    WindowIconImage two = WindowIcon(window, 2);
    ASSERT_EQ(two.width, 2);
    ASSERT_EQ(two.height, 2);
    EXPECT_EQ(two.argb, (std::vector<std::uint32_t>{0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0x00000000u}));
    EXPECT_EQ(WindowIcon(window, 3).width, 3);  // the smallest not below the wanted size
    EXPECT_EQ(WindowIcon(window, 64).width, 3); // else the largest
    EXPECT_EQ(WindowIcon(window, 1).width, 1);

    // Sizes that claim more pixels than there are: nothing after them is read.
    ASSERT_TRUE(setIcon({1, 1, 0xFFFF0000ul, 40, 40, 1, 2, 3}));
    EXPECT_EQ(WindowIcon(window, 16).width, 1);
    ASSERT_TRUE(setIcon({4000000000ul, 2, 1}));
    EXPECT_EQ(WindowIcon(window, 16).width, 0);
    EXPECT_EQ(WindowIcon(0, 16).width, 0);
    EXPECT_EQ(WindowIcon(0x7ffffff0, 16).width, 0); // no such window
    XDestroyWindow(other, w);
    XCloseDisplay(other);
}
