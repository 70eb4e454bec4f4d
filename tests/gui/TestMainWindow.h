#pragma once

// The program's main window made in the test's own process, over a test
// folder and the configuration the test has set.

#include "core/program/ShellPaths.h"
#include "support/TestClock.h"
#include "kit/UiThemeSetup.h"
#include "shell/MainFrame.h"

#include <wx/app.h>
#include <wx/config.h>

#include <cstdint>
#include <string>

namespace testsupport {

// The first-start questions answered and a clock that stands still; null
// when the window could not be made.
inline MainFrame* MakeSettledMainWindow(const std::string& folder, wxConfigBase& config)
{
    g_programFolder = wxString::FromUTF8(folder) + "/";
    g_dataFolder = g_programFolder;
    config.Write("/Options/ConfigOK", 1);
    config.Write("/Stat/Wizard", 1);
    static TestClock still(1000000);
    auto* main = new MainFrame(still);
    if (!main->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxPoint(40, 40), wxSize(450, 600),
                      wxDEFAULT_FRAME_STYLE, false, false)) {
        main->Destroy();
        return nullptr;
    }
    return main;
}

// The same with one tab, the history on the database at `historyPath`.
inline MainFrame* MakeSettledHistoryWindow(const std::string& folder, wxConfigBase& config,
                                           const wxString& historyPath)
{
    config.Write("/Tab/1/type", 1);
    config.Write("/Tab/1/DBPath", historyPath);
    return MakeSettledMainWindow(folder, config);
}

// As the program starts it: its name and colour theme first, then the
// window on the real clock (`restarted`: as with --restart); null when it
// could not be made.
inline MainFrame* MakeStartedMainWindow(const std::string& folder, bool restarted = false,
                                        const wxSize& size = wxSize(450, 600))
{
    g_dataFolder = wxString::FromUTF8(folder) + "/";
    g_programFolder = g_dataFolder;
    wxTheApp->SetAppDisplayName("Kestrivon");
    ApplyUiThemeAtStartup();
    auto* main = new MainFrame();
    if (!main->Create(nullptr, MainFrame::ID_MAINFRAME, "Kestrivon", wxDefaultPosition, size,
                      wxDEFAULT_FRAME_STYLE, restarted, false)) {
        main->Destroy();
        return nullptr;
    }
    return main;
}

} // namespace testsupport
