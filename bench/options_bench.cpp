// F4 pressed in the main window to the options dialog on screen and painted
// (the page in view built; the others follow when the dialog is idle),
// twice 30 runs: F4 sent from here through XTest, and F4 sent by xdotool,
// whose start is counted too. Each run then presses OK without changing
// anything, once every page has been built, and the settings file must keep
// its bytes and its modification time. Prints p50 and p95. Needs a display
// and a window manager: run it inside scripts/headless-session.

#include "shell/MainFrame.h"
#include "core/program/ConfigFile.h"
#include "core/program/ShellPaths.h"
#include "options/COptionsDlg.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/NestedLoops.h"
#include "platform/WindowControl.h"

#include "gui_bench.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

using benchgui::Pump;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Notes the first paint of the options dialog after each F4; once the
// dialog has built every page (looked at every few milliseconds), presses
// its OK button from inside the dialog's own loop.
class PaintWatch : public wxEventFilter
{
public:
    PaintWatch()
    {
        poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!waiting || !waiting->AllPagesBuilt())
                return;
            poll.Stop();
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(waiting->FindWindow(wxID_OK));
            COptionsDlg* dlg = waiting;
            waiting = nullptr;
            dlg->GetEventHandler()->ProcessEvent(ok);
        });
    }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU && event.GetId() == 5022 && !commandAt)
            commandAt = SteadyClock::now();
        if (event.GetEventType() == wxEVT_PAINT && !paintedAt) {
            auto* w = wxDynamicCast(event.GetEventObject(), wxWindow);
            if (auto* dlg = w ? dynamic_cast<COptionsDlg*>(wxGetTopLevelParent(w)) : nullptr) {
                paintedAt = SteadyClock::now();
                waiting = dlg;
                poll.Start(3);
            }
        }
        return Event_Skip;
    }
    COptionsDlg* waiting = nullptr;
    wxTimer poll;
    std::optional<SteadyClock::time_point> commandAt, paintedAt;
};

} // namespace

int main(int argc, char** argv)
{
    if (!benchgui::StartToolkit(argc, argv))
        return 2;
    // As the program does: the dialog counts as open until its loop returns.
    platform::loops::FollowLoops();
    char folder[] = "/tmp/kestrivon-options-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string cfg = std::string(folder) + "/kestrivon.cfg";
    std::ofstream(cfg) << "[Options]\nMinimizeOnRun=1\nHotKeysList=1,6,75;13,6,77;\n[Stat]\nWizard=1\n"
                          "[Tab/1]\ntype=1\nInMemoryDB=1\n";
    g_programFolder = wxString::FromUTF8(folder) + "/";
    g_dataFolder = g_programFolder;
    ConfigOutcome outcome;
    CreateConfig(wxString::FromUTF8(cfg), &outcome);

    int rc = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto* frame = new MainFrame();
        frame->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxDefaultPosition, wxSize(450, 730),
                      wxDEFAULT_FRAME_STYLE, false, false);
        frame->ShowMainWindow();
        const auto inFront = [&] {
            const auto id = platform::WindowIdOfNativeHandle(frame->GetHandle());
            return frame->IsShownOnScreen() && id && platform::ForegroundWindow() == id;
        };
        if (!Pump(inFront, std::chrono::seconds(5))) {
            std::fprintf(stderr, "the main window never came to the front\n");
            rc = 1;
        }
        PaintWatch watch;
        wxEvtHandler::AddFilter(&watch);
        std::vector<double> ms, fromXTest, fromCommand;
        int unchangedRuns = 0, writtenRuns = 0;
        for (int run = 0; run < 61 && rc == 0; ++run) {
            Pump(inFront, std::chrono::seconds(5));
            const std::string bytes = ReadFile(cfg);
            const auto mtime = std::filesystem::last_write_time(cfg);
            watch.commandAt.reset();
            watch.paintedAt.reset();
            const bool viaXTest = run % 2 == 1;
            const auto start = SteadyClock::now();
            if (viaXTest) {
                if (!platform::input::SendKeyPress(platform::keys::vk::F1 + 3)) {
                    std::fprintf(stderr, "XTest failed\n");
                    rc = 1;
                    break;
                }
            } else if (std::system("xdotool key F4") != 0) {
                std::fprintf(stderr, "xdotool failed\n");
                rc = 1;
                break;
            }
            if (!Pump([&] { return watch.paintedAt && !MainFrame::ModalRunning(); }, std::chrono::seconds(10))) {
                std::fprintf(stderr, "run %d: the dialog was not painted and closed within 10 s\n", run);
                rc = 1;
                break;
            }
            // The first run writes the page it opened on; it is not timed.
            if (run == 0)
                continue;
            (viaXTest ? fromXTest : ms)
                .push_back(std::chrono::duration<double, std::milli>(*watch.paintedAt - start).count());
            if (watch.commandAt)
                fromCommand.push_back(std::chrono::duration<double, std::milli>(*watch.paintedAt - *watch.commandAt).count());
            if (ReadFile(cfg) == bytes && std::filesystem::last_write_time(cfg) == mtime)
                ++unchangedRuns;
            else
                ++writtenRuns;
        }
        wxEvtHandler::RemoveFilter(&watch);
        auto report = [](const char* what, std::vector<double> v) {
            if (v.empty())
                return;
            std::sort(v.begin(), v.end());
            auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
            std::printf("%s over %zu runs: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", what, v.size(), at(0.50),
                        at(0.95), v.back());
        };
        report("F4 (XTest) to the options dialog painted", fromXTest);
        report("F4 (xdotool started) to the options dialog painted", ms);
        report("F4 command to the options dialog painted", fromCommand);
        std::printf("OK with nothing changed: settings file untouched in %d runs, written in %d runs\n",
                    unchangedRuns, writtenRuns);
        if (writtenRuns)
            rc = 1;
        frame->Destroy();
        Pump([] { return false; }, std::chrono::milliseconds(200));
    }
    delete wxConfigBase::Set(nullptr);
    std::filesystem::remove_all(folder);
    benchgui::EndToolkit();
    return rc;
}
