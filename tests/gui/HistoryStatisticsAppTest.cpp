// The running program's statistics of a clip (Ctrl+Alt+Shift+F12 in the
// history): its counts and the focused clip's formats, in the language of
// the window, read as the user takes them: selected and copied from the box.

#include "gui/AppTestEnv.h"

#include "core/clips/ClipFormats.h"
#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <csignal>
#include <fstream>
#include <regex>

using namespace std::chrono_literals;

namespace {

using testsupport::WaitFor;

bool Keys(const std::vector<std::string>& keys)
{
    std::vector<std::string> argv = {"xdotool", "key"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    const auto r = testsupport::Run(argv, {}, 10s);
    return r.finished && r.exitCode == 0;
}

// A history of two clips: a plain text (one format), then a text with its
// HTML (two), the newest.
::testing::AssertionResult SeedHistory(const std::string& path)
{
    wxFileName::Mkdir(wxFileName(wxString::FromUTF8(path)).GetPath(), 0700, wxPATH_MKDIR_FULL);
    MyDataProvider provider;
    if (!provider.Open(wxString::FromUTF8(path), wxString()))
        return ::testing::AssertionFailure() << "cannot open " << path;
    DuplicateList none(0, &provider);
    MCContentData plain;
    plain.AddTextFormat("a plain text");
    MCContentData html;
    html.AddTextFormat("a text with its page");
    html.AddBytesFormat("<b>a text with its page</b>", GetFormatIdFromName(kFormatHtml));
    for (MCContentData* clip : {&plain, &html}) {
        clip->DetermineType();
        clip->MakeDescription();
        if (provider.AddNewLogEntry(*clip, &none, false) <= 0)
            return ::testing::AssertionFailure() << "cannot store a clip";
    }
    return ::testing::AssertionSuccess();
}

// The focused clip's statistics (Ctrl+Alt+Shift+F12 in the list), copied
// from the box as a user copies its text (Shift+Tab from OK to the text,
// Ctrl+A, Ctrl+C); the box's title beside it. Empty when no box shows.
std::pair<std::string, std::string> CopiedStatistics(pid_t pid, const std::string& main, const std::string& title)
{
    if (!testsupport::PressKeysIn(main, {"ctrl+alt+shift+F12"}))
        return {};
    const std::string box = testsupport::WaitForWindow(pid, title);
    if (box.empty() || !testsupport::WaitForKeyboardFocus(title))
        return {};
    const std::string shown = testsupport::Run({"xdotool", "getwindowname", box}, {}, 5s).out;
    std::string copied;
    if (Keys({"shift+Tab", "ctrl+a", "ctrl+c"}))
        WaitFor([&] {
            const auto r = testsupport::Run({"xclip", "-o", "-selection", "clipboard"}, {}, 5s);
            copied = r.out;
            return r.finished && r.exitCode == 0 && copied.find('\n') != std::string::npos;
        }, 10s);
    Keys({"Escape"});
    WaitFor([&] { return testsupport::WindowTitled(pid, title).empty(); }, 10s);
    return {shown.substr(0, shown.find('\n')), copied};
}

// The box speaks the window's language, its counts and formats in their
// singular and plural: the newest clip (text and HTML) and the one before
// (text alone), in English and German.
TEST(HistoryStatisticsApp, TheStatisticsBoxSpeaksTheWindowsLanguage)
{
    struct Language
    {
        const char* code;
        const char* title;
        const char* counts;  // with one clip selected
        const char* twoFormats;
        const char* oneFormat;
        const char* line;  // a format's line, the text's
    };
    const Language languages[] = {
        {"en", "Message",
         "Number of clips in the database -  2\nFor current filter -  2\nIn the list -  2\nSelected -  1\n\n",
         "There are 2 formats in current clip, summary data size is [0-9]+",
         "There is 1 format in current clip, summary data size is 26",
         " size: 26, format: 13, name: CF_UNICODETEXT"},
        {"de", "Meldung",
         "Anzahl der Clips in der Datenbank – 2\nFür den aktuellen Filter – 2\nIn der Liste – 2\nAusgewählt – 1\n\n",
         "Der aktuelle Clip hat 2 Formate, Datengröße insgesamt [0-9]+ Byte",
         "Der aktuelle Clip hat 1 Format, Datengröße insgesamt 26 Byte",
         " Größe: 26 Byte, Format: 13, Name: CF_UNICODETEXT"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.code);
        testsupport::AppTestEnv env;
        const std::string db = env.DataFolder() + "/history/clips.db";
        ASSERT_TRUE(SeedHistory(db));
        // Ctrl+Shift+K shows the main window; no preview over the list; the
        // text copied from the box is not a clip of the history.
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                        << "ShowTooltipInMainWindow=0\nMonitorClipBoard=0\n"
                                        << "[Options/Localization]\nLanguageStr=" << language.code
                                        << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n";
        testsupport::Child app(env.Command());
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        ASSERT_TRUE(Keys({"ctrl+shift+k"}));
        const std::string main = testsupport::WaitForWindow(app.Pid(), "Kestrivon: ");
        ASSERT_FALSE(main.empty()) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Kestrivon: "));

        struct Row
        {
            const char* key;  // to the row, in the list
            std::string formats;
        };
        const Row rows[] = {
            {"End", std::string(language.twoFormats) + "\n .*CF_UNICODETEXT\n .*HTML Format"},
            {"Up", std::string(language.oneFormat) + "\n" + language.line},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.key);
            ASSERT_TRUE(testsupport::PressKeysIn(main, {row.key}));
            const auto [title, text] = CopiedStatistics(app.Pid(), main, language.title);
            EXPECT_EQ(title, language.title);
            EXPECT_EQ(text.rfind(language.counts, 0), 0u) << text;
            const std::string formats = text.substr(std::min(text.size(), std::string(language.counts).size()));
            EXPECT_TRUE(std::regex_match(formats, std::regex(row.formats))) << formats << "\nwanted: " << row.formats;
        }
        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(10s).has_value());
    }
}

} // namespace
