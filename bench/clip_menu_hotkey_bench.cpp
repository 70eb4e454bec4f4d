// From the clip-menu hotkey (Ctrl+Alt+V) pressed by another client to the
// menu on the screen, with the real main frame on a history of 10,000
// clips and a window of its own in front. Two chords, 30 times each: V let
// go at once, and a normal press (V down 80 ms). A chord that brings no
// menu within 2 s is counted as missed. Prints p50, p95 and the misses.
// Needs a display, a window manager and xdotool: run it inside
// scripts/headless-session.

#include "history/ClipMenu.h"
#include "history_gen.h"
#include "core/program/ShellPaths.h"
#include "platform/GtkTheme.h"
#include "platform/WindowControl.h"
#include "shell/MainFrame.h"

#include "gui_bench.h"
#include "core/program/ConfigFile.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

using benchgui::Pump;

// Searches the frame's direct children on each call instead of keeping a pointer, and returns null
// unless the popup is on the screen. A null answer therefore means both "not open yet" and "closed
// again", and the loop in main uses it for both.
CClipMenu* OpenMenu(wxWindow* frame)
{
    for (wxWindow* child : frame->GetChildren())
        if (auto* m = dynamic_cast<CClipMenu*>(child);
            m && m->IsShowing() && m->GetMenu() && platform::gtk::IsMenuShown(m->GetMenu()->m_menu))
            return m;
    return nullptr;
}

} // namespace

// Returns 2 when the toolkit or the temporary folder cannot be had, and 1 when the front window
// does not get the keyboard within 5 s. Missed chords are only printed and leave the result at 0.
int main(int argc, char** argv)
{
    if (!benchgui::StartToolkit(argc, argv))
        return 2;
    historygen::Options history;
    history.clips = 10000;
    const std::string db = historygen::EnsureHistoryFile(history);
    char folder[] = "/tmp/kestrivon-clip-menu-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string cfg = std::string(folder) + "/kestrivon.cfg";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // OpenConfigFile reads it.
    std::ofstream(cfg) << "[Options]\nConfigOK=1\nMonitorClipBoard=0\nShowIconInSystray=0\nHotKeysList=10,3,86;\n"
                       << "[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    g_programFolder = wxString::FromUTF8(folder) + "/";
    g_dataFolder = g_programFolder;
    // The global config pointer now owns the object; it is taken back and deleted after the frames
    // are gone.
    wxConfigBase::Set(OpenConfigFile(wxString::FromUTF8(cfg)).release());

    int rc = 0;
    {
        wxEventLoop loop;
        // Pump dispatches through the active loop, so without this activator it would find none
        // and dispatch no events.
        wxEventLoopActivator activate(&loop);
        auto* front = new wxFrame(nullptr, wxID_ANY, "front", wxPoint(200, 150), wxSize(500, 400));
        front->Show();
        auto* frame = new MainFrame();
        frame->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxDefaultPosition, wxSize(450, 730),
                      wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX, false, false);
        const auto frontId = platform::WindowIdOfNativeHandle(front->GetHandle());
        auto report = [](const char* what, std::vector<double> v, int missed) {
            std::sort(v.begin(), v.end());
            // Picks from the sorted times by rank: with 30 values, 0.50 gives index 15 and 0.95
            // gives index 28 (28.5 cut down). The min keeps the index inside the vector, and an
            // empty one gives 0.
            auto at = [&](double q) { return v.empty() ? 0.0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
            std::printf("%s: %zu menus, %d missed; p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", what, v.size(), missed,
                        at(0.50), at(0.95), v.empty() ? 0.0 : v.back());
        };
        struct Chord
        {
            const char* name;
            const char* command;
        };
        const Chord chords[] = {
            {"V let go at once", "xdotool keydown --delay 0 ctrl+alt+v keyup --delay 0 v alt ctrl"},
            {"normal press (V down 80 ms)", "xdotool keydown --delay 0 ctrl+alt+v sleep 0.08 keyup --delay 0 v alt ctrl"},
        };
        for (const Chord& chord : chords) {
            std::vector<double> ms;
            int missed = 0;
            // A lost keyboard sets rc, which also keeps the following chords from running; their
            // reports then show 0 menus.
            for (int run = 0; run < 30 && rc == 0; ++run) {
                if (!Pump([&] {
                        if (platform::DesktopWindows().HasKeyboardFocus(frontId))
                            return true;
                        front->Raise();
                        return false;
                    }, std::chrono::seconds(5))) {
                    std::fprintf(stderr, "the window in front did not get the keyboard\n");
                    rc = 1;
                    break;
                }
                // The keys come from another client while this loop runs.
                std::atomic<bool> sent{false};
                // Taken before the thread starts, so each figure also includes starting the shell
                // and xdotool.
                const auto start = SteadyClock::now();
                std::thread keys([&] {
                    if (std::system(chord.command) != 0)
                        std::fprintf(stderr, "xdotool failed\n");
                    sent = true;
                });
                // Needs no atomic, unlike sent: the timer callback and the code below both run on
                // the main thread.
                bool shown = false;
                SteadyClock::time_point shownAt;
                wxTimer watch;
                watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                    CClipMenu* menu = OpenMenu(frame);
                    // Only the first tick that sees the menu sets the time; later ticks find it
                    // still open while the keys are being sent.
                    if (!shown && menu) {
                        shown = true;
                        shownAt = SteadyClock::now();
                    }
                    // The menu runs its own loop: it is closed from in there.
                    if (menu && sent)
                        platform::gtk::PopdownMenu(menu->GetMenu()->m_menu);
                });
                watch.Start(1);
                // Waits for the menu to be gone too, so that the next run cannot take this one for
                // its own.
                Pump([&] { return shown && sent && !OpenMenu(frame); }, std::chrono::seconds(2));
                watch.Stop();
                // The thread holds references to sent and chord, and destroying it unjoined would
                // end the program.
                keys.join();
                if (shown)
                    ms.push_back(std::chrono::duration<double, std::milli>(shownAt - start).count());
                else
                    ++missed;
                Pump([] { return false; }, std::chrono::milliseconds(50));
            }
            report(chord.name, ms, missed);
        }
        frame->Destroy();
        front->Destroy();
        // Destroy only queues a top-level window for deletion; pumping lets that happen while the
        // loop and the config still exist.
        Pump([] { return false; }, std::chrono::milliseconds(200));
    }
    delete wxConfigBase::Set(nullptr);
    std::filesystem::remove_all(folder);
    benchgui::EndToolkit();
    return rc;
}
