// The real program when its start is interrupted or its surroundings fail:
// a quit request at any point of the start, a crash before the settings
// are read, a data folder that is read-only or full, the X server going
// away, and the privacy of a crash report it sends.

#include "core/program/ConfigFile.h"
#include "gui/AppTestEnv.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::AppTestEnv;
using testsupport::Child;
using testsupport::WaitFor;

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool CatchesSignal(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// SIGTERM at several points of a start, each found by what the program has
// done so far: the start always ends through the normal exit (code 0, no
// signal), the settings are sound afterwards, and the lock is free.
TEST(AppStartFaults, QuitSignalAtEachPointOfTheStart)
{
    struct Point
    {
        const char* name;
        std::function<bool(const AppTestEnv&, Child&)> reached;
    } points[] = {
        {"signals caught", [](const AppTestEnv&, Child& c) { return CatchesSignal(c.Pid(), SIGTERM); }},
        {"instance lock held",
         [](const AppTestEnv& e, Child& c) { return testsupport::LockHolder(e.LockFile()) == c.Pid(); }},
        {"settings backed up", [](const AppTestEnv& e, Child&) { return fs::exists(e.ConfigFile() + ".bak"); }},
        {"started", [](const AppTestEnv&, Child& c) { return c.WaitForStderr("started", 10ms); }},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        AppTestEnv env;
        Child app(env.Command());
        ASSERT_TRUE(WaitFor([&] { return p.reached(env, app); }, 15s)) << app.StderrSoFar();
        app.Signal(SIGTERM);
        auto result = app.Wait(15s);
        ASSERT_TRUE(result.has_value()) << "still running";
        EXPECT_EQ(result->signal, 0) << "killed by the signal";
        EXPECT_EQ(result->exitCode, 0) << result->err;
        EXPECT_TRUE(IsConfigFileHealthy(env.ConfigFile())) << ReadText(env.ConfigFile());
        EXPECT_EQ(testsupport::LockHolder(env.LockFile()), 0);
    }
}

// A settings file of 200 settings, cut short by something else before the
// program ever sealed it, next to its backup: the start restores the
// settings from the backup (no language question) and the backup keeps
// every one of them.
TEST(AppStartFaults, UnsealedFileCutShortIsRestoredFromItsBackup)
{
    std::string full = testsupport::kSettledConfig;
    full += "[Kept]\n";
    for (int i = 0; i < 196; ++i)
        full += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    std::string sealed = full + "[ConfigEnd]\nEnd=1\n";
    sealed.insert(sealed.find("ConfigOK=1\n"), "ConfigSealed=1\n");
    const std::string cut = full.substr(0, full.find("Key3="));
    for (const std::string& bak : {full, sealed}) {
        SCOPED_TRACE(bak == sealed ? "sealed backup" : "unsealed backup");
        AppTestEnv env;
        std::ofstream(env.ConfigFile(), std::ios::trunc) << cut;
        std::ofstream(env.ConfigFile() + ".bak") << bak;
        Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
        EXPECT_TRUE(testsupport::OnlyMainFrameVisible(app.Pid())) << "a dialog is open";
        // A warning, so that it reaches the user, not only the log.
        EXPECT_NE(app.StderrSoFar().find("Warning: The settings file was damaged and has been restored"),
                  std::string::npos)
            << app.StderrSoFar();
        app.Signal(SIGTERM);
        auto result = app.Wait(15s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->err;
        for (const std::string& file : {env.ConfigFile(), env.ConfigFile() + ".bak"}) {
            const std::string text = ReadText(file);
            EXPECT_NE(text.find("Key195=195"), std::string::npos) << file << ":\n" << text;
            EXPECT_NE(text.find("LanguageStr=en"), std::string::npos) << file;
        }
        EXPECT_TRUE(IsConfigFileHealthy(env.ConfigFile()));
        size_t keptAside = 0;
        for (const auto& e : fs::directory_iterator(env.DataFolder()))
            if (e.path().filename().string().find(".broken-") != std::string::npos)
                keptAside += ReadText(e.path().string()) == cut;
        EXPECT_EQ(keptAside, 1u);
    }
}

// The settings file cut to 40 lines and its backup cut to 5, neither
// sealed: the start keeps the file with its settings, puts the backup aside
// and says so; the backup is then the repaired file.
TEST(AppStartFaults, BackupCutShorterThanTheFileDoesNotReplaceIt)
{
    std::string sealed = testsupport::kSettledConfig;
    sealed.insert(sealed.find("ConfigOK=1\n"), "ConfigSealed=1\n");
    sealed += "[Kept]\n";
    for (int i = 0; i < 100; ++i)
        sealed += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    sealed += "[ConfigEnd]\nEnd=1\n";
    auto firstLines = [&](int n) {
        size_t at = 0;
        for (int i = 0; i < n; ++i)
            at = sealed.find('\n', at) + 1;
        return sealed.substr(0, at);
    };
    const std::string file = firstLines(40), bak = firstLines(5);
    AppTestEnv env;
    std::ofstream(env.ConfigFile(), std::ios::trunc) << file;
    std::ofstream(env.ConfigFile() + ".bak") << bak;
    Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
    EXPECT_NE(app.StderrSoFar().find("Warning: The settings file was damaged and has been repaired"),
              std::string::npos)
        << app.StderrSoFar();
    EXPECT_NE(app.StderrSoFar().find("Warning: The backup copy of the settings was damaged too"), std::string::npos)
        << app.StderrSoFar();
    app.Signal(SIGTERM);
    auto result = app.Wait(15s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->err;
    for (const std::string& path : {env.ConfigFile(), env.ConfigFile() + ".bak"}) {
        const std::string text = ReadText(path);
        // Lines 9 to 40 of the file: Key0 to Key31.
        for (int i = 0; i < 32; ++i)
            EXPECT_NE(text.find("Key" + std::to_string(i) + "=" + std::to_string(i) + "\n"), std::string::npos)
                << path << " lost Key" << i << ":\n"
                << text;
    }
    EXPECT_TRUE(IsConfigFileSealed(env.ConfigFile()));
    std::vector<std::string> asideFile, asideBak;
    for (const auto& e : fs::directory_iterator(env.DataFolder())) {
        const std::string name = e.path().filename().string();
        if (name.find(".bak.broken-") != std::string::npos)
            asideBak.push_back(ReadText(e.path().string()));
        else if (name.find(".broken-") != std::string::npos)
            asideFile.push_back(ReadText(e.path().string()));
    }
    EXPECT_EQ(asideFile, std::vector<std::string>{file});
    EXPECT_EQ(asideBak, std::vector<std::string>{bak});
}

// A crash early in the start, as soon as the crash handler is in place,
// still writes a report; the settings "file" is a pipe here, which the
// report's copy of the settings must not wait on either.
TEST(AppStartFaults, CrashBeforeTheSettingsAreReadWritesAReport)
{
    AppTestEnv env;
    fs::remove(env.ConfigFile());
    ASSERT_EQ(mkfifo(env.ConfigFile().c_str(), 0600), 0);
    Child app(env.Command());
    ASSERT_TRUE(WaitFor([&] { return CatchesSignal(app.Pid(), SIGSEGV); }, 15s)) << app.StderrSoFar();
    app.Signal(SIGSEGV);
    auto result = app.Wait(15s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->signal, SIGSEGV);
    std::vector<std::string> reports;
    for (const auto& e : fs::directory_iterator(env.DataFolder() + "/CrashReport"))
        reports.push_back(e.path().string());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(ReadText(reports[0]).find("signal: 11 (SIGSEGV)"), std::string::npos) << ReadText(reports[0]);
}

// A pipe, or a link to a device, in the place of the settings file or of
// its backup: the start never opens it and runs with the settings it can
// read (no first-run questions), tells the user in the main window, leaves
// it as it is, and ends at once at the end of the session. Each case is
// pictured in another look, so that the notice is seen light and dark, in
// English and German, at 100 % and 150 %.
TEST(AppStartFaults, SettingsFileThatIsNoFileIsLeftAlone)
{
    const auto pipe = [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; };
    const auto device = [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; };
    struct Case
    {
        const char* name;
        bool backup; // the backup is the odd one, else the settings file
        std::function<bool(const std::string&)> make;
        bool dark;
        const char* language;
        const char* scale;
        const char* notice; // how the notice begins, in the case's language
    } cases[] = {
        {"settings file a pipe", false, pipe, false, "en", "1", "The settings file"},
        {"backup a pipe", true, pipe, true, "de", "1.5", "Die Sicherungskopie der Einstellungen"},
        {"settings file a link to a device", false, device, true, "en", "1.5", "The settings file"},
        {"backup a link to a device", true, device, false, "de", "1", "Die Sicherungskopie der Einstellungen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTestEnv env;
        const std::string odd = env.ConfigFile() + (c.backup ? ".bak" : "");
        const std::string readable = env.ConfigFile() + (c.backup ? "" : ".bak");
        const std::string settings = std::string("[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n") +
                                     "Theme=" + (c.dark ? "2" : "1") + "\nInterfaceFontScale=" + c.scale +
                                     "\n[Options/Localization]\nLanguageStr=" + c.language + "\n[Stat]\nWizard=1\n";
        fs::remove(env.ConfigFile());
        ASSERT_TRUE(c.make(odd));
        std::ofstream(readable) << settings;
        struct stat before{};
        ASSERT_EQ(lstat(odd.c_str(), &before), 0);

        Child app(env.Command({"GTK_THEME=Adwaita"}));
        const bool started = app.WaitForStderr("started", 20s);
        std::string frame;
        if (started) {
            EXPECT_TRUE(testsupport::OnlyMainFrameVisible(app.Pid())) << "a first-run question is open";
            frame = testsupport::CallUpMainWindow(env, app.Pid(), {"GTK_THEME=Adwaita"});
            EXPECT_FALSE(frame.empty());
        }
        if (!frame.empty()) {
            testsupport::Run({"xdotool", "windowactivate", "--sync", frame}, {}, 10s);
            const std::string picture = std::string("settings-not-a-file-") + c.language + "-" +
                                        (std::string(c.scale) == "1" ? "100" : "150") + (c.dark ? "-dark" : "-light");
            EXPECT_TRUE(testsupport::Screenshot(frame, testsupport::ScreenshotFolder() / (picture + ".png"), c.dark)
                            .IsOk());
        }
        app.Signal(SIGTERM);
        auto result = app.Wait(15s);
        EXPECT_TRUE(started) << "no start in 20 s:\n" << app.StderrSoFar();
        EXPECT_TRUE(result.has_value()) << "still running 15 s after SIGTERM";
        if (!started || !result)
            continue;
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 0) << result->err;
        const std::string log = app.StderrSoFar();
        const size_t told = log.find(c.notice);
        ASSERT_NE(told, std::string::npos) << log;
        EXPECT_NE(log.find(odd, told), std::string::npos) << "the notice does not name the file:\n" << log;

        struct stat after{};
        ASSERT_EQ(lstat(odd.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "replaced";
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        EXPECT_NE(ReadText(readable).find("LanguageStr=" + std::string(c.language)), std::string::npos)
            << ReadText(readable);
        for (const auto& e : fs::directory_iterator(env.DataFolder()))
            EXPECT_EQ(e.path().filename().string().find(".broken-"), std::string::npos) << e.path();
    }
}

// A settings file laid out otherwise than the program writes it, as a hand
// edit leaves it (a group after the tabs, after the end mark, or named
// twice; comments above, between and below the groups, a blank line at the
// end), beside the backup of an earlier run, and the same file in the
// program's own order: two starts in a row take it as it is. What the user
// changed in the first run (Ctrl+F2, written at its end) is still there
// after the second start; neither start calls the file damaged, keeps a
// copy aside or fails an internal check; the file then names each group
// once and ends with the end mark.
TEST(AppStartFaults, SettingsInAnotherOrderSurviveTheNextStart)
{
    const std::string options = "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\nHideWindowAfter=1\n";
    const std::string language = "[Options/Localization]\nLanguageStr=en\n";
    const std::string filters = "[Options/Filters]\nProblemApps=gimp\n";
    const std::string tab = "[Tab/1]\ntype=1\n[Layout]\nWidth=450\n";
    const std::string stat = "[Stat]\nWizard=1\n";
    const std::string earlierRun = "[Options]\nConfigOK=1\nConfigSealed=1\nHideWindowAfter=1\n" + language + stat +
                                   "[ConfigEnd]\nEnd=1\n";
    struct Case
    {
        const char* name;
        std::string file;
        std::vector<std::string> comments; // the user's lines, each kept
    } cases[] = {
        {"in the program's order", options + "NumberOfDuplicateCheck=9\n" + language + filters + stat + tab, {}},
        {"a group after the tabs", options + "NumberOfDuplicateCheck=9\n" + language + stat + tab + filters, {}},
        {"a group after the end mark",
         options + "ConfigSealed=1\nNumberOfDuplicateCheck=9\n" + language + stat + tab + "[ConfigEnd]\nEnd=1\n" + filters,
         {}},
        {"a group named twice",
         options + "NumberOfDuplicateCheck=3\n" + language + stat + tab + "[Options]\nNumberOfDuplicateCheck=9\n" + filters,
         {}},
        {"a comment before the first group",
         "; my settings\n" + options + "NumberOfDuplicateCheck=9\n" + language + filters + stat + tab,
         {"; my settings"}},
        {"comments between groups",
         options + "NumberOfDuplicateCheck=9\n; the language\n" + language + "# filters\n" + filters + stat + tab,
         {"; the language", "# filters"}},
        {"a comment at the end", options + "NumberOfDuplicateCheck=9\n" + language + filters + stat + tab + "; the end\n",
         {"; the end"}},
        {"a comment after the end mark",
         options + "ConfigSealed=1\nNumberOfDuplicateCheck=9\n" + language + filters + stat + tab +
             "[ConfigEnd]\nEnd=1\n; after the mark\n",
         {"; after the mark"}},
        {"a blank line at the end", options + "NumberOfDuplicateCheck=9\n" + language + filters + stat + tab + "\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTestEnv env;
        std::ofstream(env.ConfigFile(), std::ios::trunc) << c.file;
        std::ofstream(env.ConfigFile() + ".bak") << earlierRun;
        std::string logs;
        for (const bool change : {true, false}) {
            SCOPED_TRACE(change ? "first start" : "second start");
            Child app(env.Command());
            ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
            if (change) {
                // "Hide after copying or pasting" off with its key, then Esc
                // hides the window: once it is gone, both keys are handled.
                const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
                ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
                ASSERT_TRUE(testsupport::PressKeysIn(frame, {"ctrl+F2", "Escape"}));
                ASSERT_TRUE(WaitFor([&] { return testsupport::VisibleWindows(app.Pid()).empty(); }, 10s));
            }
            app.Signal(SIGTERM);
            auto result = app.Wait(15s);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->exitCode, 0) << result->err;
            logs += app.StderrSoFar();
            // Written at the end of every run: the value it ran with.
            EXPECT_NE(ReadText(env.ConfigFile()).find("HideWindowAfter=0\n"), std::string::npos)
                << ReadText(env.ConfigFile());
        }
        for (const char* said : {"damaged", "Internal check failed"})
            EXPECT_EQ(logs.find(said), std::string::npos) << logs;
        for (const auto& e : fs::directory_iterator(env.DataFolder()))
            EXPECT_EQ(e.path().filename().string().find(".broken-"), std::string::npos) << e.path();
        const std::string text = ReadText(env.ConfigFile());
        for (const char* kept : {"ProblemApps=gimp\n", "NumberOfDuplicateCheck=9\n", "type=1\n"})
            EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost:\n" << text;
        for (const std::string& comment : c.comments)
            EXPECT_NE(("\n" + text).find("\n" + comment + "\n"), std::string::npos) << comment << " lost:\n" << text;
        for (const char* group : {"[Options]\n", "[Options/Filters]\n", "[ConfigEnd]\n"})
            EXPECT_EQ(text.find(group), text.rfind(group)) << group << " twice:\n" << text;
        EXPECT_TRUE(text.size() >= 18 && text.compare(text.size() - 18, 18, "[ConfigEnd]\nEnd=1\n") == 0) << text;
        EXPECT_TRUE(IsConfigFileSealed(env.ConfigFile())) << text;
    }
}

// The settings file as a user's editor leaves it: a line in Latin-1 beside
// UTF-8 values, a NUL byte in a value (no backup yet), settings in the end
// group. The program keeps every valid line's bytes through a change and
// its save; what it cannot keep it keeps in a copy of the file beside it
// and tells in the main window, in the user's language. The notices are
// pictured light and dark, in English and German, at 100 % and 150 %.
TEST(AppStartFaults, SettingsFileBytesAreKeptOrTheFileIsKeptAside)
{
    const std::string gruesse = "Folder=/data/Gr\xc3\xbc\xc3\x9f" "e\n"; // UTF-8
    struct Case
    {
        const char* name;
        std::string body;  // between [Options] and the language's group
        std::string after; // below the other groups
        const char* kept;  // how the copy kept aside is named; none: nothing kept
        const char* told;  // how the notice begins; none: nothing told
        bool dark;
        const char* language;
        const char* scale;
    } cases[] = {
        {"a Latin-1 comment beside UTF-8 values", "; caf\xe9\n" + gruesse, "", nullptr, nullptr, false, "en", "1"},
        {"a Latin-1 value beside UTF-8 values", "Old=caf\xe9\n; \x93quoted\x94\n" + gruesse, "", nullptr, nullptr, true,
         "de", "1.5"},
        {"long lines beside UTF-8 values",
         "Long=  \"caf\xe9 " + std::string(200000, 'x') + " \"\n; " + std::string(100000, 'y') + "\n" + gruesse, "",
         nullptr, nullptr, false, "de", "1"},
        {"a NUL in a value", std::string("Path=/a\0b\n", 10) + gruesse, "", ".broken-",
         "The settings file was damaged and has been repaired", false, "en", "1"},
        {"a NUL in a value", std::string("Path=/a\0b\n", 10) + gruesse, "", ".broken-",
         "Die Einstellungsdatei war besch\xc3\xa4" "digt und wurde repariert", true, "de", "1.5"},
        {"settings in the end group", gruesse, "[ConfigEnd]\nMine=x\n", ".kept-",
         "The settings file held settings in its last group [ConfigEnd]", true, "en", "1.5"},
        {"settings in the end group", gruesse, "[ConfigEnd]\nEnd=1\nMine=x\n", ".kept-",
         "Die Einstellungsdatei enthielt Einstellungen in ihrer letzten Gruppe [ConfigEnd]", false, "de", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.language);
        AppTestEnv env;
        const std::string file = "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\nHideWindowAfter=1\n" +
                                 c.body + "Theme=" + (c.dark ? "2" : "1") + "\nInterfaceFontScale=" + c.scale +
                                 "\n[Options/Localization]\nLanguageStr=" + c.language + "\n[Stat]\nWizard=1\n" + c.after;
        std::ofstream(env.ConfigFile(), std::ios::binary | std::ios::trunc) << file;

        Child app(env.Command({"GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
        EXPECT_TRUE(testsupport::OnlyMainFrameVisible(app.Pid())) << "a dialog is open";
        // "Hide after copying or pasting" off with its key, then Esc hides
        // the window: a change the end of the run saves.
        const std::string frame = testsupport::CallUpMainWindow(env, app.Pid(), {"GTK_THEME=Adwaita"});
        ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
        if (c.told) {
            testsupport::Run({"xdotool", "windowactivate", "--sync", frame}, {}, 10s);
            const std::string picture = std::string("settings-kept-aside-") + (c.kept[1] == 'b' ? "damaged-" : "end-group-") +
                                        c.language + "-" + (std::string(c.scale) == "1" ? "100" : "150") +
                                        (c.dark ? "-dark" : "-light");
            EXPECT_TRUE(testsupport::Screenshot(frame, testsupport::ScreenshotFolder() / (picture + ".png"), c.dark)
                            .IsOk());
        }
        ASSERT_TRUE(testsupport::PressKeysIn(frame, {"ctrl+F2", "Escape"}));
        ASSERT_TRUE(WaitFor([&] { return testsupport::VisibleWindows(app.Pid()).empty(); }, 10s));
        app.Signal(SIGTERM);
        auto result = app.Wait(15s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->err;
        const std::string log = app.StderrSoFar();

        const std::string text = ReadText(env.ConfigFile());
        EXPECT_NE(text.find("HideWindowAfter=0\n"), std::string::npos) << "the change was not saved:\n" << text;
        // UTF-8 as it was, not read as Latin-1 and written again.
        EXPECT_NE(text.find(gruesse), std::string::npos) << text;
        EXPECT_NE(text.find("LanguageStr=" + std::string(c.language) + "\n"), std::string::npos) << text;
        EXPECT_TRUE(IsConfigFileSealed(env.ConfigFile())) << text;
        EXPECT_EQ(ReadText(env.ConfigFile() + ".bak").find(gruesse) != std::string::npos, true);
        std::vector<std::string> aside;
        for (const auto& e : fs::directory_iterator(env.DataFolder())) {
            const std::string name = e.path().filename().string();
            if (name.find(".broken-") != std::string::npos || name.find(".kept-") != std::string::npos)
                aside.push_back(name);
        }
        if (c.kept) {
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_NE(aside[0].find(c.kept), std::string::npos) << aside[0];
            EXPECT_EQ(ReadText(env.DataFolder() + "/" + aside[0]), file);
            // Told in the window (a warning reaches the notice bar), naming the copy.
            const size_t told = log.find(c.told);
            EXPECT_NE(told, std::string::npos) << log;
            EXPECT_NE(log.find(aside[0], told), std::string::npos) << log;
        } else {
            EXPECT_TRUE(aside.empty()) << aside[0];
            for (const char* said : {"damaged", "besch\xc3\xa4" "digt", "[ConfigEnd]"})
                EXPECT_EQ(log.find(said), std::string::npos) << log;
            // Every line of the file as it was, the Latin-1 ones too.
            std::istringstream lines(c.body + c.after);
            for (std::string line; std::getline(lines, line);)
                EXPECT_NE(text.find(line + "\n"), std::string::npos) << "lost: " << line << "\nin:\n" << text;
        }
        if (std::string(c.name) == "settings in the end group") {
            EXPECT_EQ(text.find("Mine=x"), std::string::npos) << text;
        }
    }
}

// How often each line stands in `text` (split at '\n'; a '\r' before it, and
// a byte order mark at the start, are line ends and marks, not bytes the
// user wrote).
std::map<std::string, int> LineCounts(std::string text)
{
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::map<std::string, int> counts;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++counts[line];
        at = end + 1;
    }
    return counts;
}

// A settings file as a user's editor leaves it, in each way the settings
// tables know (a Latin-1 line, a NUL byte, long lines, DOS line ends, a byte
// order mark, groups in any order, keys added to the end group of a file
// the program wrote, a comment after its end mark, a line starting with an
// input method's space): the real program starts with it without a
// question, one option is changed in Options, and the program quits. Every
// line the user wrote is still in the file, byte for byte, but for the ones
// the program cannot keep (a NUL cut away, a key given twice, a key in the
// end group), and the change is there. What the program could not keep is
// in a copy of the file as it was.
TEST(AppStartFaults, EveryLineOfAHandEditedFileSurvivesAChangeInOptions)
{
    const std::string options = "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n";
    const auto localization = [](const char* language) {
        return std::string("[Options/Localization]\nLanguageStr=") + language + "\n";
    };
    const std::string stat = "[Stat]\nWizard=1\n";
    // As this program writes it, sealed, and an older run's backup.
    const std::string written = "[Options]\nConfigOK=1\nConfigSealed=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                "NumberOfDuplicateCheck=9\n" + localization("en") + stat + "[ConfigEnd]\nEnd=1\n";
    std::string older = written;
    older.replace(older.find("=9\n"), 3, "=7\n");
    const auto dos = [](const std::string& text) {
        std::string out;
        for (const char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    std::string longLines = options + "Long=  \"caf\xe9 " + std::string(2 << 20, 'x') + " \"\n";
    for (int i = 0; i < 20; ++i)
        longLines += (i % 2 ? "; " : "Line" + std::to_string(i) + "=") + std::string(65000, char('a' + i)) + "\n";
    longLines += localization("en") + stat;
    struct Case
    {
        const char* name;
        std::string file;
        std::optional<std::string> bak;
        std::vector<std::string> gone;  // lines the program cannot keep
        std::vector<std::string> added; // what it writes in their place
        const char* aside;              // how the copy of the file as it was is named
        const char* language;
    } cases[] = {
        {"a line starting with U+3000 above the language",
         options + "[Options/Localization]\n\xe3\x80\x80[Junk]\nLanguageStr=de\n" + stat, std::nullopt, {}, {},
         nullptr, "de"},
        {"Latin-1 bytes beside UTF-8",
         "; caf\xe9\n" + options + "Old=Gr\xfc\xdf" "e\nFolder=/data/Gr\xc3\xbc\xc3\x9f" "e\n" + localization("en") +
             stat + "[Gr\xfc\xdf" "e]\nA=\xe4\n",
         std::nullopt, {}, {}, nullptr, "en"},
        {"a NUL in a value", options + std::string("Path=/a\0b\n", 10) + localization("en") + stat, std::nullopt,
         {std::string("Path=/a\0b", 9)}, {"Path=/a"}, ".broken-", "en"},
        {"long lines", longLines, std::nullopt, {}, {}, nullptr, "en"},
        {"DOS line ends", dos(options + "; mine\n" + localization("en") + stat), std::nullopt, {}, {}, nullptr, "en"},
        {"a byte order mark", "\xEF\xBB\xBF" + options + localization("en") + stat, std::nullopt, {}, {}, nullptr,
         "en"},
        {"groups in any order, one named twice",
         stat + "[Tab/1]\ntype=1\n" + localization("en") + options + "NumberOfDuplicateCheck=3\n[Layout]\nW=1\n"
             "[Options]\nNumberOfDuplicateCheck=9\n[Options/Filters]\nProblemApps=gimp*\n",
         std::nullopt, {"[Options]", "NumberOfDuplicateCheck=3"}, {}, nullptr, "en"},
        {"a key added to the end group of a file this program wrote", written + "Mine=x\n", older, {"Mine=x"}, {},
         ".kept-", "en"},
        {"a comment after the end mark of a file this program wrote", written + "; the end\n", older, {}, {}, nullptr,
         "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTestEnv env;
        std::ofstream(env.ConfigFile(), std::ios::binary | std::ios::trunc) << c.file;
        if (c.bak)
            std::ofstream(env.ConfigFile() + ".bak", std::ios::binary) << *c.bak;

        Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
        EXPECT_TRUE(testsupport::OnlyMainFrameVisible(app.Pid())) << "a question is open";
        const std::string frame = testsupport::CallUpMainWindow(env, app.Pid());
        ASSERT_FALSE(frame.empty()) << app.StderrSoFar();
        // Options (F4): from the page list, Shift+Tab reaches the last switch
        // of the first page, "Play sound", which Space turns on; Return is OK.
        const std::string title = std::string(c.language) == "de" ? "Einstellungen" : "Options";
        ASSERT_TRUE(testsupport::PressKeysIn(frame, {"F4"}));
        const std::string dialog = testsupport::WaitForWindow(app.Pid(), title);
        ASSERT_FALSE(dialog.empty()) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::PressKeysIn(dialog, {"shift+Tab", "space", "Return"}));
        ASSERT_TRUE(WaitFor([&] { return testsupport::WindowTitled(app.Pid(), title).empty(); }, 10s));
        app.Signal(SIGTERM);
        auto result = app.Wait(15s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->err;

        const std::string text = ReadText(env.ConfigFile());
        const std::map<std::string, int> after = LineCounts(text);
        std::map<std::string, int> kept = LineCounts(c.file);
        for (const std::string& line : c.gone)
            --kept[line];
        for (const std::string& line : c.added)
            ++kept[line];
        ++kept["PlaySound=1"];
        for (const auto& [line, count] : kept) {
            const auto found = after.find(line);
            EXPECT_GE(found == after.end() ? 0 : found->second, count)
                << "lost a line of " << line.size() << " bytes: " << line.substr(0, 60) << "\nin:\n"
                << text.substr(0, 4000);
        }
        for (const std::string& line : c.gone)
            EXPECT_EQ(after.count(line) ? after.at(line) : 0, std::max(0, LineCounts(c.file)[line] - 1))
                << line << " is still there";
        EXPECT_TRUE(IsConfigFileSealed(env.ConfigFile())) << text.substr(0, 4000);
        std::vector<std::string> aside;
        for (const auto& e : fs::directory_iterator(env.DataFolder())) {
            const std::string name = e.path().filename().string();
            if (name.find(".broken-") != std::string::npos || name.find(".kept-") != std::string::npos)
                aside.push_back(name);
        }
        if (c.aside) {
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_NE(aside[0].find(c.aside), std::string::npos) << aside[0];
            EXPECT_TRUE(ReadText(env.DataFolder() + "/" + aside[0]) == c.file) << aside[0] << " is not the file as it was";
        } else {
            EXPECT_TRUE(aside.empty()) << aside[0];
        }
    }
}

// The data folder is read-only, or its disk is full, at start: the program
// runs, says once what could not be saved (in the log and in a notice, not
// a dialog), and leaves the stored settings as they were. At its end it
// tries no save of snippets nobody changed (it logged "Can't save
// database: ...snippets.sdb" up to three times). Needs root for the
// mounts, which live in a mount namespace of the program's own.
TEST(AppStartFaults, ReadOnlyOrFullDataFolderAtStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    const std::string settings = std::string(testsupport::kSettledConfig) + "[Options]\nMarker=5\n";
    struct Case
    {
        const char* name;
        std::string prepare; // shell commands on $D, the data folder
    } cases[] = {
        {"read-only", "mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\""},
        {"full", "cp -a \"$D\" \"$D.src\" && mount -t tmpfs -o size=256k,mode=0700 tmpfs \"$D\" && "
                 "cp -a \"$D.src/.\" \"$D/\" && (dd if=/dev/zero of=\"$D/filler\" bs=4k 2>/dev/null; true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTestEnv env;
        std::ofstream(env.ConfigFile()) << settings;
        // As a folder the program made itself.
        chmod(env.DataFolder().c_str(), 0700);
        std::vector<std::string> command = env.Command();
        std::string exec;
        for (const std::string& arg : command)
            exec += " '" + arg + "'";
        Child app({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                   "D='" + env.DataFolder() + "'; " + c.prepare + " && exec" + exec});
        ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
        const std::string log = app.StderrSoFar();
        const size_t said = log.find("could not be saved");
        EXPECT_NE(said, std::string::npos) << log;
        EXPECT_EQ(log.find("could not be saved", said + 1), std::string::npos) << "said more than once:\n" << log;
        EXPECT_TRUE(testsupport::OnlyMainFrameVisible(app.Pid())) << "a dialog is open";
        // As the program sees its folder.
        const std::string inside = "/proc/" + std::to_string(app.Pid()) + "/root" + env.ConfigFile();
        EXPECT_EQ(ReadText(inside), settings);

        app.Signal(SIGTERM);
        auto result = app.Wait(15s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 0) << result->err;
        EXPECT_EQ(result->err.find("Can't save database"), std::string::npos) << result->err;
        if (std::string(c.name) == "read-only") {
            EXPECT_EQ(ReadText(env.ConfigFile()), settings);
        }
    }
}

// The X server goes away under the running program: it ends, but saves its
// window and options first.
TEST(AppStartFaults, LosingTheDisplaySavesTheOptions)
{
    // A server of the test's own, so the session's stays.
    std::unique_ptr<Child> xvfb;
    std::string display;
    std::string socket, lock;
    for (int n = 100 + getpid() % 400, tries = 0; tries < 40 && display.empty(); ++n, ++tries) {
        socket = "/tmp/.X11-unix/X" + std::to_string(n);
        lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // A socket left by a server killed earlier would pass for ours
        // before ours listens.
        if (fs::exists(socket) || fs::exists(lock))
            continue;
        xvfb = std::make_unique<Child>(std::vector<std::string>{"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp",
                                                                 "-screen", "0", "800x600x24"});
        if (WaitFor([&] { return fs::exists(socket) || xvfb->Wait(1ms).has_value(); }, 10s) && fs::exists(socket) &&
            !xvfb->Wait(1ms).has_value())
            display = ":" + std::to_string(n);
    }
    ASSERT_FALSE(display.empty()) << "no display of our own";

    AppTestEnv env;
    Child app(env.Command({"DISPLAY=" + display}));
    ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
    ASSERT_EQ(ReadText(env.ConfigFile()).find("CurrentTabNumber"), std::string::npos);
    xvfb->Signal(SIGKILL);
    ASSERT_TRUE(xvfb->Wait(10s).has_value());
    std::error_code ignored;
    fs::remove(socket, ignored);
    fs::remove(lock, ignored);
    auto result = app.Wait(20s);
    ASSERT_TRUE(result.has_value()) << "still running without its display";
    EXPECT_EQ(result->signal, 0);
    const std::string saved = ReadText(env.ConfigFile());
    EXPECT_NE(saved.find("CurrentTabNumber"), std::string::npos) << saved;
    EXPECT_TRUE(IsConfigFileHealthy(env.ConfigFile())) << saved;
}

// A crash report sent at the next start: the archive is private even under
// umask 000, and no working copy of the report or the settings is left in
// the temporary folder.
TEST(AppStartFaults, CrashReportArchiveIsPrivateAndLeavesNothingBehind)
{
    AppTestEnv env;
    testsupport::TempDir tmp;
    const std::string reports = env.DataFolder() + "/CrashReport";
    fs::create_directories(reports);
    std::ofstream(reports + "/crash-00000000000000000001-1.txt") << "Kestrivon crash report\nsignal: 11\n";

    std::string exec;
    for (const std::string& arg : env.Command({"TMPDIR=" + tmp.Path()}))
        exec += " '" + arg + "'";
    Child app({"sh", "-c", "umask 000; exec" + exec});
    // The preview: accepted.
    const std::string preview = testsupport::WaitForWindow(app.Pid(), "");
    ASSERT_FALSE(preview.empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::PressKeysIn(preview, {"Return"}));
    // "Please, send us ..." and then "Restart program?" (answered no).
    std::string zip;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& e : fs::directory_iterator(reports))
            if (e.path().extension() == ".zip")
                zip = e.path().string();
        return !zip.empty();
    }, 15s));
    for (const char* key : {"Return", "Escape"}) {
        std::string box;
        ASSERT_TRUE(WaitFor([&] {
            std::istringstream ids(testsupport::VisibleWindows(app.Pid()));
            return bool(std::getline(ids, box)) && box != preview;
        }, 15s)) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::PressKeysIn(box, {key}));
        WaitFor([&] { return testsupport::VisibleWindows(app.Pid()).find(box) == std::string::npos; }, 10s);
    }
    ASSERT_TRUE(app.WaitForStderr("started", 20s)) << app.StderrSoFar();
    struct stat st{};
    ASSERT_EQ(stat(zip.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(15s).has_value());
    std::string left;
    for (const auto& e : fs::recursive_directory_iterator(tmp.Path()))
        left += e.path().string() + "\n";
    EXPECT_EQ(left, "");
}

} // namespace
