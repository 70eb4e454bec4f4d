// Save clip on the running program: Shift+Ctrl+S on a row of the history
// opens the file chooser with a name proposed for the clip; the user types
// a name of their own over what the chooser selects and presses Enter, and
// the file is written under that name with the clip's extension.

#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"
#include "gui/OwnScreenRun.h"

#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "support/PngData.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;

// Saves every clip of a seeded history through the running program's file chooser and compares the
// file on disk with the clip. SeedHistory turns kRows into a history database, the test writes
// settings naming that database and an empty folder, and only then starts the program. The index
// of a row in kRows is also the number of Down presses that select it, and its text and extension
// are what the written file is held against. The folder is emptied after each row, so each round
// can demand exactly one file.
enum class Kind { Text, Html, Rtf, Picture };

struct Row
{
    const char* what;
    Kind kind;
    const char* text;      // the clip's text (a picture has none)
    const char* extension; // of the file written
};

// The rows of the history, oldest first: the list shows them in this order.
const Row kRows[] = {
    {"a text", Kind::Text, "Notiz 12 für Müller", ".txt"},
    {"a text whose title has dots", Kind::Text, "v1.2.3 release notes", ".txt"},
    {"an HTML clip", Kind::Html, "Brief an Frau Weiß", ".txt"},
    {"an RTF clip", Kind::Rtf, "Angebot 2026 für Herrn Groß", ".txt"},
    {"a picture", Kind::Picture, "", ".png"},
};

::testing::AssertionResult SeedHistory(const std::string& path)
{
    std::vector<MCContentData> clips;
    for (const Row& row : kRows) {
        // The reference is good for this round only: the next emplace_back may move the vector's
        // elements.
        MCContentData& clip = clips.emplace_back();
        const wxString text = wxString::FromUTF8(row.text);
        switch (row.kind) {
        case Kind::Text: clip.AddTextFormat(text); break;
        case Kind::Html:
            clip.AddTextFormat(text);
            // The clip carries markup beside its text, yet kRows expects a .txt starting with the
            // text; a file made from the markup would start with "<p>" and fail.
            clip.AddBytesFormat("<p><b>" + text + "</b></p>", GetFormatIdFromName(kFormatHtml));
            break;
        case Kind::Rtf:
            clip.AddTextFormat(text);
            clip.AddBytesFormat("{\\rtf1\\ansi{\\b Angebot} 2026}", GetFormatIdFromName(kFormatRtf));
            break;
        case Kind::Picture: {
            // 48 bytes of pixel data, four for each of the 4 x 3 pixels.
            const std::vector<std::uint8_t> png = testsupport::EncodePng(4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 200));
            clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
            break;
        }
        }
    }
    MyDataProvider provider;
    return historytest::SeedClips(provider, wxString::FromUTF8(path), std::move(clips));
}

// A file that cannot be opened gives an empty string, so a comparison fails instead of throwing.
std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Bare names in no fixed order. The folder must exist, as directory_iterator throws otherwise.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

struct Look
{
    const char* name;
    const char* language;
    const char* scale;
    // Left at 0 by a look that names no screen size, as en-100 does.
    int screenWidth = 0, screenHeight = 0;
};

// Found by GoogleTest through the namespace of Look; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const Look& look, std::ostream* out)
{
    *out << look.name;
}

class SaveClipApp : public ::testing::TestWithParam<Look>
{
};

// Each row saved under a name typed over the chooser's selection: the file
// is that name with the clip's extension, holding the clip, and nothing
// else is written.
TEST_P(SaveClipApp, ATypedNameReplacesTheWholeProposedName)
{
    const Look& look = GetParam();
    if (testsupport::WantsOwnScreen(look.screenWidth, look.screenHeight)) {
        testsupport::RunThisTestOnOwnScreen(look.screenWidth, look.screenHeight);
        return;
    }
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    ASSERT_TRUE(SeedHistory(db));
    testsupport::TempDir dir;
    const fs::path folder = dir.File("saved");
    fs::create_directories(folder);
    // Ctrl+Shift+K shows the history; the chooser opens in the folder of
    // the last save.
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=6,6,75;\nShowIconInSystray=0\n"
                                       "MonitorClipBoard=0\nInterfaceFontScale=" << look.scale
                                    << "\n[Options/Export]\nFolder=" << folder.string()
                                    << "\n[Options/Localization]\nLanguageStr=" << look.language
                                    << "\n[Stat]\nWizard=1\n[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    // The settings stream above is a temporary, closed at the end of its statement, so the file is
    // complete before the program starts.
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
    const std::string title = std::string(look.language) == "de" ? "Clip speichern" : "Save clip";

    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.what);
        const auto hotkey = testsupport::Run({"xdotool", "key", "ctrl+shift+k"}, {}, 10s);
        ASSERT_TRUE(hotkey.finished && hotkey.exitCode == 0) << hotkey.err;
        const std::string main = testsupport::WaitForWindow(app.Pid(), "Kestrivon: ");
        ASSERT_FALSE(main.empty()) << app.StderrSoFar();
        // Home makes the selection independent of the row before: for i = 2 the keys are Home,
        // Down, Down, Ctrl+Shift+S.
        std::vector<std::string> select = {"Home"};
        for (size_t down = 0; down < i; ++down)
            select.push_back("Down");
        select.push_back("ctrl+shift+s");
        ASSERT_TRUE(testsupport::PressKeysIn(main, select));
        const std::string chooser = testsupport::WaitForWindow(app.Pid(), title);
        ASSERT_FALSE(chooser.empty()) << app.StderrSoFar();
        // xdotool types into whatever window has the focus, so typing before the chooser has it
        // would send the name elsewhere.
        ASSERT_TRUE(testsupport::WaitForKeyboardFocus(title));
        if (i == 0)
            testsupport::SettledPicture(chooser,
                                        testsupport::ScreenshotFolder() / (std::string("save-clip-") + look.name + ".png"));
        // Nothing is cleared first and no extension is typed: any part of the proposed name left
        // unselected, such as the rest after a dot in "v1.2.3 release notes", would end up in the
        // file name.
        const auto typed = testsupport::Run({"xdotool", "type", "--delay", "20", "Brief"}, {}, 10s);
        ASSERT_TRUE(typed.finished && typed.exitCode == 0) << typed.err;
        ASSERT_TRUE(testsupport::PressKeysIn(chooser, {"Return"}));

        const fs::path wanted = folder / (std::string("Brief") + row.extension);
        // Two waits tell two failures apart: no file at all, or a file under another name, which
        // the second message lists.
        EXPECT_TRUE(WaitFor([&] { return !FilesIn(folder).empty(); }, 10s)) << "nothing written";
        EXPECT_TRUE(WaitFor([&] { return fs::exists(wanted); }, 5s))
            << "written: " << ::testing::PrintToString(FilesIn(folder));
        // A picture is known by the first four bytes of a PNG; for text, rfind from position 0
        // matches only at the start, so the file has to begin with the clip's text.
        if (row.kind == Kind::Picture)
            EXPECT_EQ(Contents(wanted).substr(0, 4), "\x89PNG");
        else
            EXPECT_EQ(Contents(wanted).rfind(row.text, 0), 0u) << Contents(wanted);
        EXPECT_EQ(FilesIn(folder).size(), 1u) << ::testing::PrintToString(FilesIn(folder));
        // The next round finds its chooser by the same title, so this one has to be gone first.
        ASSERT_TRUE(WaitFor([&] { return testsupport::WindowTitled(app.Pid(), title).empty(); }, 10s));
        // Every row is saved as "Brief"; a file left here would meet the next row's checks before
        // anything was written.
        for (const std::string& name : FilesIn(folder))
            fs::remove(folder / name);
    }
    app.Signal(SIGTERM);
    EXPECT_TRUE(app.Wait(15s).has_value());
}

INSTANTIATE_TEST_SUITE_P(Looks, SaveClipApp,
                         ::testing::Values(Look{"en-100", "en", "1"}, Look{"de-150-1366x768", "de", "1.5", 1366, 768}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             // GoogleTest names allow no hyphens: de-150-1366x768 becomes
                             // de_150_1366x768, while the screenshot keeps the hyphens.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
