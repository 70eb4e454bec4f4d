#include "shell/MainFrame.h"
#include "core/util/Version.h"
#include "core/capture/HistoryClipStore.h"
#include "core/shell/AssertHandler.h"
#include "core/shell/ClockFile.h"
#include "core/shell/CommandLine.h"
#include "core/program/ConfigFile.h"
#include "core/program/Languages.h"
#include "core/shell/RestartCommand.h"
#include "core/program/ShellHelpers.h"
#include "core/program/ShellPaths.h"
#include "core/program/StartStatistics.h"
#include "core/shell/ZoomGesture.h"
#include "core/theme/UiTheme.h"
#include "core/updates/UpdateLauncher.h"
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"
#include "kit/MyTreeBase.h"
#include "kit/ProgramWindows.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/CrashReport.h"
#include "platform/DesktopNotifications.h"
#include "platform/DisplayLoss.h"
#include "platform/Input.h"
#include "platform/NestedLoops.h"
#include "platform/Signals.h"
#include "platform/ToolkitStart.h"
#include "shell/CrashReportOffer.h"
#include "shell/LocalizationHelper.h"
#include "shell/LoopEnder.h"
#include "tabs/MyTabFrameBase.h"
#include "shell/SingleInstance.h"
#include "shell/UserLog.h"
#include "kit/MessageBox.h"

#include <malloc.h>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/uilocale.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// How long the end of the program waits at most for the notification
// service to take what went wrong as it ended; less after a termination
// request, whose sender may kill the program soon (a service that runs
// answers in milliseconds, and the loss is written down for the next start
// already).
constexpr int kEndNoticeWaitMs = 1000;
constexpr int kEndNoticeWaitAfterSignalMs = 300;

// The main window while it lives. Nothing outside this file holds it: the
// tabs get their host from the tab factory.
wxWeakRef<MainFrame> g_mainFrame;

// Once a termination signal has come, no dialog of the program opens: the
// close-down ends those open (LoopEnder), and one opened later would only
// flash up before it is ended too.
class NoDialogsAfterQuitSignal : public wxModalDialogHook
{
protected:
    int Enter(wxDialog*) override { return platform::QuitRequested() ? wxID_CANCEL : wxID_NONE; }
    void Exit(wxDialog*) override {}
};

} // namespace

// wxApp is already the process-wide event filter: FilterEvent sees every
// event before it is handled.
class MyApp : public wxApp
{
public:
    MyApp();
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void ExitMainLoop() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    void OnEventLoopEnter(wxEventLoopBase* loop) override;
    int FilterEvent(wxEvent& event) override;

    bool IsPortable() const { return m_flags.portable; }
    bool IsRestarted() const { return m_flags.restart; }
    wxString MakePathPortable(const wxString& path) const
    {
        return ::MakePathPortable(path, m_flags.portable, g_programFolder);
    }

    // Starts a new copy with the same portable flag; this copy ends by itself
    // once its windows are gone.
    void RestartProgram();
    // The end of the desktop session: snippet stores and options saved once,
    // the main window destroyed, the configuration flushed.
    void EndSession();

private:
    // Ends start-up without the event loop, with this exit code.
    bool EndEarly(int exitCode)
    {
        m_earlyExitCode = exitCode;
        return true;
    }
    bool InitPathsAndConfig();
    void InstallCrashReports(const wxString& dataFolder);
    // False when the user asked for a restart, which has begun.
    bool OfferPendingCrashReports();
    void UpdateStatisticsAndLinks();
    bool CreateMainFrame();
    bool HandleZoomWheel(wxMouseEvent& event);

    // An error or warning of the log, where the user looks.
    void TellUser(const LogBurst::Notice& notice);
    // The main window is gone or going for good: what the log has to say
    // waits for the desktop notification of the program's end.
    bool Ending() const;

    void OnQueryEndSession(wxCloseEvent& event);
    void OnEndSession(wxCloseEvent& event);

    StartFlags m_flags;
    int m_earlyExitCode = -1;
    bool m_loopEntered = false;
    bool m_started = false;
    bool m_sessionEnded = false;
    bool m_filtering = false;
    SingleInstance m_instance;
    NoDialogsAfterQuitSignal m_dialogGate;
    // Ends the start's questions when a signal comes before the main window.
    std::unique_ptr<LoopEnder> m_startLoops;
    // Tells the log's notices while there is no main window.
    std::unique_ptr<platform::DesktopNotifications> m_notifications;
    // The log target; the toolkit owns it.
    UserLog* m_log = nullptr;
    // What went wrong as the program ended, told as it ends.
    std::vector<wxString> m_endNotices;
    // What could not be saved at start (a read-only or full data folder),
    // told once the main window is up.
    wxString m_notSaved;
    // The settings file or backup that was no regular file, or one kept
    // aside, told in the main window once it is up (and in the user's
    // language).
    ConfigOutcome m_refused;
    std::shared_ptr<CLocalizationHelper> m_language;
    ProgramWindowFilter m_windows;
    ZoomGesture m_zoom;
    // Set only when a test drives the time rules (see ClockFile).
    std::shared_ptr<ClockFile> m_ruleClock;
};

wxIMPLEMENT_APP_NO_MAIN(MyApp);

// Options that only print are answered before the toolkit starts: it
// refuses to start without a display.
int main(int argc, char** argv)
{
    wxDISABLE_DEBUG_SUPPORT();
    if (const std::optional<wxString> usage = UsageRequested(argc, argv)) {
        std::fputs(usage->utf8_str(), stdout);
        return 0;
    }
    return wxEntry(argc, argv);
}

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    DescribeCommandLine(parser);
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_flags = ReadStartFlags(parser, wxStandardPaths::Get().GetExecutablePath());
    return true;
}

MyApp::MyApp()
{
    // Buffers of a large clip go back to the system when freed. By default
    // the allocator raises the size it maps on its own to that of a freed
    // buffer (up to 32 MB) and keeps up to twice that in each thread's heap,
    // where malloc_trim does not reach: one 38 MB picture left the program
    // 29 MB larger for good. At 4 MB a search of the history is as fast as
    // with the defaults (a fixed 256 KB or 1 MB made it three times slower).
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    // Before the toolkit starts, so that no failed check at any time opens
    // the toolkit's modal assertion dialog.
    InstallRuntimeAssertHandler();
    // A termination request while starting ends the start through the
    // normal exit, never as a kill.
    platform::CatchQuitSignals();
    platform::PrepareToolkitStart();
}

bool MyApp::OnInit()
{
    // A background program must never block on a modal log dialog: what
    // the user must see goes to the window, or a desktop notification.
    m_log = new UserLog([this](const LogBurst::Notice& notice) { TellUser(notice); });
    delete wxLog::SetActiveTarget(m_log);
    wxLog::SetLogLevel(wxLOG_Info);
    platform::ToolkitStarted();
    if (!wxApp::OnInit())
        return false;
    // From here on a quit request ends any modal loop, the start's
    // questions included; the main window, once there, is saved too.
    m_dialogGate.Register();
    // The loops that run below the main one are followed from the start:
    // every end request ends them, from the innermost.
    platform::loops::FollowLoops();
    m_startLoops = std::make_unique<LoopEnder>();
    platform::InstallQuitSignalHandlers([this] {
        // A main window still being made is ended once it is whole; its
        // close-down ends what runs then.
        if (!m_started) {
            m_startLoops->Start();
            return;
        }
        EndSession();
        // The deferred delete of the frame runs at idle time; a signal
        // arriving while nothing else happens would otherwise wait forever.
        wxWakeUpIdle();
    });
    g_mainFrame = nullptr;
    SetAppName(AppDisplayName());

    // The instance check comes before folders, settings and language: its
    // texts are not translated. A second copy ends here: successfully when
    // the first copy took its request.
    const ShellFolders folders =
        ComputeShellFolders(wxStandardPaths::Get().GetExecutablePath(), m_flags.portable);
    // A crash anywhere in the start, the settings file included, leaves a
    // report.
    InstallCrashReports(folders.dataFolder);
    bool handedOver = false;
    if (!CheckForSingleInstance(
            m_instance, folders.dataFolder, !m_flags.portable,
            [] {
                if (g_mainFrame)
                    g_mainFrame->ToggleMainWindow();
            },
            &handedOver, m_flags.restart))
        return EndEarly(handedOver ? 0 : 1);
    if (platform::QuitRequested())
        return EndEarly(0);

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
    if (platform::QuitRequested())
        return EndEarly(0);
    m_filtering = true;
    m_windows.Install();
    m_language = std::make_shared<CLocalizationHelper>();
    if (platform::QuitRequested())
        return EndEarly(0);
    ApplyUiThemeAtStartup();

    if (!OfferPendingCrashReports() || platform::QuitRequested())
        return EndEarly(0);

    UpdateStatisticsAndLinks();

    if (!CreateMainFrame())
        return false;
    if (m_instance.server) {
        m_instance.server->SetCommandHandlers(InstanceCommandHandlers{[] {
            if (g_mainFrame)
                g_mainFrame->OnQuitRequest();
        }});
    }

    m_started = true;
    // A request that came while the main window was being made.
    if (platform::QuitRequested())
        CallAfter([this] { EndSession(); });
    // The X server is gone: the process must end, but what is in memory
    // is saved first.
    platform::OnDisplayLoss([] {
        if (g_mainFrame) {
            // The process ends as soon as this returns.
            g_mainFrame->NoteClipsAtRisk();
            g_mainFrame->SaveOptions();
        }
        if (wxConfigBase* config = wxConfigBase::Get(false))
            config->Flush();
    });
    if (!m_notSaved.empty())
        g_mainFrame->ShowNotification(m_notSaved);
    // In the notice bar, and as a desktop notice while the window is hidden.
    if (const wxString refused = RefusedSettingsNotice(m_refused); !refused.empty())
        wxLogWarning("%s", refused);
    for (const wxString& kept : KeptAsideSettingsNotices(m_refused))
        wxLogWarning("%s", kept);
    Bind(wxEVT_QUERY_END_SESSION, &MyApp::OnQueryEndSession, this);
    Bind(wxEVT_END_SESSION, &MyApp::OnEndSession, this);
    return true;
}

bool MyApp::InitPathsAndConfig()
{
    ConfigOutcome outcome;
    wxString error;
    if (!::InitPathsAndConfig(wxStandardPaths::Get().GetExecutablePath(), m_flags.portable, &outcome,
                              &error)) {
        const wxString text = wxString::Format("%s cannot start.\n\n%s", AppDisplayName(), error);
        std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
        ShowMessageBox(text, AppDisplayName(), wxOK | wxICON_ERROR | wxCENTRE, nullptr);
        return false;
    }
    m_refused = outcome;
    if (!outcome.notSaved.empty()) {
        m_notSaved = outcome.notSaved;
        wxLogMessage("%s", m_notSaved);
    }
    return true;
}

static wxString CrashReportFolder()
{
    return g_dataFolder + "CrashReport";
}

void MyApp::InstallCrashReports(const wxString& dataFolder)
{
    platform::CrashReportSetup setup;
    setup.folder = (dataFolder + "CrashReport").utf8_string();
    setup.configFile = (dataFolder + "kestrivon.cfg").utf8_string();
    setup.programName = AppDisplayName();
    setup.version = kVersionText;
    if (!platform::InstallCrashReportWriter(setup))
        wxLogMessage("Crash reports cannot be written to %sCrashReport", dataFolder);
}

bool MyApp::OfferPendingCrashReports()
{
    const std::vector<std::string> pending = platform::PendingCrashReports(CrashReportFolder().utf8_string());
    if (pending.empty())
        return true;
    for (const std::string& path : pending) {
        OfferCrashReport(path, CrashReportFolder());
        // Offered once, whatever the answer.
        if (!platform::RetireCrashReport(path))
            wxLogMessage("Could not retire the crash report %s", wxString::FromUTF8(path));
    }
    if (ShowMessageBox("Restart program?", GetAppName(), wxYES_NO | wxICON_QUESTION, nullptr) == wxYES) {
        RestartProgram();
        return false;
    }
    return true;
}

void MyApp::UpdateStatisticsAndLinks()
{
    wxConfigBase* config = wxConfigBase::Get();
    const wxString language =
        GetBaseLanguageCode(config->Read("/Options/Localization/LanguageStr", wxString()));
    ::UpdateStatisticsAndLinks(*config, std::time(nullptr), language, IsCyrillicRegion());
}

bool MyApp::CreateMainFrame()
{
    wxString clockFile;
    if (wxGetEnv(kClockFileVariable, &clockFile) && !clockFile.empty()) {
        m_ruleClock = std::make_shared<ClockFile>(clockFile.utf8_string());
        wxLogInfo("The time rules follow the clock in %s", clockFile);
    }
    auto* frame = m_ruleClock ? new MainFrame(*m_ruleClock) : new MainFrame();
    // The test's clock is the only time of the rules: the server's would
    // run on regardless.
    if (m_ruleClock)
        frame->Listener().UseServerTimes(false);
    g_mainFrame = frame;
    frame->SetRestarter([this] { RestartProgram(); });
    const long style = (wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX) | wxWANTS_CHARS;
    if (!frame->Create(nullptr, MainFrame::ID_MAINFRAME, AppDisplayName(), wxDefaultPosition, wxSize(450, 730),
                       style, m_flags.restart, m_flags.portable)) {
        g_mainFrame = nullptr;
        frame->Destroy();
        return false;
    }
    SetTopWindow(frame);
    SetExitOnFrameDelete(true);
    return true;
}

void MyApp::RestartProgram()
{
    // The new copy must find neither the socket nor the lock.
    m_instance.server.reset();
    m_instance.lock.reset();
    const wxString program = wxStandardPaths::Get().GetExecutablePath();
    if (!StartProgram(RestartArguments(program, m_flags.portable)))
        wxLogMessage("Could not start %s again", program);
}

void MyApp::EndSession()
{
    // Typing another program's text to its end would hold the end of the
    // session up for as long as the text takes.
    platform::input::StopTyping();
    if (m_sessionEnded)
        return;
    if (g_mainFrame) {
        m_sessionEnded = true;
        g_mainFrame->SaveAndDestroy();
    }
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Flush();
}

bool MyApp::Ending() const
{
    return m_sessionEnded || platform::QuitRequested() || (m_started && (!g_mainFrame || g_mainFrame->IsClosingDown()));
}

void MyApp::TellUser(const LogBurst::Notice& notice)
{
    if (Ending()) {
        m_endNotices.push_back(notice.text);
        return;
    }
    if (g_mainFrame) {
        // A quit the user called off: what it had to say is still news.
        for (const wxString& text : std::exchange(m_endNotices, {}))
            g_mainFrame->ShowLogNotice(text, true);
        g_mainFrame->ShowLogNotice(notice.text, notice.error);
        return;
    }
    // Before the main window.
    if (!m_notifications)
        m_notifications = std::make_unique<platform::DesktopNotifications>(AppDisplayName());
    m_notifications->Show(AppDisplayName(), notice.text.utf8_string(), -1);
}

void MyApp::OnQueryEndSession(wxCloseEvent&)
{
    // Never vetoed.
    EndSession();
}

void MyApp::OnEndSession(wxCloseEvent&) {}

void MyApp::OnEventLoopEnter(wxEventLoopBase* loop)
{
    wxApp::OnEventLoopEnter(loop);
    if (!m_loopEntered && loop && loop->IsMain()) {
        m_loopEntered = true;
        wxLogMessage("%s %s started", AppDisplayName(), kVersionText);
        AppUpdate::ReportStartedToUpdate(g_programFolder.utf8_string());
    }
}

static bool IsUnderMainFrame(wxObject* object)
{
    auto* window = wxDynamicCast(object, wxWindow);
    return g_mainFrame && window && wxGetTopLevelParent(window) == g_mainFrame;
}

bool MyApp::HandleZoomWheel(wxMouseEvent& event)
{
    const bool gesture = event.ControlDown() && !event.ShiftDown() && !event.AltDown() &&
                         event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL && g_mainFrame &&
                         g_mainFrame->IsInitialized() && IsUnderMainFrame(event.GetEventObject()) &&
                         event.GetWheelDelta() > 0;
    if (!gesture) {
        m_zoom.Reset();
        return false;
    }
    const uint32_t stamp = m_ruleClock ? m_ruleClock->Now() : uint32_t(event.GetTimestamp());
    const ZoomStep step = m_zoom.OnWheel(stamp, event.GetWheelRotation(),
                                         event.GetWheelDelta(), GetInterfaceFontScale());
    if (step.newScale) {
        // The scale is read from the configuration wherever it is used.
        if (wxConfigBase* config = wxConfigBase::Get(false))
            WriteInterfaceFontScale(*config, *step.newScale);
        if (g_mainFrame->IsShown()) {
            {
                wxWindowUpdateLocker lock(g_mainFrame);
                g_mainFrame->ApplyInterfaceFont(true);
            }
            g_mainFrame->Refresh(true);
            g_mainFrame->Update();
        } else {
            g_mainFrame->ApplyInterfaceFont(true);
        }
        if (wxConfigBase* config = wxConfigBase::Get(false))
            config->Flush();
    }
    return step.consumed;
}

int MyApp::FilterEvent(wxEvent& event)
{
    if (!m_filtering)
        return Event_Skip;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
        // The shortcut labels follow Ctrl while the main window is in front.
        if (static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_CONTROL && g_mainFrame)
            g_mainFrame->UpdateShortcutLabelsState();
        // A key ends every list's wait for a hover preview.
        if (type == wxEVT_KEY_DOWN && g_mainFrame)
            for (MyTabFrameBase* tab : g_mainFrame->AllTabs())
                if (MyTreeBase* list = tab->GetTree())
                    list->StopHoverTimer();
    } else if (type == wxEVT_MENU_OPEN) {
        ApplyThemeToMenu(static_cast<wxMenuEvent&>(event).GetMenu());
    } else if (type == wxEVT_MOUSEWHEEL) {
        if (HandleZoomWheel(static_cast<wxMouseEvent&>(event)))
            return Event_Processed;
    }
    return Event_Skip;
}

int MyApp::OnRun()
{
    if (m_earlyExitCode >= 0)
        return m_earlyExitCode;
    return wxApp::OnRun();
}

void MyApp::ExitMainLoop()
{
    if (!platform::loops::InsideNestedLoop()) {
        wxApp::ExitMainLoop();
        return;
    }
    // The main window went while a loop below the main one still ran (the
    // close-down's bound passed): that loop may never return, and the code
    // waiting on it would come back to a window that is gone. The program
    // ends from here once the window's deletion is over.
    CallAfter([this] {
        OnExit();
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

int MyApp::OnExit()
{
    m_startLoops.reset();
    m_filtering = false;
    m_windows.Remove();
    if (m_earlyExitCode < 0)
        wxLogMessage("%s exiting", AppDisplayName());
    m_notifications.reset();
    // A writer left in the middle of a row as the program ended still
    // uses it.
    if (!capture::WritersLeftRunning())
        wxSQLite3::Database::ShutdownSQLite();
    // Writes what is still unsaved.
    delete wxConfigBase::Set(nullptr);
    // What went wrong as the program ended (clips or snippet changes that
    // could not be saved) had no window left to be told in.
    if (m_log)
        if (const std::optional<LogBurst::Notice> waiting = m_log->TakeWaiting())
            m_endNotices.push_back(waiting->text);
    if (!m_endNotices.empty()) {
        wxString text;
        for (const wxString& notice : m_endNotices)
            text << (text.empty() ? "" : "\n\n") << notice;
        platform::NotifyBeforeExit(AppDisplayName(), AppDisplayName(), text.utf8_string(),
                                   platform::QuitRequested() ? kEndNoticeWaitAfterSignalMs : kEndNoticeWaitMs);
    }
    return wxApp::OnExit();
}
