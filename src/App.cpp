#include "MainFrame.h"
#include "core/Version.h"
#include "platform/Signals.h"

#include <wx/app.h>
#include <wx/log.h>

class MyApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
};

wxIMPLEMENT_APP(MyApp);

bool MyApp::OnInit()
{
    // A background program must never block on a modal log dialog.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    SetAppName(AppDisplayName());

    auto* frame = new MainFrame();
    SetTopWindow(frame);
    SetExitOnFrameDelete(true);

    platform::InstallQuitSignalHandlers([] {
        if (g_mainFrame)
            g_mainFrame->Close(true);
        // The deferred delete of the frame runs at idle time; a signal
        // arriving while nothing else happens would otherwise wait forever.
        wxWakeUpIdle();
    });

    wxLogMessage("%s %s started", AppDisplayName(), kVersionText);
    return true;
}

int MyApp::OnExit()
{
    wxLogMessage("%s exiting", AppDisplayName());
    return wxApp::OnExit();
}
