// The options dialog on the screen with a host of its own: the page tree
// and its pages, vetoes and saves in their order, the page remembered, the
// settings file untouched by an OK that changes nothing, values clamped,
// the autostart entry, a file that cannot be written, the live rescale
// round trip; screenshots of every page in both themes and at 1.25.

#include "KitShots.h"

#include "core/options/LiveOptions.h"
#include "core/hotkeys/HotkeyModel.h"
#include "core/options/OptionPageOrder.h"
#include "core/program/ConfigFile.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentToggle.h"
#include "kit/MyTreeBase.h"
#include "options/COPAdvanced.h"
#include "options/COPGeneral.h"
#include "options/COPHotKeys.h"
#include "options/COPMouse.h"
#include "options/COPPaste.h"
#include "options/COPPreviewTooltip.h"
#include "options/COptionsDlg.h"
#include "options/OptionsHost.h"
#include "options/OptionsTree.h"
#include "platform/Desktop.h"
#include "platform/WidgetSize.h"
#include "platform/WindowControl.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace kittest;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FakeHost : public OptionsHost
{
public:
    explicit FakeHost(const std::string& folder) : m_folder(wxString::FromUTF8(folder) + "/") {}

    wxConfigBase& Config() override { return *wxConfigBase::Get(); }
    wxString ConfigFilePath() const override { return m_folder + "kestrivon.cfg"; }
    LiveOptions& Live() override { return live; }
    bool EditHotkey(wxWindow*, CHotkeList&, int, const wxString&) override { return false; }
    bool ApplyHotkeys(wxWindow*, const CHotkeList& edited, const CHotkeList&) override
    {
        calls.push_back("ApplyHotkeys");
        if (applyResult)
            registered = edited;
        return applyResult;
    }
    void SetTrayIcon(bool show) override { calls.push_back(show ? "TrayOn" : "TrayOff"); }
    void ReloadCaptureSound() override { calls.push_back("ReloadSound"); }
    wxString ProgramFolder() const override { return m_folder; }
    wxString ProgramFile() const override { return m_folder + "kestrivon"; }
    bool Portable() const override { return false; }
    void HidePreview() override { calls.push_back("HidePreview"); }
    void RefreshPreviewTip() override { calls.push_back("RefreshPreview"); }
    void ReloadMouseActivation() override { calls.push_back("ReloadMouse"); }
    MyTreeBase* CatchTabTree() override { return nullptr; }
    std::vector<MyTreeBase*> SnippetTabTrees() override { return {}; }
    std::vector<MyTreeBase*> AllTabTrees() override { return {}; }
    void UpdateShortcutLabelsState() override { calls.push_back("LabelsState"); }
    void SetNewestClipsAtTheTop(bool newest) override { calls.push_back(newest ? "NewestTop" : "NewestBottom"); }
    void UpdateRowLimit(bool less) override { calls.push_back(less ? "Less" : "More"); }
    void SetDuplicateCapacity(int64_t n) override { calls.push_back("Duplicates " + std::to_string(n)); }
    int KeyboardLayoutCount() override { return layouts; }
    void ShowError(wxWindow*, const wxString& text, const wxString&) override { errors.push_back(text); }

    LiveOptions live;
    std::vector<std::string> calls;
    std::vector<wxString> errors;
    bool applyResult = true;
    int layouts = 2;
    CHotkeList registered;

private:
    wxString m_folder;
};

// A page that writes down what the dialog asks of it.
class RecordingPage : public wxPanel, public OptionPageProtocol
{
public:
    RecordingPage(wxWindow* parent, std::string id, std::vector<std::string>& log, const bool& refuse)
        : wxPanel(parent), m_id(std::move(id)), m_log(log), m_refuse(refuse)
    {
    }
    wxWindow* Window() override { return this; }
    bool Veto() override
    {
        m_log.push_back("veto " + m_id);
        return !m_refuse;
    }
    void Save() override { m_log.push_back("save " + m_id); }

private:
    std::string m_id;
    std::vector<std::string>& m_log;
    const bool& m_refuse;
};

class OptionsDialog : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        SetCurrentUiTheme(UiTheme(GetParam()));
        SetInterfaceFontScale(1.0);
        m_savedMakers = OptionPageMakers();
        path = dir.File("kestrivon.cfg");
        setenv("XDG_CONFIG_HOME", dir.File("xdg").c_str(), 1);
    }
    void TearDown() override
    {
        CloseDialog();
        OptionPageMakers() = m_savedMakers;
        delete wxConfigBase::Set(nullptr);
        SetInterfaceFontScale(0);
        SetCurrentUiTheme(UiTheme(false));
        unsetenv("XDG_CONFIG_HOME");
    }
    // The settings file with `lines`, opened as the program opens it.
    void OpenConfig(const std::string& lines)
    {
        delete wxConfigBase::Set(nullptr);
        std::ofstream(path) << lines;
        ConfigOutcome outcome;
        CreateConfig(wxString::FromUTF8(path), &outcome);
        ASSERT_NE(wxConfigBase::Get(false), nullptr);
        host.live.Load(*wxConfigBase::Get());
    }
    // The dialog with every page built before it is shown, so it appears
    // at its final size.
    COptionsDlg* OpenDialog()
    {
        dialog = new COptionsDlg(nullptr, host);
        for (const options::PageOrder& row : options::PageTable())
            dialog->Page(row.id);
        EXPECT_TRUE(dialog->AllPagesBuilt());
        dialog->Show();
        EXPECT_TRUE(testsupport::WaitPainted(dialog));
        // Its client area comes to hold the whole layout, also when the
        // window manager's frame was not known before it was shown (it
        // grows once the frame is known).
        const auto holdsLayout = [this] {
            const wxSize client = dialog->GetClientSize(), need = dialog->GetSizer()->GetMinSize();
            return client.x >= need.x && client.y >= need.y;
        };
        EXPECT_TRUE(testsupport::PumpUntil(holdsLayout))
            << "client " << dialog->GetClientSize().x << "x" << dialog->GetClientSize().y << ", layout needs "
            << dialog->GetSizer()->GetMinSize().x << "x" << dialog->GetSizer()->GetMinSize().y;
        return dialog;
    }
    // The pages built when the dialog is idle (the tests' loop sends no
    // idle events by itself).
    bool WaitAllPagesBuilt()
    {
        return testsupport::PumpUntil([this] {
            wxTheApp->ProcessIdle();
            return dialog->AllPagesBuilt();
        });
    }
    void CloseDialog()
    {
        if (dialog) {
            testsupport::DestroyAndWait(dialog);
            dialog = nullptr;
        }
    }
    template <class T>
    T* PageOf(const char* id)
    {
        return dynamic_cast<T*>(dialog->Page(id));
    }

    testsupport::TempDir dir;
    std::string path;
    FakeHost host{dir.Path()};
    COptionsDlg* dialog = nullptr;

private:
    std::map<std::string, OptionPageMaker> m_savedMakers;
};

struct PageShot
{
    const char* id;
    const char* file;
};

const PageShot kPages[] = {
    {"General", "options-general"}, {"Hotkeys", "options-hotkeys"}, {"Mouse", "options-mouse"},
    {"ClipPreview", "options-clip-preview"}, {"Paste", "options-paste"}, {"Database", "options-folder"},
    {"Advanced", "options-advanced"}, {"Interface", "options-interface-page"},
    {"ProblemApps", "options-problem-apps"}, {"ProblemFormats", "options-problem-formats"},
    {"HotkeyApps", "options-hotkey-apps"},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Themes, OptionsDialog, testsupport::LightAndDark(), testsupport::LightOrDark);

TEST_P(OptionsDialog, EveryPageOnTheScreen)
{
    OpenConfig("[Options]\nHotKeysList=1,6,75;13,6,77;\n");
    // No page's control is laid out narrower than the toolkit needs.
    testsupport::StderrCapture err;
    OpenDialog();
    const UiTheme& theme = GetUiTheme();
    for (const PageShot& p : kPages) {
        SCOPED_TRACE(p.id);
        ASSERT_TRUE(dialog->SelectPage(p.id));
        wxWindow* page = dialog->CurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        EXPECT_TRUE(page->IsShownOnScreen());
        EXPECT_EQ(dialog->Title()->GetLabel(), dialog->Tree()->GetItemText(dialog->Tree()->GetSelection()));
        // Only the selected page is shown.
        for (const PageShot& other : kPages)
            if (wxWindow* w = dialog->Page(other.id)->Window(); w != page) {
                EXPECT_FALSE(w->IsShown()) << other.id;
            }
        const Shot shot = Capture(ScreenRectOf(dialog));
        ASSERT_TRUE(shot.Ok());
        shot.Save(wxString(p.file) + "-" + testsupport::ThemeName(GetParam()));
        // The selected tree row is a band in the navigation colours with
        // the accent bar at its left edge.
        wxRect row;
        ASSERT_TRUE(dialog->Tree()->GetBoundingRect(dialog->Tree()->GetSelection(), row));
        const wxPoint treeAt = dialog->Tree()->GetScreenPosition();
        EXPECT_EQ(shot.At(treeAt.x + 1, treeAt.y + row.y + row.height / 2), theme.Accent);
        EXPECT_EQ(shot.At(treeAt.x + row.width - 3, treeAt.y + row.y + 2), theme.NavigationSelection);
        // The page's own background is the window background.
        const wxPoint pageAt = page->GetScreenPosition();
        EXPECT_EQ(shot.At(pageAt.x + 1, pageAt.y + 1), theme.WindowBackground);
    }
    EXPECT_EQ(err.Text().find("CRITICAL"), std::string::npos) << err.Text();
}

// A row's description shows whole around 100%: its lines are measured in
// the font the toolkit draws them in, so the toolkit does not wrap a line
// once more into a line the row has no room for.
TEST_P(OptionsDialog, RowDescriptionsShowWholeAtEveryScale)
{
    OpenConfig("");
    // (Larger scales make the dialog taller than the test's screen.)
    for (const double scale : {0.9, 1.0, 1.1}) {
        SCOPED_TRACE(scale);
        SetInterfaceFontScale(scale);
        OpenDialog();
        ASSERT_TRUE(dialog->SelectPage("Interface"));
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        ASSERT_TRUE(testsupport::Settle());
        wxStaticText* description = nullptr;
        std::function<void(wxWindow*)> find = [&](wxWindow* w) {
            for (wxWindow* c : w->GetChildren()) {
                if (auto* t = wxDynamicCast(c, wxStaticText); t && t->GetLabelText().StartsWith("Applies to clips and snippets. 100%"))
                    description = t;
                find(c);
            }
        };
        find(dialog->CurrentPage());
        ASSERT_NE(description, nullptr);
        const platform::TextExtent drawn =
            platform::TextExtentIn(description->GetHandle(), description->GetLabelText().utf8_string());
        EXPECT_LE(drawn.width, description->GetSize().x);
        EXPECT_LE(drawn.height, description->GetSize().y);
        if (scale == 1.1)
            Capture(ScreenRectOf(dialog)).Save(std::string("options-interface-110-") + testsupport::ThemeName(GetParam()));
        CloseDialog();
    }
}

TEST_P(OptionsDialog, VetoesComeFirstThenEverySaveInOrder)
{
    std::vector<std::string> log;
    bool refuse = true;
    const bool never = false;
    for (const char* id : {"General", "Hotkeys", "Mouse", "Interface", "ClipPreview", "Paste"}) {
        const bool& r = std::string(id) == "Interface" ? refuse : never;
        OptionPageMakers()[id] = [id, &log, &r](wxWindow* parent, int, OptionsHost&) -> OptionPageProtocol* {
            return new RecordingPage(parent, id, log, r);
        };
    }
    OpenConfig("");
    OpenDialog();
    // The interface refuses: the hotkeys have been asked (and stay applied),
    // nothing has saved.
    EXPECT_FALSE(dialog->RunOk());
    EXPECT_EQ(log, (std::vector<std::string>{"veto Hotkeys", "veto Interface"}));
    log.clear();
    refuse = false;
    EXPECT_TRUE(dialog->RunOk());
    EXPECT_EQ(log, (std::vector<std::string>{"veto Hotkeys", "veto Interface", "save ClipPreview", "save General",
                                             "save Hotkeys", "save Mouse", "save Paste"}));
}

TEST_P(OptionsDialog, PagesNotYetBuiltNeitherRefuseNorSave)
{
    std::vector<std::string> log;
    const bool refuse = true;
    for (const char* id : {"General", "Hotkeys", "Mouse", "Interface", "ClipPreview", "Paste"}) {
        OptionPageMakers()[id] = [id, &log, &refuse](wxWindow* parent, int, OptionsHost&) -> OptionPageProtocol* {
            log.push_back(std::string("build ") + id);
            return new RecordingPage(parent, id, log, refuse);
        };
    }
    OpenConfig("[Options]\nOptionsPage=Mouse\n");
    // Before the first paint only the page in view exists: the two pages
    // that would refuse were never built, so OK passes and only the page
    // in view saves.
    dialog = new COptionsDlg(nullptr, host);
    EXPECT_EQ(log, (std::vector<std::string>{"build Mouse"}));
    EXPECT_TRUE(dialog->IsPageBuilt("Mouse"));
    EXPECT_FALSE(dialog->IsPageBuilt("Hotkeys"));
    EXPECT_FALSE(dialog->AllPagesBuilt());
    log.clear();
    EXPECT_TRUE(dialog->RunOk());
    EXPECT_EQ(log, (std::vector<std::string>{"save Mouse"}));
    // Once painted, the rest is built without being selected, and then
    // asked like any other page.
    dialog->Show();
    ASSERT_TRUE(testsupport::WaitPainted(dialog));
    ASSERT_TRUE(WaitAllPagesBuilt());
    EXPECT_EQ(dialog->CurrentPage(), dialog->Page("Mouse")->Window());
    EXPECT_FALSE(dialog->Page("Hotkeys")->Window()->IsShown());
    log.clear();
    EXPECT_FALSE(dialog->RunOk());
    EXPECT_EQ(log, (std::vector<std::string>{"veto Hotkeys"}));
}

TEST_P(OptionsDialog, PagesBuiltLaterGetTheRoomTheyWouldHaveHadUpFront)
{
    OpenConfig("[Options]\nHotKeysList=1,6,75;13,6,77;\nOptionsPage=Database\n");
    OpenDialog();
    const wxSize upFront = dialog->GetSizer()->GetMinSize();
    CloseDialog();
    // Opened on the small folder page: once the rest is built, the dialog
    // holds as much as one built up front (the window manager's frame is
    // left out: it is only known once a window is on the screen).
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        dialog = new COptionsDlg(nullptr, host);
        EXPECT_FALSE(dialog->AllPagesBuilt());
        // What the pages needed last time is where the next opening starts.
        if (opening == 1) {
            EXPECT_EQ(dialog->GetSizer()->GetMinSize(), upFront);
        }
        dialog->Show();
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        ASSERT_TRUE(WaitAllPagesBuilt());
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        EXPECT_EQ(dialog->GetSizer()->GetMinSize(), upFront);
        const wxSize client = dialog->GetClientSize();
        EXPECT_GE(client.x, upFront.x);
        EXPECT_GE(client.y, upFront.y);
        CloseDialog();
    }
}

TEST_P(OptionsDialog, TheLastPageReopensAndTheSettingsAreBackedUp)
{
    OpenConfig("[Options]\nSleep=200\n");
    OpenDialog();
    // The start page without a remembered one is the first.
    EXPECT_EQ(dialog->CurrentPage(), dialog->Page("General")->Window());
    ASSERT_TRUE(dialog->SelectPage("Mouse"));
    CloseDialog(); // Cancel or OK alike
    EXPECT_EQ(wxConfigBase::Get()->Read("/Options/OptionsPage"), "Mouse");
    EXPECT_EQ(ReadFile(path + ".bak"), ReadFile(path));
    EXPECT_NE(ReadFile(path).find("OptionsPage=Mouse"), std::string::npos);
    OpenDialog();
    EXPECT_EQ(dialog->CurrentPage(), dialog->Page("Mouse")->Window());
    EXPECT_EQ(dialog->Title()->GetLabel(), "Mouse");
    CloseDialog();
    // A text that names no item opens on the first page.
    wxConfigBase::Get()->Write("/Options/OptionsPage", "Allgemein");
    OpenDialog();
    EXPECT_EQ(dialog->CurrentPage(), dialog->Page("General")->Window());
}

TEST_P(OptionsDialog, OkWithNothingChangedWritesNothing)
{
    OpenConfig("[Options]\nHotKeysList=1,6,75;13,6,77;\nPreviewFixedWidth=450\nMouseDelay=1100\nSleep=1500\n");
    // The first close writes the page remembered and the keys that are
    // written at every OK; from then on an unchanged OK leaves the file be.
    OpenDialog();
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    const std::string bytes = ReadFile(path);
    const auto mtime = fs::last_write_time(path);
    host.calls.clear();

    OpenDialog();
    for (const PageShot& p : kPages)
        dialog->SelectPage(p.id);
    dialog->SelectPage("General");
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(fs::last_write_time(path), mtime);
    // Nothing re-registered, no tray icon touched, no sound reloaded.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ReloadMouse"}));
    EXPECT_EQ(host.live.Sleep, 1500);
    EXPECT_EQ(host.live.MouseDelay, 1100);
}

TEST_P(OptionsDialog, ValuesOutOfRangeShowClampedAndAreStoredClamped)
{
    OpenConfig("[Options]\nPreviewFixedWidth=150\nPreviewFixedLines=99\nMenuSnippetsMode=5\nMenuCountCHItem=75\n"
               "MouseMode=9\n");
    OpenDialog();
    auto* preview = PageOf<COPPreviewTooltip>("ClipPreview");
    auto* hotkeys = PageOf<COPHotKeys>("Hotkeys");
    auto* mouse = PageOf<COPMouse>("Mouse");
    ASSERT_TRUE(preview && hotkeys && mouse);
    EXPECT_EQ(preview->Width()->GetValue(), 200);
    EXPECT_EQ(preview->Lines()->GetValue(), 30);
    EXPECT_EQ(hotkeys->SnippetsMode()->GetSelection(), 0);
    EXPECT_EQ(hotkeys->MenuCount()->GetValue(), "30");
    EXPECT_EQ(mouse->Mode()->GetSelection(), 0);
    ASSERT_TRUE(dialog->RunOk());
    wxConfigBase& c = *wxConfigBase::Get();
    EXPECT_EQ(c.ReadLong("/Options/PreviewFixedWidth", 0), 200);
    EXPECT_EQ(c.ReadLong("/Options/PreviewFixedLines", 0), 30);
    EXPECT_EQ(c.ReadLong("/Options/MenuSnippetsMode", -1), 0);
    EXPECT_EQ(c.ReadLong("/Options/MenuCountCHItem", -1), 30);
    EXPECT_EQ(c.ReadLong("/Options/MouseMode", -1), 0);
    EXPECT_EQ(host.live.MenuCountCHItem, 30);
    // The preview popup takes its new size.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "RefreshPreview"), host.calls.end());
}

TEST_P(OptionsDialog, PageEditsReachTheLiveOptionsAtOk)
{
    OpenConfig("[Options]\nMouseDelay=1000\nSleep=200\n");
    OpenDialog();
    auto* hotkeys = PageOf<COPHotKeys>("Hotkeys");
    auto* mouse = PageOf<COPMouse>("Mouse");
    auto* paste = PageOf<COPPaste>("Paste");
    ASSERT_TRUE(hotkeys && mouse && paste);
    // The hotkeys page: a refused number is dropped, the list is upper case.
    hotkeys->MenuCount()->SetValue("abc");
    hotkeys->ShortcutList()->SetValue("qwe");
    hotkeys->Toggle("ShowShortcutLabelsOnRight")->SetValue(true);
    // The mouse page: position 0 stands for 20 ms.
    EXPECT_EQ(mouse->Delay()->GetValue(), 5);
    EXPECT_EQ(mouse->DelayLabel()->GetLabel(), "1000 ms");
    mouse->Delay()->SetValue(0);
    mouse->UpdateDelayLabel();
    EXPECT_EQ(mouse->DelayLabel()->GetLabel(), "20 ms");
    mouse->Corner(1)->SetValue(true);
    // The paste page.
    paste->Delay()->SetValue(350);
    paste->OnDelaySlider();
    EXPECT_EQ(paste->DelayLabel()->GetLabel(), "350 ms");
    paste->CtrlV()->SetValue(true);
    // Nothing reaches the program before OK.
    EXPECT_EQ(host.live.MouseDelay, 1000);
    EXPECT_FALSE(host.live.PasteWithCtrlV);
    ASSERT_TRUE(dialog->RunOk());
    EXPECT_EQ(host.live.MenuCountCHItem, 10);
    EXPECT_EQ(host.live.ShortcutList, "QWE");
    EXPECT_TRUE(host.live.ShowShortcutLabelsOnRight);
    EXPECT_EQ(host.live.MouseDelay, 20);
    EXPECT_TRUE(host.live.MouseCorner2);
    EXPECT_EQ(host.live.Sleep, 350);
    EXPECT_TRUE(host.live.PasteWithCtrlV);
    wxConfigBase& c = *wxConfigBase::Get();
    EXPECT_EQ(c.Read("/Options/ShortcutList"), "QWE");
    EXPECT_EQ(c.ReadLong("/Options/MouseDelay", 0), 20);
    EXPECT_TRUE(c.ReadBool("/Options/MouseCorner2", false));
    EXPECT_FALSE(c.HasEntry("/Options/MenuCountCHItem"));
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "LabelsState"), host.calls.end());
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "ReloadMouse"), host.calls.end());
}

TEST_P(OptionsDialog, ChangedHotkeysRegisterBeforeAnySaveAndARefusalKeepsTheDialog)
{
    OpenConfig("[Options]\nHotKeysList=1,6,75;13,6,77;\n");
    OpenDialog();
    auto* hotkeys = PageOf<COPHotKeys>("Hotkeys");
    ASSERT_NE(hotkeys, nullptr);
    EXPECT_EQ(hotkeys->HotkeyButton(13)->GetLabel(), WindowsHotKey({'M', 6, 0, 0}).GetDisplayText());
    EXPECT_EQ(hotkeys->HotkeyButton(4)->GetLabel(), "None");
    hotkeys->SetEditedHotkey(13, WindowsHotKey{'J', 6, 0, 0});
    host.applyResult = false;
    EXPECT_FALSE(dialog->RunOk());
    EXPECT_EQ(wxConfigBase::Get()->Read("/Options/HotKeysList"), "1,6,75;13,6,77;");
    EXPECT_EQ(hotkeys->HotkeyButton(13)->GetLabel(), WindowsHotKey({'J', 6, 0, 0}).GetDisplayText());
    host.applyResult = true;
    ASSERT_TRUE(dialog->RunOk());
    EXPECT_EQ(GetHotkey(host.registered, 13), (WindowsHotKey{'J', 6, 0, 0}));
    EXPECT_EQ(GetHotkey(LoadHotkeyList(*wxConfigBase::Get()), 13), (WindowsHotKey{'J', 6, 0, 0}));
    // Registered once: a second OK finds nothing changed.
    host.calls.clear();
    ASSERT_TRUE(dialog->RunOk());
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "ApplyHotkeys"), 0);
}

TEST_P(OptionsDialog, RunAtLoginWritesAndRemovesTheAutostartEntry)
{
    OpenConfig("");
    const std::string entry = dir.File("xdg") + "/autostart/Kestrivon.desktop";
    OpenDialog();
    auto* general = PageOf<COPGeneral>("General");
    ASSERT_NE(general, nullptr);
    EXPECT_FALSE(general->Toggle("RunOnStartup")->GetValue());
    general->Toggle("RunOnStartup")->SetValue(true);
    ASSERT_TRUE(dialog->RunOk());
    ASSERT_TRUE(fs::exists(entry));
    struct stat st{};
    ASSERT_EQ(stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("Exec=" + dir.Path() + "/kestrivon"), std::string::npos) << text;
    CloseDialog();

    OpenDialog();
    general = PageOf<COPGeneral>("General");
    EXPECT_TRUE(general->Toggle("RunOnStartup")->GetValue());
    general->Toggle("RunOnStartup")->SetValue(false);
    ASSERT_TRUE(dialog->RunOk());
    EXPECT_FALSE(fs::exists(entry));
}

TEST_P(OptionsDialog, SoundListFollowsTheToggleAndTheFolder)
{
    fs::create_directory(dir.File("sounds"));
    std::ofstream(dir.File("sounds/Sound1.wav")) << "RIFF";
    std::ofstream(dir.File("sounds/beep.wav")) << "RIFF";
    OpenConfig("[Options]\nPlaySound=0\nPlaySoundFile=sound1.wav\n");
    OpenDialog();
    auto* general = PageOf<COPGeneral>("General");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->SoundList()->GetString(general->SoundList()->GetSelection()), "Sound1.wav");
    EXPECT_FALSE(general->SoundList()->IsEnabled());
    EXPECT_FALSE(general->PlayButton()->IsEnabled());
    general->Toggle("PlaySound")->SetValue(true);
    wxCommandEvent ev(wxEVT_CHECKBOX, general->Toggle("PlaySound")->GetId());
    ev.SetEventObject(general->Toggle("PlaySound"));
    general->Toggle("PlaySound")->GetEventHandler()->ProcessEvent(ev);
    EXPECT_TRUE(general->SoundList()->IsEnabled());
    EXPECT_TRUE(general->PlayButton()->IsEnabled());
    // The headless session has no sound server: the page says so.
    general->PlaySelected();
    EXPECT_TRUE(general->SoundNote()->IsShown());
    EXPECT_FALSE(general->SoundNote()->GetLabel().empty());
    ASSERT_TRUE(dialog->RunOk());
    // The entry's letter case differs from the stored name: rewritten.
    EXPECT_EQ(wxConfigBase::Get()->Read("/Options/PlaySoundFile"), "Sound1.wav");
    EXPECT_TRUE(wxConfigBase::Get()->ReadBool("/Options/PlaySound", false));
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "ReloadSound"), host.calls.end());
}

// The build puts a capture sound beside the program; it is the one chosen
// when the option is turned on. Without any, the page says why.
TEST_P(OptionsDialog, TheShippedSoundIsChosenAndAMissingOneIsExplained)
{
    OpenConfig("[Options]\nPlaySound=0\n");
    OpenDialog();
    auto* general = PageOf<COPGeneral>("General");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->SoundList()->GetCount(), 0u);
    EXPECT_TRUE(general->SoundNote()->IsShown());
    EXPECT_NE(general->SoundNote()->GetLabel().Find("no .wav file"), wxNOT_FOUND) << general->SoundNote()->GetLabel();
    ASSERT_EQ(dialog->CurrentPage(), general);
    ASSERT_TRUE(testsupport::Settle());
    Capture(ScreenRectOf(dialog)).Save(std::string("options-general-nosound-") + testsupport::ThemeName(GetParam()));
    CloseDialog();

    const fs::path shipped = fs::path(KESTRIVON_BINARY).parent_path() / "sounds" / "sound1.wav";
    ASSERT_TRUE(fs::exists(shipped)) << shipped;
    const std::string wav = ReadFile(shipped.string());
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    // Short: under a second of 16-bit mono at 44.1 kHz.
    EXPECT_LT(wav.size(), 44100u * 2);
    fs::create_directory(dir.File("sounds"));
    fs::copy_file(shipped, dir.File("sounds/sound1.wav"));
    OpenConfig("[Options]\nPlaySound=0\n");
    OpenDialog();
    general = PageOf<COPGeneral>("General");
    general->Toggle("PlaySound")->SetValue(true);
    wxCommandEvent ev(wxEVT_CHECKBOX, general->Toggle("PlaySound")->GetId());
    ev.SetEventObject(general->Toggle("PlaySound"));
    general->Toggle("PlaySound")->GetEventHandler()->ProcessEvent(ev);
    ASSERT_NE(general->SoundList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(general->SoundList()->GetString(general->SoundList()->GetSelection()), "sound1.wav");
    EXPECT_TRUE(general->PlayButton()->IsEnabled());
    EXPECT_FALSE(general->SoundNote()->IsShown());
}

TEST_P(OptionsDialog, ASettingsFileThatCannotBeWrittenKeepsTheDialogOpen)
{
    OpenConfig("[Options]\nSleep=200\n");
    OpenDialog();
    auto* paste = PageOf<COPPaste>("Paste");
    ASSERT_NE(paste, nullptr);
    paste->Delay()->SetValue(300);
    paste->OnDelaySlider();
    // The file's place is taken by a folder: the write cannot replace it.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(dialog->RunOk());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("could not be saved"), wxString::npos);
    // The user's choice is still on the page.
    EXPECT_EQ(paste->Delay()->GetValue(), 300);
    fs::remove(path);
    EXPECT_TRUE(dialog->RunOk());
    EXPECT_NE(ReadFile(path).find("Sleep=300"), std::string::npos);
}

TEST_P(OptionsDialog, RescaleRoundTripIsExact)
{
    OpenConfig("[Options]\nHotKeysList=1,6,75;13,6,77;\n");
    OpenDialog();
    // What every window on the screen looks like, page by page.
    struct State
    {
        wxWindow* w;
        double points;
        wxSize min;
        wxRect rect;
    };
    const auto onScreen = [this] {
        std::vector<State> out;
        std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
            if (!w->IsShownOnScreen())
                return;
            out.push_back({w, w->GetFont().GetFractionalPointSize(), w->GetMinSize(), w->GetRect()});
            for (wxWindow* c : w->GetChildren())
                if (!c->IsTopLevel())
                    walk(c);
        };
        walk(dialog);
        return out;
    };
    const auto eachPage = [&](const std::function<void(const PageShot&)>& visit) {
        for (const PageShot& p : kPages) {
            SCOPED_TRACE(p.id);
            ASSERT_TRUE(dialog->SelectPage(p.id));
            ASSERT_TRUE(testsupport::WaitPainted(dialog));
            visit(p);
        }
    };
    // The window manager answers a resize in its own time, and an answer to
    // an earlier one can still arrive after a later one was asked: a size is
    // read once the X window has the size the dialog holds and `wanted` holds.
    const auto sizeOnScreen = [this](const std::function<bool(wxSize)>& wanted) {
        const auto id = platform::WindowIdOfNativeHandle(dialog->GetHandle());
        return testsupport::PumpUntil([&] {
            const auto x = platform::WindowRect(id);
            const wxSize client = dialog->GetClientSize();
            return x && x->width == client.x && x->height == client.y && wanted(dialog->GetSize());
        });
    };
    ASSERT_TRUE(sizeOnScreen([](wxSize) { return true; }));
    std::map<std::string, std::vector<State>> before;
    eachPage([&](const PageShot& p) { before[p.id] = onScreen(); });
    const wxSize dialogSize = dialog->GetSize();
    const double titlePoints = dialog->Title()->GetFont().GetFractionalPointSize();

    SetInterfaceFontScale(1.25);
    dialog->ApplyScale();
    ASSERT_TRUE(testsupport::WaitPainted(dialog));
    EXPECT_EQ(dialog->LaidOutScale(), 1.25);
    EXPECT_TRUE(sizeOnScreen([&](wxSize s) { return s.x > dialogSize.x; }))
        << dialogSize.x << " stayed " << dialog->GetSize().x;
    EXPECT_DOUBLE_EQ(dialog->Title()->GetFont().GetFractionalPointSize(), titlePoints * 1.25);
    eachPage([&](const PageShot& p) {
        if (std::string(p.id) == "Database")
            return;
        const Shot shot = Capture(ScreenRectOf(dialog));
        shot.Save(wxString(p.file) + "-125-" + testsupport::ThemeName(GetParam()));
    });

    SetInterfaceFontScale(1.0);
    dialog->ApplyScale();
    ASSERT_TRUE(testsupport::WaitPainted(dialog));
    EXPECT_TRUE(sizeOnScreen([&](wxSize s) { return s == dialogSize; }))
        << dialogSize.x << "x" << dialogSize.y << " became " << dialog->GetSize().x << "x" << dialog->GetSize().y;
    ASSERT_TRUE(testsupport::WaitPainted(dialog));
    // Every window on every page is back with its font, its minimum size,
    // its size and its place.
    eachPage([&](const PageShot& p) {
        const std::vector<State> after = onScreen();
        const std::vector<State>& was = before[p.id];
        ASSERT_EQ(after.size(), was.size());
        for (size_t i = 0; i < was.size(); ++i) {
            const State& a = after[i];
            const State& b = was[i];
            ASSERT_EQ(a.w, b.w);
            SCOPED_TRACE(b.w->GetName() + " " + b.w->GetClassInfo()->GetClassName());
            EXPECT_DOUBLE_EQ(a.points, b.points);
            EXPECT_EQ(a.min, b.min);
            EXPECT_EQ(a.rect, b.rect);
        }
    });
    // The scale already in force changes nothing, not even the size.
    dialog->SetSize(dialog->GetSize() + wxSize(7, 3));
    const wxSize resized = dialog->GetSize();
    dialog->ApplyScale();
    EXPECT_EQ(dialog->GetSize(), resized);
}

TEST_P(OptionsDialog, AdvancedPageSavesWhatChangedWithinItsLimits)
{
    OpenConfig("[Options]\ncountLastClipsToShowLess=100\nCatchDataCopiedFromKestrivon=5\nTypeInDelay=3\n");
    host.layouts = 1;
    OpenDialog();
    auto* page = PageOf<COPAdvanced>("Advanced");
    ASSERT_NE(page, nullptr);
    // One keyboard layout: nothing to search in.
    EXPECT_FALSE(page->Toggle("SearchOtherKeyboardLayouts")->IsEnabled());
    // A stored choice it does not know shows the one the program runs with
    // (the default) and is not written.
    EXPECT_EQ(page->CaptureChoice()->GetSelection(), 1);
    page->Field("CountLastClipsToShowLess")->SetValue("0100"); // the same number
    page->Field("CountLastClipsToShowMore")->SetValue("0");    // refused
    page->Field("NumberOfDuplicateCheck")->SetValue("0");      // allowed: check off
    page->Field("TypeinDelay")->SetValue("35");                // stored as 20
    page->Field("TitleLength")->SetValue("abc");               // not a number
    page->Field("SearchString")->SetValue("https://search.example.org/?q={SelectedText}");
    page->Toggle("NewestClipsAtTheTop")->SetValue(true);
    ASSERT_TRUE(dialog->RunOk());
    wxConfigBase& c = *wxConfigBase::Get();
    EXPECT_EQ(c.ReadLong("/Options/CatchDataCopiedFromKestrivon", -1), 5);
    EXPECT_EQ(c.ReadLong("/Options/countLastClipsToShowLess", -1), 100);
    EXPECT_FALSE(c.HasEntry("/Options/countLastClipsToShowMore"));
    EXPECT_EQ(c.ReadLong("/Options/NumberOfDuplicateCheck", -1), 0);
    EXPECT_EQ(c.ReadLong("/Options/TypeInDelay", -1), 20);
    EXPECT_EQ(host.live.TypeInDelay, 20);
    EXPECT_FALSE(c.HasEntry("/Options/TitleLength"));
    EXPECT_EQ(host.live.SearchString, "https://search.example.org/?q={SelectedText}");
    EXPECT_TRUE(c.ReadBool("/Options/NewestClipsAtTheTop", false));
    for (const char* call : {"NewestTop", "Duplicates 0"})
        EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), call), host.calls.end()) << call;
    EXPECT_EQ(std::find(host.calls.begin(), host.calls.end(), "Less"), host.calls.end());
}
