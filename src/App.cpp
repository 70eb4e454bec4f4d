#include "MainFrame.h"
#include "core/Version.h"
#include "core/shell/AssertHandler.h"
#include "core/shell/ConfigFile.h"
#include "core/shell/ShellPaths.h"
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"
#include "platform/Signals.h"
#include "shell/LocalizationHelper.h"
#include "shell/SingleInstance.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/uilocale.h>

#include <cstdio>
#include <memory>

class MyApp : public wxApp
{
public:
    MyApp();
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    bool IsPortable() const { return m_portable; }
    wxString MakePathPortable(const wxString& path) const
    {
        return ::MakePathPortable(path, m_portable, g_programFolder);
    }

private:
    // Ends start-up without the event loop, with this exit code.
    bool EndEarly(int exitCode)
    {
        m_earlyExitCode = exitCode;
        return true;
    }
    bool InitPathsAndConfig();

    bool m_portable = false;
    int m_earlyExitCode = -1;
    SingleInstance m_instance;
    std::shared_ptr<CLocalizationHelper> m_language;
};

wxIMPLEMENT_APP(MyApp);

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    static const wxCmdLineEntryDesc table[] = {
        {wxCMD_LINE_SWITCH, "h", "help", "Show this message", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_SWITCH, "p", "portable",
         "Portable mode: Use data are located in current folder (tovel.db, kestrivon.cfg etc)",
         wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    parser.SetDesc(table);
    parser.SetSwitchChars("-");
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_portable = parser.Found("p") ||
                 IsPortableProgramName(wxStandardPaths::Get().GetExecutablePath());
    return true;
}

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
    if (!wxApp::OnInit())
        return false;
    SetAppName(AppDisplayName());

    // The instance check comes before folders, settings and language: its
    // texts are not translated. A second copy ends here: successfully when
    // the first copy took its request.
    const ShellFolders folders =
        ComputeShellFolders(wxStandardPaths::Get().GetExecutablePath(), m_portable);
    bool handedOver = false;
    if (!CheckForSingleInstance(
            m_instance, m_portable ? wxString() : folders.dataFolder,
            [] {
                if (g_mainFrame)
                    g_mainFrame->ToggleMainWindow();
            },
            &handedOver))
        return EndEarly(handedOver ? 0 : 1);

    wxInitAllImageHandlers();
    wxFileSystem::AddHandler(new wxArchiveFSHandler);

    // Every connection the program opens, the search worker's included,
    // must carry the Unicode LIKE and NOCASE.
    if (RegisterUnicodeSqlExtension() != 0)
        wxLogError("Could not register the Unicode SQL functions");

    // Sorting snippets by name collates in the user's locale; without this the
    // UI locale stays "C" (byte order) whenever the chosen interface language
    // has no system locale of its own. One that has takes over when the
    // language is set up below.
    wxUILocale::UseDefault();
    if (!InitPathsAndConfig())
        return EndEarly(1);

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

bool MyApp::InitPathsAndConfig()
{
    ConfigOutcome outcome;
    wxString error;
    if (!::InitPathsAndConfig(wxStandardPaths::Get().GetExecutablePath(), m_portable, &outcome,
                              &error)) {
        const wxString text = wxString::Format("%s cannot start.\n\n%s", AppDisplayName(), error);
        std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
        wxMessageBox(text, AppDisplayName(), wxOK | wxICON_ERROR | wxCENTRE);
        return false;
    }
    if (!outcome.keptAside.empty())
        wxLogMessage("The settings file was damaged and has been %s; the damaged file was kept as "
                     "\"%s\".",
                     outcome.restoredFromBak ? "restored from its backup copy" : "repaired",
                     outcome.keptAside);
    m_language = std::make_shared<CLocalizationHelper>();
    return true;
}

int MyApp::OnRun()
{
    if (m_earlyExitCode >= 0)
        return m_earlyExitCode;
    return wxApp::OnRun();
}

int MyApp::OnExit()
{
    if (m_earlyExitCode < 0)
        wxLogMessage("%s exiting", AppDisplayName());
    wxSQLite3::Database::ShutdownSQLite();
    // Writes what is still unsaved.
    delete wxConfigBase::Set(nullptr);
    return wxApp::OnExit();
}
