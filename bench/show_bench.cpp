// From a global hotkey pressed (xdotool, whose start is counted too) to the
// hidden main window on screen and painted, 50 times; prints p50 and p95. Needs a display and a
// window manager: run it inside scripts/headless-session or on your desktop.

#include "shell/MainFrame.h"
#include "core/program/ShellPaths.h"
#include "platform/Hotkeys.h"
#include "platform/KeyCodes.h"

#include "gui_bench.h"
#include "core/program/ConfigFile.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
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

// Bound to the window and, by recursion, to the children that exist at the time of the call; a
// child added later is not watched. A paint of one of these windows is enough to set the flag.
void BindPaint(wxWindow* window, bool* painted)
{
    window->Bind(wxEVT_PAINT, [painted](wxPaintEvent& e) {
        *painted = true;
        // Without Skip the event would end here and the window's own paint handler would not draw.
        e.Skip();
    });
    for (wxWindow* child : window->GetChildren())
        BindPaint(child, painted);
}

} // namespace

int main(int argc, char** argv)
{
    if (!benchgui::StartToolkit(argc, argv))
        return 2;
    char folder[] = "/tmp/kestrivon-show-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string cfg = std::string(folder) + "/kestrivon.cfg";
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // OpenConfigFile reads them.
    std::ofstream(cfg) << "[Options]\nConfigOK=1\nMinimizeOnRun=1\n[Stat]\nWizard=1\n";
    g_programFolder = wxString::FromUTF8(folder) + "/";
    g_dataFolder = g_programFolder;
    // Set takes a raw pointer, so release() gives up ownership here and the delete near the end of
    // main takes it back.
    wxConfigBase::Set(OpenConfigFile(wxString::FromUTF8(cfg)).release());

    int rc = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto* frame = new MainFrame();
        frame->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxDefaultPosition, wxSize(450, 730),
                      wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX, false, false);
        bool painted = false;
        SteadyClock::time_point hotkeyAt;
        // Comes after Create, so that the children built there are found.
        BindPaint(frame, &painted);

        namespace keys = platform::keys;
        platform::GlobalHotkeys hotkeys([&](int) {
            // Stamped before the window is shown, so the second series includes the cost of
            // ShowMainWindow itself.
            hotkeyAt = SteadyClock::now();
            frame->ShowMainWindow();
        });
        if (hotkeys.Register(1, keys::ModCtrl | keys::ModAlt, 'K') != platform::HotkeyResult::Ok) {
            std::fprintf(stderr, "Ctrl+Alt+K is taken\n");
            // A nonzero rc keeps the loop below from starting, yet the teardown and cleanup still
            // run.
            rc = 1;
        }
        std::vector<double> ms, fromEvent;
        for (int run = 0; run < 50 && rc == 0; ++run) {
            frame->HideMainWindow();
            Pump([&] { return !frame->IsShownOnScreen(); }, std::chrono::seconds(5));
            // The condition is never true, so this is a plain 100 ms of event handling. The flag
            // is cleared after it, so a late paint from the previous round does not count as the
            // new one.
            Pump([] { return false; }, std::chrono::milliseconds(100));
            painted = false;
            const auto start = SteadyClock::now();
            // Another client presses the keys, as a keyboard would.
            if (std::system("xdotool key ctrl+alt+k") != 0) {
                std::fprintf(stderr, "xdotool failed\n");
                rc = 1;
                break;
            }
            // Both are needed: a paint event alone does not say that the window is on screen, and
            // being on screen does not say that it has painted.
            if (!Pump([&] { return painted && frame->IsShownOnScreen(); }, std::chrono::seconds(5))) {
                std::fprintf(stderr, "run %d: not shown within 5 s (painted %d, on screen %d)\n", run, int(painted), int(frame->IsShownOnScreen()));
                rc = 1;
                break;
            }
            const auto end = SteadyClock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            fromEvent.push_back(std::chrono::duration<double, std::milli>(end - hotkeyAt).count());
        }
        auto report = [](const char* what, std::vector<double> v) {
            // No run finished. After a failure in a later run, the runs before it are still
            // reported.
            if (v.empty())
                return;
            std::sort(v.begin(), v.end());
            // With 50 runs, q = 0.50 gives index 25, the 26th smallest, and q = 0.95 gives 47.5,
            // cut to 47, the 48th. The min keeps q = 1 inside the vector.
            auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
            std::printf("%s over %zu runs: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", what, v.size(), at(0.50),
                        at(0.95), v.back());
        };
        report("key press (xdotool started) to main window shown and painted", ms);
        report("hotkey event to main window shown and painted", fromEvent);
        // The hotkey callback uses frame, so the keys are given back before the frame goes.
        hotkeys.UnregisterAll();
        frame->Destroy();
        // Destroy on a top-level window defers the deletion; these 200 ms let it happen while the
        // event loop and the configuration still exist.
        Pump([] { return false; }, std::chrono::milliseconds(200));
    }
    delete wxConfigBase::Set(nullptr);
    std::filesystem::remove_all(folder);
    benchgui::EndToolkit();
    return rc;
}
