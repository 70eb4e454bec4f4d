#include "MainFrame.h"
#include "core/Version.h"
#include "core/shell/AssertHandler.h"
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"
#include "platform/Signals.h"

#include <wx/app.h>
#include <wx/log.h>

class MyApp : public wxApp
{
public:
    MyApp();
    bool OnInit() override;
    int OnExit() override;
};

wxIMPLEMENT_APP(MyApp);

MyApp::MyApp()
{
    // Before the toolkit starts, so that no failed check at any time opens
    // the toolkit's modal assertion dialog.
    InstallRuntimeAssertHandler();
}

bool MyApp::OnInit()
{
    // A background program must never block on a modal log dialog.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    SetAppName(AppDisplayName());

    // Every connection the program opens, the search worker's included,
    // must carry the Unicode LIKE and NOCASE.
    if (RegisterUnicodeSqlExtension() != 0)
        wxLogError("Could not register the Unicode SQL functions");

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
    wxSQLite3::Database::ShutdownSQLite();
    return wxApp::OnExit();
}
