// Autostart entries, desktop entry command lines, and starting programs
// without a shell.

#include "platform/Desktop.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace desktop = platform::desktop;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points XDG_CONFIG_HOME (and PATH, when asked) at a temporary folder for
// one test.
class DesktopEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* p = std::getenv("PATH"))
            m_path = p;
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
        setenv("PATH", m_path.c_str(), 1);
    }
    // Puts a fake program first on PATH that writes its argument count and
    // arguments, one a line, to `out`.
    void FakeProgram(const std::string& name, const std::string& out)
    {
        // The bin folder lies inside the temporary folder, so the fake program goes away with it.
        fs::create_directories(m_dir.File("bin"));
        std::string script = m_dir.File("bin/" + name);
        // The shell repeats the printf format for each argument: called with "a b" and "c", the
        // script writes 2, a b and c on three lines. Output goes to a .tmp file that is then
        // renamed, so a test that sees `out` exist can read it whole at once.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out
                              << ".tmp' && mv '" << out << ".tmp' '" << out << "'\n";
        chmod(script.c_str(), 0755);
        // The old PATH stays behind the new folder because the script still needs to find mv.
        setenv("PATH", (m_dir.File("bin") + ":" + m_path).c_str(), 1);
    }

    // Its root serves as XDG_CONFIG_HOME, so autostart/ appears directly below it.
    testsupport::TempDir m_dir;
    std::string m_path;
};

TEST_F(DesktopEnv, AutostartEntryAppearsAndIsRecognisedAsEnabled)
{
    // The space in the program path forces quoting in the Exec line, while --minimized stays bare.
    const std::vector<std::string> command = {"/opt/Kestrivon App/kestrivon", "--minimized"};
    const std::string file = m_dir.File("autostart/kestrivon.desktop");
    EXPECT_EQ(desktop::AutostartFilePath("kestrivon"), file);
    EXPECT_FALSE(desktop::IsAutostartEnabled("kestrivon", command));

    ASSERT_TRUE(desktop::SetAutostart(true, "kestrivon", command, "Kestrivon"));
    ASSERT_TRUE(fs::exists(file));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/Kestrivon App/kestrivon\" --minimized\n"), std::string::npos)
        << text;
    EXPECT_TRUE(desktop::IsAutostartEnabled("kestrivon", command));

    // Another command, even one differing only in case, is not this entry.
    EXPECT_FALSE(desktop::IsAutostartEnabled("kestrivon", {"/opt/kestrivon app/kestrivon", "--minimized"}));
    EXPECT_FALSE(desktop::IsAutostartEnabled("kestrivon", {"/opt/Kestrivon App/kestrivon"}));

    // Switched off by the desktop's own settings.
    std::ofstream(file, std::ios::app) << "Hidden=true\n";
    EXPECT_FALSE(desktop::IsAutostartEnabled("kestrivon", command));

    // Enabling again rewrites the entry rather than keeping the old file, which is how the
    // appended Hidden line disappears.
    ASSERT_TRUE(desktop::SetAutostart(true, "kestrivon", command, "Kestrivon"));
    EXPECT_TRUE(desktop::IsAutostartEnabled("kestrivon", command));
    ASSERT_TRUE(desktop::SetAutostart(false, "kestrivon", command, "Kestrivon"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(desktop::IsAutostartEnabled("kestrivon", command));
    // Switching off an entry that is already gone counts as success.
    EXPECT_TRUE(desktop::SetAutostart(false, "kestrivon", command, "Kestrivon"));
}

TEST_F(DesktopEnv, AutostartThatCannotBeWrittenReportsFailure)
{
    // A non-empty folder where the entry belongs makes the final rename fail.
    const std::string file = m_dir.File("autostart/kestrivon.desktop");
    fs::create_directories(file + "/blocker");
    EXPECT_FALSE(desktop::SetAutostart(true, "kestrivon", {"/bin/true"}, "Kestrivon"));
    EXPECT_FALSE(desktop::IsAutostartEnabled("kestrivon", {"/bin/true"}));
    // A failed rename must not leave the half-way file behind in the autostart folder.
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(DesktopEnv, UnsafeAppIdsAreRefused)
{
    for (const char* id : {"", "../evil", "a/b", ".hidden", "sp ace", "new\nline"}) {
        EXPECT_EQ(desktop::AutostartFilePath(id), "") << id;
        EXPECT_FALSE(desktop::SetAutostart(true, id, {"/bin/true"}, "x")) << id;
    }
    // Refusal comes before anything is created, so not even the autostart folder exists.
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST(DesktopExec, CommandLinesRoundTrip)
{
    const std::vector<std::vector<std::string>> cases = {
        {"/usr/bin/app"},
        {"/opt/My App/app", "--flag", "a b"},
        {"/bin/app", "say \"hi\"", "$HOME", "`id`", "back\\slash", "50%", "%f"},
        {"/bin/app", "", "semi;colon", "new\nline", "tab\there", "'single'"},
    };
    for (const auto& argv : cases) {
        std::string line = desktop::MakeExecLine(argv);
        // A raw line break would end the Exec key early, so the one in "new\nline" has to be
        // written as an escape.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(desktop::ParseExecLine(line), argv) << line;
    }
    // The escapes as the freedesktop desktop-entry format spells them.
    EXPECT_EQ(desktop::MakeExecLine({"/bin/a", "x y", "50%"}), "/bin/a \"x y\" 50%%");
    // The single backslash is escaped twice, once for the quoted argument and once for the string
    // value of the key, so one becomes two and then four in the file.
    EXPECT_EQ(desktop::MakeExecLine({"/bin/a", "b\\c"}), "/bin/a \"b\\\\\\\\c\"");
    // A line that cannot be parsed gives an empty list, not the arguments read so far.
    EXPECT_EQ(desktop::ParseExecLine("app \"unterminated"), std::vector<std::string>{});
    // Runs of spaces separate arguments but never produce empty ones; an empty argument needs
    // quotes.
    EXPECT_EQ(desktop::ParseExecLine("  app   arg  "), (std::vector<std::string>{"app", "arg"}));
}

TEST_F(DesktopEnv, OpenWithDesktopPassesTheTargetAsOneArgument)
{
    const std::string out = m_dir.File("xdg-open.out");
    FakeProgram("xdg-open", out);
    const std::string marker = m_dir.File("injected");
    // Were a shell to see this address, the semicolon or the $(...) would create the marker file.
    // The space would also split it into several arguments, making the count differ from 1.
    const std::string url = "https://example.org/a b;touch " + marker + "&$(touch " + marker + ")";
    ASSERT_TRUE(desktop::OpenWithDesktop(url));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(ReadFile(out), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(marker));

    // Without this the next wait would end at once on the output of the first call.
    fs::remove(out);
    ASSERT_TRUE(desktop::OpenWithDesktop("-rf"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return fs::exists(out); }));
    // The leading ./ keeps a target that starts with a dash from being read as an option.
    EXPECT_EQ(ReadFile(out), "1\n./-rf\n");
    EXPECT_FALSE(desktop::OpenWithDesktop(""));
}

TEST_F(DesktopEnv, StartProgramPassesArgvAndFolder)
{
    const std::string out = m_dir.File("prog.out");
    FakeProgram("fake-prog", out);
    // The bare name is looked up on PATH, where FakeProgram has just put its folder first.
    ASSERT_TRUE(desktop::StartProgram({"fake-prog", "two words", "it's \"quoted\""}, m_dir.Path()));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(ReadFile(out), "2\ntwo words\nit's \"quoted\"\n");

    const std::string folder = m_dir.File("work dir");
    fs::create_directories(folder);
    // The relative paths resolve against the working folder, so the result lands one level up in
    // the temporary folder only if the program was really started in "work dir". The rename again
    // keeps the wait from seeing a partial file.
    ASSERT_TRUE(desktop::StartProgram({"/bin/sh", "-c", "pwd > ../pwd.tmp && mv ../pwd.tmp ../pwd.out"}, folder));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return fs::exists(m_dir.File("pwd.out")); }));
    EXPECT_EQ(ReadFile(m_dir.File("pwd.out")), folder + "\n");

    EXPECT_FALSE(desktop::StartProgram({}));
    // A program that cannot be executed is reported through the return value, so the caller learns
    // of it directly.
    EXPECT_FALSE(desktop::StartProgram({"/nonexistent/program"}));
}

} // namespace
