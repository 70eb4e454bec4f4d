#pragma once

// Runs the real program in folders of its own: a data home whose settings
// already hold a language (so no first-start question appears), a state
// home and a private runtime folder.

#include "support/WaitUntil.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace testsupport {

namespace fs = std::filesystem;

// A language is stored and the first-run wizard has been shown.
inline constexpr char kSettledConfig[] =
    "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n";

class AppTestEnv
{
public:
    AppTestEnv()
    {
        std::filesystem::create_directories(DataFolder());
        std::ofstream(ConfigFile()) << kSettledConfig;
        mkdir(RuntimeDir().c_str(), 0700);
    }

    std::string DataHome() const { return m_dir.File("share"); }
    std::string DataFolder() const { return DataHome() + "/Kestrivon"; }
    std::string ConfigFile() const { return DataFolder() + "/kestrivon.cfg"; }
    std::string RuntimeDir() const { return m_dir.File("runtime"); }
    std::string StateHome() const { return m_dir.File("state"); }
    // The running copy's lock and socket follow the data folder.
    std::string LockFile() const { return DataFolder() + "/kestrivon.lock"; }
    std::string SocketPath() const { return DataFolder() + "/kestrivon.sock"; }

    // The program's command line under `env`, with these folders.
    std::vector<std::string> Command(const std::vector<std::string>& extraEnv = {}) const
    {
        std::vector<std::string> argv = {"env", "XDG_DATA_HOME=" + DataHome(), "XDG_STATE_HOME=" + StateHome(),
                                         "XDG_RUNTIME_DIR=" + RuntimeDir()};
        argv.insert(argv.end(), extraEnv.begin(), extraEnv.end());
        argv.push_back(KESTRIVON_BINARY);
        return argv;
    }

private:
    TempDir m_dir;
};

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    return WaitUntil(done, deadline);
}

// Where a window lies and its size (its client area), from the X server.
inline wxRect GeometryOf(const std::string& window)
{
    const ProcessResult r = Run({"xdotool", "getwindowgeometry", window}, {}, std::chrono::seconds(5));
    wxRect rect;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (std::sscanf(line.c_str(), " Position: %d,%d", &rect.x, &rect.y) == 2)
            continue;
        std::sscanf(line.c_str(), " Geometry: %dx%d", &rect.width, &rect.height);
    }
    return rect;
}

// The geometry once it has stayed the same for a few looks.
inline wxRect SettledGeometryOf(const std::string& window)
{
    wxRect last = GeometryOf(window), now;
    int same = 0;
    WaitFor([&] {
        now = GeometryOf(window);
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 3;
    }, std::chrono::seconds(10));
    return now;
}

// The visible windows of a process, one X id a line. xdotool walks the whole
// window tree and gives up with an X error, printing nothing, when any window
// goes away under it (another program closing, the window manager dropping a
// frame); that says nothing about `pid`, so the search is made again.
inline std::string VisibleWindows(pid_t pid)
{
    ProcessResult search;
    const bool answered = WaitFor([&] {
        search = Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, {},
                     std::chrono::seconds(5));
        return search.finished && search.err.find("X Error") == std::string::npos;
    }, std::chrono::seconds(15));
    if (!answered)
        ADD_FAILURE() << "xdotool search kept failing: " << search.err;
    return search.out;
}

// The same, as a set of X ids.
inline std::set<std::string> VisibleWindowSet(pid_t pid)
{
    std::set<std::string> ids;
    std::istringstream lines(VisibleWindows(pid));
    for (std::string id; std::getline(lines, id);)
        ids.insert(id);
    return ids;
}

// A visible window of `pid` that is not among `before` and whose title
// begins with `title`; empty when none shows up within 10 s.
inline std::string WaitForNewWindow(pid_t pid, const std::set<std::string>& before, const std::string& title)
{
    std::string found;
    WaitFor([&] {
        for (const std::string& id : VisibleWindowSet(pid))
            if (!before.count(id) &&
                Run({"xdotool", "getwindowname", id}, {}, std::chrono::seconds(5)).out.rfind(title, 0) == 0)
                found = id;
        return !found.empty();
    }, std::chrono::seconds(10));
    return found;
}

// The process holding the lock on `lockFile`, from the kernel's table of
// locks; 0 when none does.
inline pid_t LockHolder(const std::string& lockFile)
{
    struct stat st{};
    if (stat(lockFile.c_str(), &st) != 0)
        return 0;
    std::ifstream locks("/proc/locks");
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string index, kind, mode, access, device;
        long pid = 0;
        in >> index >> kind >> mode >> access >> pid >> device;
        const size_t colon = device.rfind(':');
        if (kind == "FLOCK" && colon != std::string::npos &&
            std::stoull(device.substr(colon + 1)) == static_cast<unsigned long long>(st.st_ino))
            return pid_t(pid);
    }
    return 0;
}

// build/screenshots, where the pictures of the windows are kept.
inline fs::path ScreenshotFolder()
{
    const fs::path dir = fs::path(KESTRIVON_BINARY).parent_path().parent_path() / "screenshots";
    fs::create_directories(dir);
    return dir;
}

// True when every visible window of `pid` is the main frame (titled
// "Kestrivon", or "Kestrivon: " and the history view while the history tab
// is current): no dialog is open.
inline bool OnlyMainFrameVisible(pid_t pid)
{
    std::istringstream ids(VisibleWindows(pid));
    for (std::string id; std::getline(ids, id);) {
        // The main window's title may carry the history view ("Kestrivon: All clips").
        const std::string name = Run({"xdotool", "getwindowname", id}, {}, std::chrono::seconds(5)).out;
        if (name != "Kestrivon\n" && name.rfind("Kestrivon: ", 0) != 0)
            return false;
    }
    return true;
}

// The visible window of `pid` titled exactly `title`, at this moment; empty
// when there is none.
inline std::string WindowTitled(pid_t pid, const std::string& title)
{
    std::istringstream ids(VisibleWindows(pid));
    for (std::string id; std::getline(ids, id);)
        if (Run({"xdotool", "getwindowname", id}, {}, std::chrono::seconds(5)).out == title + "\n")
            return id;
    return {};
}

// The visible window of `pid` whose title contains `title`; empty when none
// shows up by the deadline.
inline std::string WaitForWindow(pid_t pid, const std::string& title)
{
    std::string found;
    WaitFor([&] {
        std::istringstream ids(testsupport::VisibleWindows(pid));
        for (std::string id; std::getline(ids, id);) {
            if (testsupport::Run({"xdotool", "getwindowname", id}, {}, std::chrono::seconds(5))
                    .out.find(title) != std::string::npos) {
                found = id;
                return true;
            }
        }
        return false;
    }, std::chrono::seconds(15));
    return found;
}

// Calls the running copy `pid` up as a user does, by a second start with
// `extraEnv`; the main window once it shows, or empty.
inline std::string CallUpMainWindow(const AppTestEnv& env, pid_t pid, const std::vector<std::string>& extraEnv = {})
{
    Child second(env.Command(extraEnv));
    if (!second.Wait(std::chrono::seconds(15)))
        return {};
    return WaitForWindow(pid, "Kestrivon: ");
}

// Waits until the window titled `title...` is both the window manager's
// active window and the one the server sends keys to: the manager names the
// active window before the focus has moved, and a key sent in between goes
// to the window that had it.
inline bool WaitForKeyboardFocus(const std::string& title)
{
    auto named = [&](const char* which) {
        return Run({"xdotool", which, "getwindowname"}, {}, std::chrono::seconds(5)).out.rfind(title, 0) == 0;
    };
    return WaitFor([&] { return named("getactivewindow") && named("getwindowfocus"); }, std::chrono::seconds(10));
}

// Activates `window` and presses `keys` (xdotool's names) once the server
// sends it the keyboard (see WaitForKeyboardFocus).
inline bool PressKeysIn(const std::string& window, const std::vector<std::string>& keys)
{
    Run({"xdotool", "windowactivate", "--sync", window}, {}, std::chrono::seconds(10));
    if (!WaitFor([&] { return Run({"xdotool", "getwindowfocus"}, {}, std::chrono::seconds(5)).out == window + "\n"; },
                 std::chrono::seconds(10)))
        return false;
    std::vector<std::string> command = {"xdotool", "key"};
    command.insert(command.end(), keys.begin(), keys.end());
    const ProcessResult pressed = Run(command, {}, std::chrono::seconds(10));
    return pressed.finished && pressed.exitCode == 0;
}

inline double Luminance(const wxImage& image, int x, int y)
{
    return 0.2126 * image.GetRed(x, y) + 0.7152 * image.GetGreen(x, y) + 0.0722 * image.GetBlue(x, y);
}

// Takes pictures of `window` into `png` until it has drawn its themed
// background (checked just inside its bottom-left corner); fails the test
// when it never does.
inline wxImage Screenshot(const std::string& window, const fs::path& png, bool dark)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    double background = -1;
    auto themed = [&] { return dark ? background >= 0 && background < 100 : background > 180; };
    WaitFor([&] {
        auto shot = testsupport::Run({"/usr/bin/import", "-window", window, png.string()}, {}, std::chrono::seconds(15));
        if (!shot.finished || shot.exitCode != 0 || !image.LoadFile(png.string(), wxBITMAP_TYPE_PNG))
            return false;
        background = Luminance(image, 3, image.GetHeight() - 4);
        return themed();
    }, std::chrono::seconds(10));
    EXPECT_TRUE(themed()) << png << ": background luminance " << background;
    return image;
}

// The box around the pixels in which two pictures of one size differ;
// empty when they are the same.
inline wxRect Difference(const wxImage& a, const wxImage& b)
{
    wxRect box;
    if (a.GetSize() != b.GetSize())
        return wxRect(wxPoint(0, 0), a.GetSize());
    const unsigned char* p = a.GetData();
    const unsigned char* q = b.GetData();
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x, p += 3, q += 3)
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
    return box;
}

inline wxImage Picture(const std::string& window, const fs::path& png)
{
    wxImage image;
    const auto shot = Run({"/usr/bin/import", "-window", window, png.string()}, {}, std::chrono::seconds(15));
    if (shot.finished && shot.exitCode == 0)
        image.LoadFile(png.string(), wxBITMAP_TYPE_PNG);
    return image;
}

// A picture taken once the window has stopped changing.
inline wxImage SettledPicture(const std::string& window, const fs::path& png)
{
    wxImage last = Picture(window, png), now;
    WaitFor([&] {
        now = Picture(window, png);
        const bool same = now.IsOk() && last.IsOk() && Difference(last, now).IsEmpty();
        last = now;
        return same;
    }, std::chrono::seconds(10));
    return now;
}

} // namespace testsupport
