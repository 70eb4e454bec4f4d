// The running program's message boxes at the largest interface scale: the
// quit question that Alt+X brings up shows its whole text and whole button
// labels, in German and in English, light and dark, and Escape answers it
// with Cancel.

#include "gui/AppTestEnv.h"
#include "kit/UiThemeSetup.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;
using testsupport::WaitForWindow;

// A visible window of `pid` other than `other`, by the deadline.
std::string WaitForOtherWindow(pid_t pid, const std::string& other)
{
    std::string found;
    WaitFor([&] {
        std::istringstream ids(testsupport::VisibleWindows(pid));
        for (std::string id; std::getline(ids, id);)
            if (id != other) {
                found = id;
                return true;
            }
        return false;
    }, 15s);
    return found;
}

// Widths of the runs of text in the picture: pixels far from the
// background in brightness and nearly grey, grouped into bands of rows and,
// within a band, into runs that no gap wider than `gap` splits. One entry
// per band, top to bottom; each holds the band's run widths.
std::vector<std::vector<int>> TextRuns(const wxImage& image, int gap)
{
    const double background = testsupport::Luminance(image, 3, image.GetHeight() - 4);
    auto ink = [&](int x, int y) {
        const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
        return std::abs(testsupport::Luminance(image, x, y) - background) > 90 &&
               std::max({r, g, b}) - std::min({r, g, b}) < 60;
    };
    std::vector<std::vector<int>> bands;
    int y = 0;
    while (y < image.GetHeight()) {
        auto rowHasInk = [&](int row) {
            for (int x = 0; x < image.GetWidth(); ++x)
                if (ink(x, row))
                    return true;
            return false;
        };
        if (!rowHasInk(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < image.GetHeight() && rowHasInk(y))
            ++y;
        std::vector<bool> column(image.GetWidth(), false);
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int row = top; row < y && !column[x]; ++row)
                column[x] = ink(x, row);
        std::vector<int> runs;
        int start = -1, last = -1;
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (!column[x])
                continue;
            if (start < 0 || x - last > gap) {
                if (start >= 0)
                    runs.push_back(last - start + 1);
                start = x;
            }
            last = x;
        }
        if (start >= 0)
            runs.push_back(last - start + 1);
        bands.push_back(runs);
    }
    return bands;
}

// The share of `icon`'s opaque pixels that differ from `picture` where the
// icon fits best in the picture's top left corner (where a message box
// shows its icon); 1 when it fits nowhere.
double IconMismatch(const wxImage& picture, const wxImage& icon)
{
    if (!icon.IsOk() || !icon.HasAlpha())
        return 1;
    std::vector<std::pair<int, int>> opaque;
    for (int y = 0; y < icon.GetHeight(); ++y)
        for (int x = 0; x < icon.GetWidth(); ++x)
            if (icon.GetAlpha(x, y) > 240)
                opaque.emplace_back(x, y);
    if (opaque.empty())
        return 1;
    size_t best = opaque.size();
    const int reachX = std::min(picture.GetWidth() - icon.GetWidth(), 160);
    const int reachY = std::min(picture.GetHeight() - icon.GetHeight(), 160);
    for (int oy = 0; oy <= reachY; ++oy)
        for (int ox = 0; ox <= reachX; ++ox) {
            size_t differ = 0;
            for (const auto& [x, y] : opaque) {
                const int dr = picture.GetRed(ox + x, oy + y) - icon.GetRed(x, y);
                const int dg = picture.GetGreen(ox + x, oy + y) - icon.GetGreen(x, y);
                const int db = picture.GetBlue(ox + x, oy + y) - icon.GetBlue(x, y);
                if (std::abs(dr) + std::abs(dg) + std::abs(db) > 60 && ++differ >= best)
                    break;
            }
            best = std::min(best, differ);
        }
    return double(best) / double(opaque.size());
}

TEST(MessageBoxApp, QuitQuestionShowsItsWholeTextsAtTheLargestScale)
{
    const fs::path shots = testsupport::ScreenshotFolder();
    const struct Case
    {
        const char* language;
        bool dark;
        wxString question, cancel;
    } cases[] = {
        {"de", false, "Programm beenden?", "Abbrechen"},
        {"de", true, "Programm beenden?", "Abbrechen"},
        {"en", false, "Quit program?", "Cancel"},
    };
    // The texts as the program draws them: the interface font at 150 %.
    SetInterfaceFontScale(1.5);
    const wxFont font = GetInterfaceFont();
    SetInterfaceFontScale(0);
    wxBitmap scratch(10, 10);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    const int gap = dc.GetTextExtent("  ").x;

    for (const Case& c : cases) {
        const std::string name = std::string("messagebox-quit-150-") + c.language + (c.dark ? "-dark" : "-light");
        SCOPED_TRACE(name);
        testsupport::AppTestEnv env;
        std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                        << "InterfaceFontScale=1.5\nExitConfirmation=1\nTheme=" << (c.dark ? 2 : 1)
                                        << "\n[Options/Localization]\nLanguageStr=" << c.language
                                        << "\n[Stat]\nWizard=1\n";
        testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
        ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();
        ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
        const std::string main = WaitForWindow(app.Pid(), "Kestrivon");
        ASSERT_FALSE(main.empty()) << app.StderrSoFar();

        ASSERT_TRUE(testsupport::PressKeysIn(main, {"alt+x"}));
        const std::string box = WaitForOtherWindow(app.Pid(), main);
        ASSERT_FALSE(box.empty()) << "no quit question";
        const wxImage image = testsupport::Screenshot(box, shots / (name + ".png"), c.dark);
        ASSERT_TRUE(image.IsOk());

        // It tells, it does not ask a question of doubt: the information
        // icon, as the box draws it from the icon theme.
        const double informationIcon = IconMismatch(
            image, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX).ConvertToImage());
        const double questionIcon =
            IconMismatch(image, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX).ConvertToImage());
        EXPECT_LT(informationIcon, 0.02) << "no information icon (" << informationIcon << " of its pixels differ)";
        EXPECT_GT(questionIcon, 0.05) << "the question icon shows (" << questionIcon << " of its pixels differ)";

        // The question is the top band of text, the buttons the bottom one;
        // a cut text or label leaves a run shorter than the whole word.
        const std::vector<std::vector<int>> bands = TextRuns(image, gap);
        ASSERT_GE(bands.size(), 2u);
        const int question = *std::max_element(bands.front().begin(), bands.front().end());
        const int label = *std::max_element(bands.back().begin(), bands.back().end());
        EXPECT_GE(question, dc.GetTextExtent(c.question).x * 9 / 10) << "the question is cut";
        EXPECT_GE(label, dc.GetTextExtent(c.cancel).x * 9 / 10) << "the Cancel label is cut";

        // Escape answers Cancel: the box goes, the program stays.
        ASSERT_TRUE(testsupport::PressKeysIn(box, {"Escape"}));
        EXPECT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));
        EXPECT_FALSE(app.Wait(0s).has_value()) << "Escape quit the program";
        app.Signal(SIGTERM);
        ASSERT_TRUE(app.Wait(10s).has_value());
    }
}

} // namespace
