// The real program started under a Turkish desktop locale, where a capital I
// lower-cases to a dotless i. The program reads its settings in the
// desktop's locale and installs its interface language's afterwards: a
// setting named with a capital I is found all the same, and one the program
// writes back is not written a second time.

#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The program under the desktop locale `locale`: started, ended by the end
// of the session, exit code 0.
class ProgramIn
{
public:
    ProgramIn(const testsupport::AppTestEnv& env, const std::string& locale)
        : m_env(env), m_vars{"LC_ALL=", "LANG=" + locale}, m_app(env.Command(m_vars))
    {
        EXPECT_TRUE(m_app.WaitForStderr("started", 20s)) << m_app.StderrSoFar();
    }
    ~ProgramIn()
    {
        m_app.Signal(SIGTERM);
        const auto result = m_app.Wait(15s);
        EXPECT_TRUE(result.has_value()) << "still running 15 s after SIGTERM";
        if (result) {
            EXPECT_EQ(result->exitCode, 0) << result->err;
        }
    }

    // The Options dialog's size, opened with F4 from the main window, once
    // it has settled; empty when it did not open.
    wxSize OptionsSize()
    {
        const std::string frame = testsupport::CallUpMainWindow(m_env, m_app.Pid(), m_vars);
        if (frame.empty())
            return {};
        const std::set<std::string> before = testsupport::VisibleWindowSet(m_app.Pid());
        if (!testsupport::PressKeysIn(frame, {"F4"}))
            return {};
        const std::string dialog = testsupport::WaitForNewWindow(m_app.Pid(), before, "");
        return dialog.empty() ? wxSize() : testsupport::SettledGeometryOf(dialog).GetSize();
    }

private:
    const testsupport::AppTestEnv& m_env;
    std::vector<std::string> m_vars;
    testsupport::Child m_app;
};

} // namespace

// InterfaceFontScale=1.5 opens the Options dialog as tall as under C.UTF-8
// (at 100 % it is lower), and after two starts the file holds the main
// window's IsMaximized and the scale once each. In German, whose locale the
// program installs, and in English.
TEST(AppSettingsLocale, ATurkishDesktopFindsEverySetting)
{
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        const std::string settings = std::string("[Options]\nConfigOK=1\nShowIconInSystray=0\nMonitorClipBoard=0\n"
                                                 "InterfaceFontScale=1.5\n[Options/Localization]\nLanguageStr=") +
                                     language + "\n[Stat]\nWizard=1\n[Layout/SelDlg]\nIsMaximized=0\n";
        wxSize wanted;
        {
            testsupport::AppTestEnv env;
            std::ofstream(env.ConfigFile()) << settings;
            ProgramIn program(env, "C.UTF-8");
            wanted = program.OptionsSize();
            ASSERT_GT(wanted.x, 0) << "no Options dialog under C.UTF-8";
        }
        testsupport::AppTestEnv env;
        std::ofstream(env.ConfigFile()) << settings;
        {
            ProgramIn program(env, "tr_TR.UTF-8");
            const wxSize size = program.OptionsSize();
            EXPECT_EQ(size.y, wanted.y) << "the Options dialog " << size.x << "x" << size.y << " under tr_TR.UTF-8, "
                                        << wanted.x << "x" << wanted.y << " under C.UTF-8";
        }
        { ProgramIn again(env, "tr_TR.UTF-8"); }
        const std::string written = ReadText(env.ConfigFile());
        EXPECT_EQ(Count(written, "IsMaximized="), 1u) << written;
        EXPECT_EQ(Count(written, "InterfaceFontScale="), 1u) << written;
        EXPECT_NE(written.find("\nInterfaceFontScale=1.5\n"), std::string::npos) << written;
    }
}
