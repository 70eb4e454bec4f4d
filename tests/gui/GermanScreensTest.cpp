// The real program in German: the main window, the options and the quit
// question read German throughout, the toolkit's buttons included. The
// pictures are for reading the words. Then the history tab in German at the
// largest interface scale: its locked panel, its menus and tooltips.

#include "gui/AppTestEnv.h"
#include "gui/HistoryTestClips.h"
#include "gui/KitShots.h"
#include "gui/ThemedConfigTest.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "core/program/Languages.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistorySearchRow.h"
#include "kit/FluentNotebook.h"
#include "kit/NoticeBar.h"
#include "platform/WindowInfo.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/ReadOnlyFolder.h"
#include "tools/PasswordFrame.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statbox.h>
#include <wx/toolbar.h>

#include <csignal>
#include <functional>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;
using testsupport::WaitForWindow;

std::string WindowName(const std::string& id) { return testsupport::Run({"xdotool", "getwindowname", id}, {}, 5s).out; }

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

TEST(GermanScreens, MainWindowOptionsAndQuitQuestion)
{
    const fs::path shots = testsupport::ScreenshotFolder();
    testsupport::AppTestEnv env;
    // Ctrl+Shift+K shows the main window; no tray icon (no tray host here).
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                       "[Options/Localization]\nLanguageStr=de\n[Stat]\nWizard=1\n";
    testsupport::Child app(env.Command({"GTK_THEME=Adwaita"}));
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

    ASSERT_TRUE(testsupport::Run({"xdotool", "key", "ctrl+shift+k"}).finished);
    const std::string main = WaitForWindow(app.Pid(), "Kestrivon");
    ASSERT_FALSE(main.empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", main}, {}, 10s).finished);
    // The history view in the title is German.
    EXPECT_NE(WindowName(main).find("Kestrivon: Alle Clips"), std::string::npos) << WindowName(main);
    EXPECT_TRUE(testsupport::Screenshot(main, shots / "german-main-light.png", false).IsOk());

    ASSERT_TRUE(testsupport::PressKeysIn(main, {"F4"}));
    const std::string options = WaitForWindow(app.Pid(), "Einstellungen");
    ASSERT_FALSE(options.empty()) << "no German options window";
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", options}, {}, 10s).finished);
    EXPECT_TRUE(testsupport::Screenshot(options, shots / "german-options-light.png", false).IsOk());
    ASSERT_TRUE(testsupport::PressKeysIn(options, {"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));

    // The quit question: German text, the toolkit's German buttons.
    ASSERT_TRUE(testsupport::PressKeysIn(main, {"alt+x"}));
    const std::string box = WaitForOtherWindow(app.Pid(), main);
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(testsupport::Run({"xdotool", "windowactivate", "--sync", box}, {}, 10s).finished);
    EXPECT_TRUE(testsupport::Screenshot(box, shots / "german-quit-light.png", false).IsOk());
    ASSERT_TRUE(testsupport::PressKeysIn(box, {"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return testsupport::OnlyMainFrameVisible(app.Pid()); }, 10s));

    app.Signal(SIGTERM);
    ASSERT_TRUE(app.Wait(10s).has_value());
    // The German number format must not reach the style sheet: GTK refuses
    // a sheet with a decimal comma as a whole.
    EXPECT_EQ(app.StderrSoFar().find("style sheet rejected"), std::string::npos) << app.StderrSoFar();
}

// A locked history tab as the German interface shows it at 150%.
class GermanAt150 : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
        ASSERT_TRUE(InstallLanguage(m_german, wxLANGUAGE_GERMAN));
        m_cfg->Write("/Options/InterfaceFontScale", 1.5);
        ApplyThemeToToolkit();
        SetLiveOptions(&m_live);
        const wxString path = wxString::FromUTF8(m_dir.File("data/history1.db"));
        m_cfg->Write("/Tab/1/type", 1);
        m_cfg->Write("/Tab/1/DBPath", path);
        MyDataProvider provider;
        ASSERT_TRUE(historytest::SeedTextClips(provider, path, {"clip 0", "clip 1"}));
        ASSERT_TRUE(provider.ReKey("secret"));
    }
    void TearDown() override
    {
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        SetLiveOptions(nullptr);
        m_german.reset();
        ThemedConfigTest::TearDown();
    }

    CHFrame* StartTab(int width)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Kestrivon", wxPoint(40, 40), wxSize(width, 520));
        frame->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        auto* tab = new CHFrame(frame, "/Tab/1", wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(tab, 1, wxEXPAND);
        frame->SetSizer(sizer);
        tab->ApplyInterfaceSettings(false);
        tab->StartWork();
        frame->Show();
        frame->Raise();
        frame->Layout();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
        return tab;
    }

    std::unique_ptr<wxLocale> m_german;
    LiveOptions m_live;
    wxFrame* frame = nullptr;
};

wxRect ScreenRect(const wxWindow* w) { return wxRect(w->GetScreenPosition(), w->GetSize()); }

// The control shows its whole text: at least as wide as it asks, and inside
// the box around it.
::testing::AssertionResult ShowsAllOf(const wxWindow* control, const wxWindow* box)
{
    const wxSize best = control->GetBestSize(), now = control->GetSize();
    if (now.x < best.x || now.y < best.y)
        return ::testing::AssertionFailure() << '"' << control->GetLabel().utf8_string() << "\" is " << now.x << "x"
                                             << now.y << ", needs " << best.x << "x" << best.y;
    if (!ScreenRect(box).Contains(ScreenRect(control)))
        return ::testing::AssertionFailure() << '"' << control->GetLabel().utf8_string() << "\" reaches outside its box";
    return ::testing::AssertionSuccess();
}

TEST_P(GermanAt150, LockedHistoryShowsEveryTextWhole)
{
    // 400 is the narrowest the main window allows.
    for (const int width : {400, 480, 700}) {
        SCOPED_TRACE(width);
        CHFrame* tab = StartTab(width);
        PasswordFrame* panel = tab->GetLockPane();
        ASSERT_TRUE(panel->IsShown());
        const wxWindow* box = panel->GetUnlockButton()->GetParent();
        // The layout settles once the hint has wrapped to the width. Read
        // in one go: the window manager may still move the frame between
        // two readings of screen places.
        ::testing::AssertionResult showBox = ::testing::AssertionFailure(), unlock = showBox;
        bool apart = false, boxInside = false, hintInside = false;
        testsupport::PumpUntil([&] {
            showBox = ShowsAllOf(panel->GetShowPasswordBox(), box);
            unlock = ShowsAllOf(panel->GetUnlockButton(), box);
            apart = !ScreenRect(panel->GetShowPasswordBox()).Intersects(ScreenRect(panel->GetUnlockButton()));
            boxInside = ScreenRect(panel).Contains(ScreenRect(box));
            hintInside = ScreenRect(panel).Contains(ScreenRect(panel->GetHint()));
            return showBox && unlock && apart && boxInside && hintInside;
        });
        EXPECT_TRUE(showBox);
        EXPECT_TRUE(unlock);
        EXPECT_TRUE(apart) << "the check box and the button overlap";
        EXPECT_TRUE(boxInside) << "the password box reaches outside the panel";
        EXPECT_TRUE(hintInside) << "the hint reaches outside the panel";
        wxString hint = panel->GetHint()->GetLabel();
        hint.Replace("\n", " ");
        EXPECT_TRUE(hint.Contains(wxString::FromUTF8("Geben Sie Ihr Passwort ein"))) << hint;
        // The picture once the panel is painted (unpainted it is black).
        const platform::ScreenRect r = kittest::ScreenRectOf(frame);
        kittest::Shot shot;
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            shot = kittest::Capture(r);
            return shot.Ok() && shot.Count(r, ThemeColour(0, 0, 0)) < r.width * r.height / 2;
        }));
        const std::string theme = GetParam() ? "dark" : "light";
        shot.Save(width == 700 ? "german-lock-panel-150-" + theme
                               : "german-lock-panel-150-" + std::to_string(width) + "-" + theme);

        // Key names in the menus and tooltips are German too.
        using namespace historycmd;
        const struct { int id; const char* keys; } items[] = {
            {Paste, "Eingabe / Leertaste / Pfeil rechts"},
            {Copy, "Strg+C / Pfeil links"},
            {PastePlain, " Umschalt+Eingabe"},
            {CopyPlain, " Umschalt+Strg+Einfg"},
        };
        for (const auto& item : items) {
            const wxMenuItem* found = tab->Menus().Bar()->FindItem(item.id);
            ASSERT_NE(found, nullptr) << item.id;
            EXPECT_TRUE(found->GetItemLabel().EndsWith(wxString::FromUTF8(item.keys))) << found->GetItemLabel();
        }
        // No German label ends in the English dots, none sets keys apart
        // with a backslash.
        std::string english;
        std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
            for (wxMenuItem* item : menu ? menu->GetMenuItems() : wxMenuItemList()) {
                walk(item->GetSubMenu());
                const wxString label = item->GetItemLabel();
                if (label.Contains("...") || label.Contains("\\"))
                    english += "  " + label.utf8_string() + "\n";
            }
        };
        for (size_t i = 0; i < tab->Menus().Bar()->GetMenuCount(); ++i)
            walk(tab->Menus().Bar()->GetMenu(i));
        walk(tab->Menus().ContextMenu());
        EXPECT_EQ(english, "");
        // The label dialog's item says that a dialog follows; its caption
        // does not.
        const wxMenuItem* manage = tab->Menus().Bar()->FindItem(ManageLabels);
        ASSERT_NE(manage, nullptr);
        EXPECT_EQ(manage->GetItemLabel().utf8_string(), "&Labels verwalten …");
        EXPECT_TRUE(tab->GetToolBar()->GetToolShortHelp(Copy).EndsWith(wxString::FromUTF8("(Strg+C / Pfeil links)")))
            << tab->GetToolBar()->GetToolShortHelp(Copy);
        EXPECT_TRUE(tab->GetToolBar()->GetToolShortHelp(MoveUp).EndsWith(wxString::FromUTF8("(Strg+Pfeil hoch)")))
            << tab->GetToolBar()->GetToolShortHelp(MoveUp);
        const wxWindow* clear = tab->GetSearchRow()->FindWindow(HistorySearchRow::ID_CLEAR_FILTER);
        ASSERT_NE(clear, nullptr);
        EXPECT_TRUE(clear->GetLabel().EndsWith("(Strg+F9)")) << clear->GetLabel();
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
    }
}

// A wrong password in the German lock panel: the words in the window, and
// the password kept in its field, selected, for typing over.
TEST_P(GermanAt150, AWrongPasswordStaysSelected)
{
    CHFrame* tab = StartTab(480);
    PasswordFrame* panel = tab->GetLockPane();
    ASSERT_TRUE(panel->IsShown());
    std::vector<wxString> errors;
    panel->SetShowError([&](const wxString& m) { errors.push_back(m); });
    wxTextCtrl* field = panel->GetPasswordField();
    field->SetValue("falsch");
    wxCommandEvent unlock(wxEVT_BUTTON, PasswordFrame::ID_UNLOCK);
    unlock.SetEventObject(panel->GetUnlockButton());
    panel->GetUnlockButton()->GetEventHandler()->ProcessEvent(unlock);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].utf8_string(), "Falsches Passwort!");
    EXPECT_EQ(field->GetValue(), "falsch");
    long from = -1, to = -1;
    field->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 6);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == field; }));
    // The picture once the panel is painted (unpainted it is black).
    const platform::ScreenRect r = kittest::ScreenRectOf(frame);
    kittest::Shot shot;
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        shot = kittest::Capture(r);
        return shot.Ok() && shot.Count(r, ThemeColour(0, 0, 0)) < r.width * r.height / 2;
    }));
    shot.Save(GetParam() ? "german-lock-panel-wrong-password-150-dark" : "german-lock-panel-wrong-password-150-light");
}

// A copied clip over the size limit, told above the list of the narrowest
// window: every line of the German notice within its strip.
TEST_P(GermanAt150, TooLargeNoticeIsWhole)
{
    m_cfg->Write("/Tab/1/DBPath", wxString::FromUTF8(m_dir.File("data/open.db")));
    m_live.optFilterOutBigClips = 1;
    CHFrame* tab = StartTab(400);
    ASSERT_TRUE(tab->IsDatabaseOpen());
    const std::string picture = m_dir.File("large.png");
    std::ofstream(picture, std::ios::binary) << std::string(1024 * 1024 + 1, 'p');
    testsupport::Child owner({CLIP_PEER, "serve", "image/png=" + picture});
    ASSERT_TRUE(owner.WaitForStderr("ready", 10s));
    // What a change of the clipboard makes the tab do.
    tab->CatchClipboardData();
    NoticeBar* bar = tab->GetNoticeBar();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return bar->IsShownOnScreen() && !bar->Lines().empty(); }));
    // The size copied, with the German decimal comma of the German locale.
    EXPECT_EQ(bar->GetMessage(), wxString::FromUTF8("Der kopierte Clip wurde nicht gespeichert: Bild (image/png) "
                                                    "(1,0\u00a0MB wie kopiert) ist mehr, als der Verlauf von einem "
                                                    "Format aufnimmt (1,0\u00a0MB)."))
        << bar->GetMessage().utf8_string();
    const bool whole = testsupport::PumpUntil([&] {
        return bar->TextBottom() <= bar->GetClientSize().y && bar->GetRect().GetBottom() < tab->GetList()->GetRect().y;
    });
    EXPECT_TRUE(whole) << "the text ends at " << bar->TextBottom() << " in a strip " << bar->GetClientSize().y
                       << " high";
    wxString shown;
    for (const wxString& line : bar->Lines())
        shown += (shown.empty() ? "" : " ") + line;
    EXPECT_EQ(shown, bar->GetMessage());
    testsupport::Settle();
    kittest::Capture(kittest::ScreenRectOf(tab)).Save(GetParam() ? "german-too-large-notice-150-dark"
                                                                  : "german-too-large-notice-150-light");
}

// A star given while another program holds the history file: the notice
// above the list of the narrowest window says in German that the change
// waits, whole, and the row shows no star the file does not hold.
TEST_P(GermanAt150, HeldChangeNoticeIsWhole)
{
    const std::string db = m_dir.File("data/held.db");
    {
        MyDataProvider seed;
        ASSERT_TRUE(historytest::SeedTextClips(seed, wxString::FromUTF8(db), {"clip 0", "clip 1"}));
    }
    m_cfg->Write("/Tab/1/DBPath", wxString::FromUTF8(db));
    CHFrame* tab = StartTab(400);
    ASSERT_TRUE(tab->IsDatabaseOpen());
    testsupport::Child other({LOCK_PEER, db, "", "signal", "10000", "immediate"});
    ASSERT_TRUE(other.WaitForStderr("held", 10s)) << other.StderrSoFar();
    // The star command of the selected (newest) row, as its key sends it.
    wxCommandEvent star(wxEVT_MENU, historycmd::AddStar);
    tab->GetEventHandler()->ProcessEvent(star);
    NoticeBar* bar = tab->GetNoticeBar();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return bar->IsShownOnScreen() && !bar->Lines().empty(); }));
    EXPECT_TRUE(bar->GetMessage().Contains(wxString::FromUTF8(
        "1 Änderung, die Sie vorgenommen haben, wird aufbewahrt und ausgeführt, sobald die Datenbank frei ist.")))
        << bar->GetMessage().utf8_string();
    const bool whole = testsupport::PumpUntil([&] {
        return bar->TextBottom() <= bar->GetClientSize().y && bar->GetRect().GetBottom() < tab->GetList()->GetRect().y;
    });
    EXPECT_TRUE(whole) << "the text ends at " << bar->TextBottom() << " in a strip " << bar->GetClientSize().y
                       << " high";
    const CHTreeCtrl::MyItemData* newest = tab->GetList()->GetMyItemData(tab->GetList()->GetNewestItem());
    ASSERT_NE(newest, nullptr);
    EXPECT_FALSE(newest->starred);
    testsupport::Settle();
    kittest::Capture(kittest::ScreenRectOf(tab)).Save(GetParam() ? "german-held-change-notice-150-dark"
                                                                  : "german-held-change-notice-150-light");
    other.Signal(SIGTERM);
    ASSERT_TRUE(other.Wait(10s).has_value());
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        const CHTreeCtrl::MyItemData* row = tab->GetList()->GetMyItemData(tab->GetList()->GetNewestItem());
        return row && row->starred && !bar->IsShown();
    }));
}

// The history's folder turned read-only while a clip was copied: the notice
// above the list of the narrowest window says so in German, whole, and the
// clip is stored once the folder can be written again.
TEST_P(GermanAt150, ReadOnlyFolderNoticeIsWhole)
{
    // Before the tab's threads start: they must see the mount.
    testsupport::EnterPrivateMounts();
    m_cfg->Write("/Tab/1/DBPath", wxString::FromUTF8(m_dir.File("data/open.db")));
    CHFrame* tab = StartTab(400);
    ASSERT_TRUE(tab->IsDatabaseOpen());
    const std::string text = m_dir.File("copied.txt");
    std::ofstream(text) << "kopiert, als der Ordner schreibgeschützt war";
    testsupport::ReadOnlyFolder readOnly(m_dir.File("data"));
    if (!readOnly.Effective())
        GTEST_SKIP() << "the superuser could not mount, and no permission stops it";
    testsupport::Child owner({CLIP_PEER, "serve", "UTF8_STRING=" + text});
    ASSERT_TRUE(owner.WaitForStderr("ready", 10s));
    // What a change of the clipboard makes the tab do.
    tab->CatchClipboardData();
    NoticeBar* bar = tab->GetNoticeBar();
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return bar->IsShownOnScreen() && bar->GetMessage().StartsWith(wxString::FromUTF8(
                                             "Die Verlaufsdatenbank kann nicht beschrieben werden"));
    }, 10s)) << bar->GetMessage().utf8_string();
    const bool whole = testsupport::PumpUntil([&] {
        return bar->TextBottom() <= bar->GetClientSize().y && bar->GetRect().GetBottom() < tab->GetList()->GetRect().y;
    });
    EXPECT_TRUE(whole) << "the text ends at " << bar->TextBottom() << " in a strip " << bar->GetClientSize().y
                       << " high";
    wxString shown;
    for (const wxString& line : bar->Lines())
        shown += (shown.empty() ? "" : " ") + line;
    EXPECT_EQ(shown, bar->GetMessage());
    ASSERT_TRUE(testsupport::WaitPainted(tab));
    kittest::Capture(kittest::ScreenRectOf(tab)).Save(GetParam() ? "german-read-only-folder-notice-150-dark"
                                                                  : "german-read-only-folder-notice-150-light");
    readOnly.MakeWritable();
    EXPECT_TRUE(testsupport::PumpUntil([&] { return tab->GetList()->GetRowCount() == 1 && !bar->IsShown(); }, 10s))
        << tab->GetList()->GetRowCount() << " rows, notice \"" << bar->GetMessage().utf8_string() << "\"";
}

// The main window's tab strip names the history tab in full.
TEST_P(GermanAt150, HistoryTabTitleIsWhole)
{
    frame = new wxFrame(nullptr, wxID_ANY, "Kestrivon", wxPoint(40, 40), wxSize(700, 300));
    auto* book = new FluentNotebook(frame, wxID_ANY);
    book->SetFont(GetInterfaceFont());
    const wxString title = _("Clipboard history");
    ASSERT_EQ(title, wxString::FromUTF8("Zwischenablage-Verlauf"));
    book->AddPage(new wxPanel(book), title, true);
    book->AddPage(new wxPanel(book), _("Snippets"), false);
    frame->Show();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    wxAuiTabCtrl* strip = nullptr;
    int index = -1;
    ASSERT_TRUE(book->FindTab(book->GetPage(0), &strip, &index));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return strip->GetPage(size_t(index)).rect.width > 0; }));
    const wxRect tabRect = strip->GetPage(size_t(index)).rect;
    const wxPoint inTab =
        book->ScreenToClient(strip->ClientToScreen(wxPoint(tabRect.x + tabRect.width / 2, tabRect.y + tabRect.height / 2)));
    int hit = -1;
    // A tooltip names a tab only when its title is cut short.
    EXPECT_EQ(book->GetTabToolTip(inTab, &hit), wxString()) << "tab " << tabRect.width << " px wide";
    EXPECT_EQ(hit, 0);
    kittest::Capture(kittest::ScreenRectOf(strip))
        .Save(GetParam() ? "german-tabs-150-dark" : "german-tabs-150-light");
}

INSTANTIATE_TEST_SUITE_P(Themes, GermanAt150, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

} // namespace
