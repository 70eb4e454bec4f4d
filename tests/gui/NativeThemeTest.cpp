// The toolkit's own widgets (dialog buttons, list headers, plain buttons)
// take the side of the program's theme whatever the desktop's GTK theme is:
// dark in the dark theme on a light desktop, light in the light theme on a
// dark one. The desktop is chosen the ways a user chooses it (GTK_THEME, the
// theme name or the dark preference in GTK's settings file); each desktop
// runs in a child process, since GTK reads them when it starts.

#include "KitShots.h"
#include "QuietOptionsHost.h"

#include "core/theme/UiTheme.h"
#include "kit/ThemeManager.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "options/COPFApplicationList.h"
#include "options/COptionsDlg.h"
#include "platform/GtkTheme.h"
#include "support/FindButton.h"
#include "support/Process.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace kittest;
using testsupport::FindButton;

namespace {

constexpr char kDesktopVariable[] = "KESTRIVON_NATIVE_THEME_DESKTOP";

struct Desktop
{
    const char* name;
    bool dark;
    const char* gtkTheme;    // GTK_THEME, or null for none
    const char* settings;    // lines of GTK's settings file
};

const Desktop kDesktops[] = {
    {"light", false, "Adwaita", ""},
    {"dark", true, "Adwaita:dark", ""},
    {"dark-theme-name", true, nullptr, "gtk-theme-name=Adwaita-dark\n"},
    {"dark-preference", true, nullptr, "gtk-application-prefer-dark-theme=true\n"},
};

double Luminance(const ThemeColour& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// What most pixels of `w` show, `inset` pixels inside its edges: the face
// of a button or a header behind its label.
ThemeColour FaceColour(const wxWindow* w, int inset = 3)
{
    platform::ScreenRect r = ScreenRectOf(w);
    r.x += inset;
    r.y += inset;
    r.width -= 2 * inset;
    r.height -= 2 * inset;
    const Shot shot = Capture(r);
    if (!shot.Ok())
        return ThemeColour(255, 0, 255);
    std::map<std::uint32_t, int> counts;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        ++counts[std::uint32_t(shot.rgb[i]) << 16 | std::uint32_t(shot.rgb[i + 1]) << 8 | shot.rgb[i + 2]];
    std::uint32_t best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            best = rgb;
            most = n;
        }
    return ThemeColour(best >> 16 & 0xff, best >> 8 & 0xff, best & 0xff);
}

// On the theme's side with room for the desktop theme's own shades: a dark
// face stays well below the middle grey, a light one well above it.
::testing::AssertionResult OnThemeSide(const char* what, const wxWindow* w, bool dark)
{
    if (!w)
        return ::testing::AssertionFailure() << what << " not found";
    const ThemeColour face = FaceColour(w);
    const double l = Luminance(face);
    if (dark ? l < 100 : l > 160)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " face " << ToHtml(face) << " (luminance " << l << ") in the "
                                         << (dark ? "dark" : "light") << " theme";
}

// The column header of a report list: the strip along its top.
wxWindow* ListHeader(wxListCtrl* list)
{
    for (wxWindow* w : list->GetChildren())
        if (w->GetPosition().y == 0 && w->GetSize().y > 0 && w->GetSize().y < list->GetSize().y / 3)
            return w;
    return nullptr;
}

// Painted, and where the toolkit thinks it is: the X server has the size
// the dialog grew to once its pages were built.
void WaitPlaced(wxWindow* window)
{
    const platform::WindowId id = platform::WindowIdOfNativeHandle(window->GetHandle());
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const auto r = platform::WindowRect(id);
        const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
        const wxSize size = window->GetClientSize();
        return r && r->x == origin.x && r->y == origin.y && r->width == size.x && r->height == size.y;
    })) << "the window never got the size and place the toolkit gave it";
    EXPECT_TRUE(testsupport::WaitPainted(window));
}

void Shoot(wxWindow* window, const std::string& name, bool dark)
{
    WaitPlaced(window);
    const Shot shot = Capture(ScreenRectOf(window));
    ASSERT_TRUE(shot.Ok());
    shot.Save(name + "-" + testsupport::ThemeName(dark));
}

// The program's start path for one theme on this process's desktop: the
// options dialog on the problem applications page (list header, Add and
// Delete, OK and Cancel), its interface page (Manage themes...), and the
// theme manager.
void CheckProgramTheme(const Desktop& desktop, bool dark, const testsupport::TempDir& dir)
{
    SCOPED_TRACE(std::string(desktop.name) + " desktop, " + (dark ? "dark" : "light") + " theme");
    std::unique_ptr<wxConfigBase> config(testsupport::InstallSettings(dir.File("kestrivon.cfg")));
    config->Write("/Options/Theme", dark ? 2 : 1);
    ApplyUiThemeAtStartup();
    ASSERT_EQ(GetUiTheme().dark, dark);
    const std::string suffix = std::string("-on-") + desktop.name + "-desktop";

    QuietOptionsHost host(dir.Path());
    auto* dialog = new COptionsDlg(nullptr, host);
    dialog->Show();
    ASSERT_TRUE(dialog->SelectPage("ProblemApps"));
    // The dialog takes its final size once every page is built.
    ASSERT_TRUE(testsupport::WaitPainted(dialog));
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        wxTheApp->ProcessIdle();
        return dialog->AllPagesBuilt();
    }));
    auto* page = dynamic_cast<COPFApplicationList*>(dialog->Page("ProblemApps"));
    ASSERT_NE(page, nullptr);
    page->AddApplicationToList("/usr/bin/example-tool", false);
    // The list lays out its new row at idle time.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(page->List()->GetItemCount(), 1);
    // Delete waits for a selection: shown disabled in every picture.
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_FALSE(page->DeleteButton()->IsEnabled());
    Shoot(dialog, "native-options-problem-apps" + suffix, dark);
    EXPECT_TRUE(OnThemeSide("OK button", dialog->FindWindow(wxID_OK), dark));
    EXPECT_TRUE(OnThemeSide("Cancel button", dialog->FindWindow(wxID_CANCEL), dark));
    EXPECT_TRUE(OnThemeSide("Delete button", page->DeleteButton(), dark));
    EXPECT_TRUE(OnThemeSide("list header", ListHeader(page->List()), dark));
    // The kit's own drawing is left as it was.
    const wxPoint at = dialog->CurrentPage()->GetScreenPosition();
    EXPECT_EQ(Capture({at.x + 1, at.y + 1, 1, 1}).At(at.x + 1, at.y + 1), GetUiTheme().WindowBackground);

    ASSERT_TRUE(dialog->SelectPage("Interface"));
    wxTheApp->ProcessIdle();
    Shoot(dialog, "native-options-interface" + suffix, dark);
    EXPECT_TRUE(OnThemeSide("Manage themes button", FindButton(dialog->CurrentPage(), "Manage themes..."), dark));
    testsupport::DestroyAndWait(dialog);

    {
        ThemeManager manager(nullptr, {}, dark ? 2 : 1, "");
        manager.Show();
        Shoot(&manager, "native-theme-manager" + suffix, dark);
        EXPECT_TRUE(OnThemeSide("theme manager OK button", manager.FindWindow(wxID_OK), dark));
        manager.Hide();
    }

    wxConfigBase::Set(nullptr);
}

} // namespace

TEST(NativeTheme, ButtonsAndHeadersTakeTheSideOfTheProgramsTheme)
{
    if (const char* name = std::getenv(kDesktopVariable)) {
        const Desktop* desktop = nullptr;
        for (const Desktop& d : kDesktops)
            if (std::string(d.name) == name)
                desktop = &d;
        ASSERT_NE(desktop, nullptr) << name;
        // The desktop is what it says before the program chose anything.
        const auto background = platform::gtk::ThemeWindowBackground();
        ASSERT_TRUE(background.has_value());
        ASSERT_EQ(Luminance(ThemeColour(background->r, background->g, background->b)) < 128, desktop->dark);
        testsupport::TempDir dir;
        for (bool dark : {true, false, true})
            CheckProgramTheme(*desktop, dark, dir);
        SetCurrentUiTheme(UiTheme(false));
        ApplyThemeToToolkit();
        return;
    }
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (const Desktop& desktop : kDesktops) {
        SCOPED_TRACE(desktop.name);
        testsupport::TempDir home;
        std::vector<std::string> argv = {"env", "-u", "GTK_THEME", std::string(kDesktopVariable) + "=" + desktop.name,
                                         "XDG_CONFIG_HOME=" + home.File("config")};
        if (desktop.gtkTheme)
            argv.push_back(std::string("GTK_THEME=") + desktop.gtkTheme);
        // Without animations a button shows its state at once, not midway
        // through the fade to it.
        std::filesystem::create_directories(home.File("config/gtk-3.0"));
        std::ofstream(home.File("config/gtk-3.0/settings.ini"))
            << "[Settings]\ngtk-enable-animations=false\n" << desktop.settings;
        // A theme dark by its name, as desktops install it: the dark variant
        // of GTK's built-in theme under a name of its own.
        std::filesystem::create_directories(home.File("data/themes/Adwaita-dark/gtk-3.0"));
        std::ofstream(home.File("data/themes/Adwaita-dark/gtk-3.0/gtk.css"))
            << "@import url(\"resource:///org/gtk/libgtk/theme/Adwaita/gtk-contained-dark.css\");\n";
        argv.push_back("XDG_DATA_HOME=" + home.File("data"));
        argv.insert(argv.end(), {self, "--gtest_filter=NativeTheme.ButtonsAndHeadersTakeTheSideOfTheProgramsTheme"});
        const auto run = testsupport::Run(argv, {}, std::chrono::seconds(90));
        EXPECT_TRUE(run.finished && run.exitCode == 0) << run.out << run.err;
        // The toolkit has nothing to complain about on the way.
        EXPECT_EQ(run.err.find("CRITICAL"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("-WARNING"), std::string::npos) << run.err;
    }
}
