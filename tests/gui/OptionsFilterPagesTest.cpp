// The application filter pages, the problem formats page and the Interface
// page inside the options dialog, with a host of their own and real
// programs of other processes: the "Add" menu offers a running peer, an
// entry added stops capture from that program and its hotkeys, odd paths
// and format lists are stored as they read back, "From Clipboard" reads
// the formats xclip offers, and the Interface page previews the look on
// the running program and Cancel takes it back exactly.

#include "KitShots.h"
#include "QuietOptionsHost.h"

#include "core/clips/ClipboardAccess.h"
#include "core/clips/ClipData.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/util/ProgramNames.h"
#include "core/options/FilterLists.h"
#include "core/program/ConfigFile.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentToggle.h"
#include "kit/MyTreeBase.h"
#include "options/CAddApplicationButton.h"
#include "options/COPFApplicationList.h"
#include "options/COPFProblemFormats.h"
#include "options/COPInterface.h"
#include "options/COptionsDlg.h"
#include "options/FilterListCard.h"
#include "options/OptionsHost.h"
#include "options/OptionsTree.h"
#include "platform/Clipboard.h"
#include "shell/HotkeyInput.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kittest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Returns the file's bytes unchanged. A file that can't be opened gives an empty string instead of
// an error, so a wrong path shows up only in the comparison that follows.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Stands in for the application behind the dialog: each question is answered at once from a field
// the test set beforehand, and each call leaves a trace to check. The counters and lists run on
// through the whole test, across several dialogs, so the tests compare running totals.
class FakeHost : public QuietOptionsHost
{
public:
    explicit FakeHost(const std::string& folder) : QuietOptionsHost(folder) {}

    void ShowError(wxWindow*, const wxString& text, const wxString&) override { messages.push_back(text); }

    void ShowMessage(wxWindow*, const wxString& text, const wxString&) override { messages.push_back(text); }
    bool AskYesNo(wxWindow*, const wxString& text, const wxString&) override
    {
        // Questions share one list with errors and messages, so a check on its size counts all
        // three kinds.
        messages.push_back(text);
        return yes;
    }
    bool AskText(wxWindow*, const wxString&, const wxString&, wxString& text) override
    {
        text = typed;
        return true;
    }
    bool ChooseSeveral(wxWindow*, const wxString&, const wxString&, const wxArrayString& choices,
                       wxArrayInt& selected) override
    {
        // Replaced on each call, so it shows the choices of the latest dialog only, while
        // choiceDialogs adds up.
        offered.assign(choices.begin(), choices.end());
        ++choiceDialogs;
        // Choices are matched by their exact text. If none equals pick, the dialog still counts as
        // confirmed, but with nothing selected.
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i] == pick)
                selected.Add(int(i));
        return true;
    }
    bool ChooseProgramFile(wxWindow*, wxString& path) override
    {
        path = file;
        return !file.empty();
    }
    bool ManageThemes(wxWindow*, std::vector<UserUiTheme>&, int, const wxString&, wxString& chosenId,
                      bool& selectionChanged, bool& apply) override
    {
        chosenId = wxString();
        selectionChanged = false;
        // Only this flag carries the test's wish; the theme selection is reported as unchanged.
        apply = applyNow;
        return true;
    }
    void ApplyLookPreview(bool toolbars) override { previews.push_back(toolbars); }
    void RequestRestart() override { ++restarts; }

    std::vector<wxString> messages;
    std::vector<wxString> offered;
    std::vector<bool> previews;
    wxString typed, pick, file;
    bool yes = true, applyNow = false;
    int choiceDialogs = 0, restarts = 0;
};

// text_peer copied under a name of our choosing, its window mapped.
struct Peer
{
    // Pumps events while the child starts, looking at its stderr in slices of 20 ms for at most 10
    // s. If the line never comes, window stays 0, which the test must check before using it.
    explicit Peer(const std::string& path) : child({path, "filter pages peer"})
    {
        if (testsupport::PumpUntil([&] { return child.WaitForStderr("READY ", 20ms); }, 10s)) {
            const std::string& err = child.StderrSoFar();
            // The number sits between the marker and the line end. With "READY 73\n" at the start,
            // at is 6, the newline is at 8, and substr(6, 2) gives "73".
            const size_t at = err.find("READY ") + 6;
            window = platform::WindowId(std::stoull(err.substr(at, err.find('\n', at) - at)));
        }
    }
    testsupport::Child child;
    platform::WindowId window = 0;
};

// Lets a HotkeyInput be built with no application behind it: actions are accepted and dropped, and
// no window is claimed as the program's own.
struct NoTarget : HotkeyActionTarget
{
    bool AcceptsHotkeyActions() override { return true; }
    bool OpenOfferedUpdate() override { return false; }
    void RunHotkeyAction(int) override {}
    bool IsOwnWindow(std::uint64_t) override { return false; }
    void ShowMainWindowAtMouse(bool) override {}
};

// Each test runs once per theme, the parameter being the bool that is turned into a UiTheme. The
// fixture owns the dialog and the current wxConfig object. A test opens the config first, then the
// dialog, and must fetch its page pointers anew after each OpenDialog.
class FilterPages : public ::testing::TestWithParam<bool>
{
protected:
    // Theme, font scale and row height preview are state of the whole process, so they are set
    // here before a dialog is built and put back in TearDown. Otherwise one test's look would leak
    // into the next.
    void SetUp() override
    {
        SetCurrentUiTheme(UiTheme(GetParam()));
        SetInterfaceFontScale(0);
        MyTreeBase::SetListRowHeightPreview(0);
        path = dir.File("kestrivon.cfg");
        setenv("XDG_CONFIG_HOME", dir.File("xdg").c_str(), 1);
    }
    // The dialog goes first, while the config it works with still exists. The temporary folder is
    // a member and outlives this method, so a config that saves itself on deletion still finds its
    // folder.
    void TearDown() override
    {
        CloseDialog();
        delete wxConfigBase::Set(nullptr);
        SetInterfaceFontScale(0);
        MyTreeBase::SetListRowHeightPreview(0);
        SetCurrentUiTheme(UiTheme(false));
        platform::clipboard::ReleaseOwnership();
        unsetenv("XDG_CONFIG_HOME");
    }
    void OpenConfig(const std::string& lines)
    {
        // The old config object must go before the file is written: a wxFileConfig saves pending
        // changes when destroyed and would overwrite the new lines. Set(nullptr) hands back the
        // old object, or null the first time, which delete accepts.
        delete wxConfigBase::Set(nullptr);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before CreateConfig reads it.
        std::ofstream(path) << lines;
        ConfigOutcome outcome;
        CreateConfig(wxString::FromUTF8(path), &outcome);
        // Get(false) doesn't create a default config on demand, so a failed CreateConfig is
        // noticed here.
        ASSERT_NE(wxConfigBase::Get(false), nullptr);
        host.live.Load(*wxConfigBase::Get());
    }
    // Shows the dialog without a modal loop, so the test goes on and drives it from outside. The
    // checks are EXPECT because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    COptionsDlg* OpenDialog(const char* page)
    {
        dialog = new COptionsDlg(nullptr, host);
        dialog->Show();
        EXPECT_TRUE(dialog->SelectPage(page));
        EXPECT_TRUE(testsupport::WaitPainted(dialog));
        return dialog;
    }
    // Does nothing when no dialog is open, so TearDown can call it after a test has already closed
    // its own. Page pointers taken from the dialog are invalid afterwards.
    void CloseDialog()
    {
        if (dialog) {
            testsupport::DestroyAndWait(dialog);
            dialog = nullptr;
        }
    }
    // Gives null both for a page that isn't there and for one of another type, so one null check
    // in the test covers both.
    template <class T>
    T* PageOf(const char* id)
    {
        return dynamic_cast<T*>(dialog->Page(id));
    }
    void Screenshot(const char* name)
    {
        // A list lays out its new rows at idle time and paints them after.
        wxTheApp->ProcessIdle();
        dialog->Refresh();
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        const Shot shot = Capture(ScreenRectOf(dialog));
        ASSERT_TRUE(shot.Ok());
        // The theme's name is part of the file name, so the runs for light and dark don't
        // overwrite each other's picture.
        shot.Save(wxString(name) + "-" + testsupport::ThemeName(GetParam()));
        // Samples one pixel just inside the page's top left corner, which must show the bare
        // background of the current theme. A control placed right in that corner would break this
        // check.
        const wxPoint at = dialog->CurrentPage()->GetScreenPosition();
        EXPECT_EQ(shot.At(at.x + 1, at.y + 1), GetUiTheme().WindowBackground);
    }
    // A running copy reports the copy's path as its program, which is how a test gets a process
    // under a name it chose. An existing target is replaced and missing folders are made.
    std::string CopyProgram(const std::string& from, const std::string& to)
    {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to;
    }
    // Clears every row before selecting, so the result is exactly the given rows. An empty list
    // leaves nothing selected.
    static void Select(wxListCtrl* list, std::initializer_list<long> rows)
    {
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        for (long r : rows)
            list->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // By wx convention, setting a selection from code sends no event. The event a user's pick
    // would cause is therefore built and processed here, before the call returns; without it the
    // page would not react.
    static void Choose(FluentComboBox* combo, int index)
    {
        combo->SetSelection(index);
        wxCommandEvent e(wxEVT_COMBOBOX, combo->GetId());
        e.SetEventObject(combo);
        e.SetInt(index);
        combo->GetEventHandler()->ProcessEvent(e);
    }

    // Must stay declared before host, which is built from its path: members are constructed in
    // this order and destroyed in reverse.
    testsupport::TempDir dir;
    std::string path;
    FakeHost host{dir.Path()};
    COptionsDlg* dialog = nullptr;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Themes, FilterPages, testsupport::LightAndDark(), testsupport::LightOrDark);

TEST_P(FilterPages, ProgramListsKeepOddPathsRefuseDuplicatesAndDelete)
{
    // The file holds doubled backslashes, which read back as single ones. The star separates
    // entries, and the empty entry between the two stars is dropped, so four pieces give three
    // rows.
    OpenConfig("[Options/Filters]\nProblemApps=C:\\\\Tools\\\\a.exe**/usr/bin/b*/usr/bin/b*\n");
    OpenDialog("ProblemApps");
    auto* page = PageOf<COPFApplicationList>("ProblemApps");
    ASSERT_NE(page, nullptr);
    // Stored duplicates load as they are.
    EXPECT_EQ(optionrows::ListTexts(page->List()), (std::vector<wxString>{"a.exe", "b", "b"}));

    // The shown names match without regard to case: refused, with a message.
    EXPECT_FALSE(page->AddApplicationToList("D:\\Other\\A.EXE", false));
    EXPECT_FALSE(page->AddApplicationToList("/opt/B", false));
    // A star inside a path is refused because the stored list is split at stars: this path would
    // read back as two entries.
    EXPECT_FALSE(page->AddApplicationToList("/tmp/split*here", false));
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[0], "This application is already in the list.");

    // Starts with 4 characters and grows by 101 a step, so it ends after 40 steps with 4044.
    std::string longPath = "/opt";
    while (longPath.size() < 4000)
        longPath += "/" + std::string(100, 'x');
    // A path with blanks, one with bytes that aren't valid UTF-8, and a very long one. Linux paths
    // are plain bytes, so each of them must survive storing.
    const std::vector<wxString> odd = {"/opt/My Tools/pass word.bin",
                                       ProgramPathFromBytes("/tmp/latin1-\xe9\xff/vault\xfe"),
                                       wxString::FromUTF8(longPath)};
    for (const wxString& p : odd)
        EXPECT_TRUE(page->AddApplicationToList(p, false)) << p;
    EXPECT_EQ(page->List()->GetItemText(3), "pass word.bin");
    Screenshot("options-problem-apps-filled");

    // Two selected go, and the new first entry is selected.
    Select(page->List(), {0, 2});
    // Runs the button's update handler now instead of at idle time, so its state matches the
    // selection just made.
    page->DeleteButton()->UpdateWindowUI();
    EXPECT_TRUE(page->DeleteButton()->IsEnabled());
    page->DeleteSelected();
    // Three stored and three added rows make six; without rows 0 and 2, four are left, beginning
    // with the remaining "b".
    EXPECT_EQ(page->List()->GetItemCount(), 4);
    EXPECT_EQ(page->List()->GetItemText(0), "b");
    EXPECT_EQ(page->List()->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    Select(page->List(), {});
    EXPECT_EQ(page->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
    page->DeleteButton()->UpdateWindowUI();
    EXPECT_FALSE(page->DeleteButton()->IsEnabled());

    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    // The file holds what reads back as the list.
    OpenConfig(ReadFile(path));
    // Read from a config built anew from the file, so the value has been through escaping and
    // parsing and isn't just what the dialog left in memory.
    const wxString stored = wxConfigBase::Get()->Read("/Options/Filters/ProblemApps", wxString());
    std::vector<wxString> expected = {"/usr/bin/b"};
    expected.insert(expected.end(), odd.begin(), odd.end());
    EXPECT_EQ(SplitProgramList(stored), expected);
    EXPECT_EQ(stored, JoinProgramList(expected));
}

TEST_P(FilterPages, AnAddedProgramIsExcludedFromCaptureAndHotkeys)
{
    // A window of another program under a name with a dot and a blank, and
    // xclip under a known name owning the clipboard.
    const std::string peerPath = CopyProgram(TEXT_PEER, dir.File("apps/notes tool.bin"));
    Peer peer(peerPath);
    ASSERT_NE(peer.window, 0u);
    const std::string xclip = CopyProgram("/usr/bin/xclip", dir.File("apps/vault-copy.bin"));
    std::ofstream(dir.File("secret.txt")) << "not for the history";
    // With -quiet, xclip stays in the foreground instead of forking, so the process that owns the
    // clipboard is this child and its pid can be compared.
    testsupport::Child owner({xclip, "-quiet", "-selection", "clipboard", "-i", dir.File("secret.txt")});
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == owner.Pid(); }, 5s));

    // Loads the filters from the current config on each call, so the same clipboard can be tried
    // before and after the dialog stores its lists. It needs an open config, and it is true only
    // when something was read and it isn't empty.
    const auto captured = [] {
        CaptureFilterOptions options;
        options.Load(*wxConfigBase::Get());
        MyUserFormatFilter user;
        MyPlaintTextFormatFilter plain;
        ConfigureCaptureFilters(options, user, plain);
        MyClipboardBase clipboard;
        clipboard.UseFormatFilter(&user);
        MCContentData clip;
        const bool read = clipboard.GetClipboardContent(clip) && !clip.IsEmpty();
        return read;
    };
    NoTarget target;
    HotkeyInput hotkeys(target);
    // Activation is only a request to the window system and takes effect later, so each round
    // checks first and asks again if the peer isn't in front yet.
    const auto peerInFront = [&] {
        return testsupport::PumpUntil([&] {
            if (platform::TopLevelWindow(platform::ForegroundWindow()) == peer.window)
                return true;
            platform::ActivateWindow(peer.window);
            return false;
        });
    };

    OpenConfig("");
    EXPECT_TRUE(captured());
    OpenDialog("HotkeyApps");
    auto* apps = PageOf<COPFApplicationList>("HotkeyApps");
    ASSERT_NE(apps, nullptr);
    // The menu lists the peer's program, never this one.
    wxMenu* menu = apps->AddButton()->BuildMenu();
    const std::vector<wxString>& offered = apps->AddButton()->OfferedPaths();
    const auto at = std::find(offered.begin(), offered.end(), wxString::FromUTF8(peerPath));
    ASSERT_NE(at, offered.end());
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(std::find(offered.begin(), offered.end(), wxString::FromUTF8(self)), offered.end());
    // Menu ids follow the order of OfferedPaths, so the third path offered, index 2, has the id
    // ID_FIRST_PROGRAM + 2.
    const int id = CAddApplicationButton::ID_FIRST_PROGRAM + int(at - offered.begin());
    ASSERT_NE(menu->FindItem(id), nullptr);
    EXPECT_EQ(menu->FindItem(id)->GetItemLabelText(), "notes tool.bin - " + wxString::FromUTF8(peerPath));
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), int(CAddApplicationButton::ID_SPECIFY_PATH));
    // The choice reaches the page through the event queue.
    apps->AddButton()->ChooseMenuEntry(id);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->List()->GetItemCount() == 1; }));
    EXPECT_EQ(apps->List()->GetItemText(0), "notes tool.bin");
    Screenshot("options-hotkey-apps-filled");

    // The file picker's path, on the problem applications page.
    ASSERT_TRUE(dialog->SelectPage("ProblemApps"));
    auto* problems = PageOf<COPFApplicationList>("ProblemApps");
    // Has to be set before the menu entry is chosen: the host's file picker returns it at once,
    // and an empty value would count as cancelled.
    host.file = wxString::FromUTF8(xclip);
    problems->AddButton()->BuildMenu();
    problems->AddButton()->ChooseMenuEntry(CAddApplicationButton::ID_SPECIFY_PATH);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return problems->List()->GetItemCount() == 1; }));
    EXPECT_EQ(problems->List()->GetItemText(0), "vault-copy.bin");
    // One OK stores both pages visited in this dialog; the capture and hotkey checks below each
    // depend on one of them.
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();

    // The clipboard still has the same owner and content as in the first call. Only the stored
    // list differs.
    EXPECT_FALSE(captured());
    hotkeys.SetExcludedApps(wxConfigBase::Get()->Read("/Options/HotKeyAppsFilter", wxString()));
    ASSERT_TRUE(peerInFront());
    EXPECT_TRUE(hotkeys.IsForegroundAppExcluded());
    // Another program's entry of the same base name does not exclude it.
    hotkeys.SetExcludedApps("/usr/bin/notes tool*");
    EXPECT_FALSE(hotkeys.IsForegroundAppExcluded());
}

TEST_P(FilterPages, ProblemFormatsRoundTripAndComeFromTheClipboard)
{
    // The escaped line ends turn into real ones on reading. Blank lines are dropped and "native"
    // falls to "Native", as case is ignored and the first spelling stays, so the page shows two
    // names.
    OpenConfig("[Options/Filters]\nProblemFormats=\\nCF_SYLK\\n\\n\\nNative\\nnative\\n\n");
    const std::string untouched = ReadFile(path);
    OpenDialog("ProblemFormats");
    auto* page = PageOf<COPFProblemFormats>("ProblemFormats");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Names(), (std::vector<wxString>{"CF_SYLK", "Native"}));
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    // Opened and closed without edits: the key is left as it was.
    EXPECT_EQ(wxConfigBase::Get()->Read("/Options/Filters/ProblemFormats", wxString()), "\nCF_SYLK\n\n\nNative\nnative\n");

    OpenDialog("ProblemFormats");
    page = PageOf<COPFProblemFormats>("ProblemFormats");
    // Typed in another case: nothing added, but the list counts as edited.
    page->BuildMenu();
    host.typed = "NATIVE";
    page->OnMenu(COPFProblemFormats::ID_MANUALLY);
    EXPECT_EQ(page->Names().size(), 2u);
    EXPECT_TRUE(page->Changed());

    // From the clipboard: the formats xclip offers, those listed left out.
    std::ofstream(dir.File("probe")) << "probe";
    testsupport::Child owner(
        {"xclip", "-quiet", "-selection", "clipboard", "-t", "application/x-kestrivon-probe", dir.File("probe")});
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return platform::ProcessOfWindow(platform::clipboard::OwnerWindow()) == owner.Pid(); }, 5s));
    // Set before the command, since the host answers the choice dialog immediately.
    host.pick = "application/x-kestrivon-probe";
    page->OnMenu(COPFProblemFormats::ID_FROM_CLIPBOARD);
    EXPECT_EQ(host.choiceDialogs, 1);
    EXPECT_NE(std::find(host.offered.begin(), host.offered.end(), host.pick), host.offered.end());
    EXPECT_EQ(page->Names(), (std::vector<wxString>{"CF_SYLK", "Native", "application/x-kestrivon-probe"}));
    // Again: the name is listed now, so it is not offered a second time.
    page->OnMenu(COPFProblemFormats::ID_FROM_CLIPBOARD);
    // The host replaces offered only when a dialog opens. The name's absence thus also shows that
    // a second dialog came up with the remaining formats.
    EXPECT_EQ(std::find(host.offered.begin(), host.offered.end(), host.pick), host.offered.end());
    // Ending xclip leaves the clipboard without an owner. The wait for owner 0 is needed because
    // the window system notices the exit with a delay.
    owner.Signal(SIGTERM);
    ASSERT_TRUE(owner.Wait(5s).has_value());
    ASSERT_TRUE(testsupport::PumpUntil([] { return platform::clipboard::OwnerWindow() == 0; }, 5s));
    const int dialogs = host.choiceDialogs;
    page->OnMenu(COPFProblemFormats::ID_FROM_CLIPBOARD); // empty clipboard: no dialog
    EXPECT_EQ(host.choiceDialogs, dialogs);

    // Row 0 is "CF_SYLK", so the two other names remain. As the list was edited, it is now written
    // in its tidy form, without the blank lines and the second "native".
    Select(page->List(), {0});
    page->OnDelete();
    Screenshot("options-problem-formats-filled");
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    EXPECT_EQ(wxConfigBase::Get()->Read("/Options/Filters/ProblemFormats", wxString()),
              "\nNative\napplication/x-kestrivon-probe\n");

    // Reset gives the built-in list, "image/x-bmp" once.
    OpenDialog("ProblemFormats");
    PageOf<COPFProblemFormats>("ProblemFormats")->OnReset();
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    const wxString reset = wxConfigBase::Get()->Read("/Options/Filters/ProblemFormats", wxString());
    // The built-in text is parsed and joined before comparing, because parsing removes duplicates
    // and the raw text would not match.
    EXPECT_EQ(reset, options::JoinFormatList(options::ParseFormatList(DefaultProblemFormats())));
    // This count of distinct names has to follow any change to the built-in list.
    EXPECT_EQ(options::ParseFormatList(reset).size(), 46u);
    EXPECT_NE(untouched, ReadFile(path));
}

TEST_P(FilterPages, TheInterfacePreviewsTheLookAndCancelTakesItBackExactly)
{
    OpenConfig("[Options]\nInterfaceFontScale=1.02\nListRowHeight=12\nTreeSelectionStyle=1\n"
               "PastedItemsHighlightStyle=2\nShowStarsInList=1\nToolbarSettings2=6\nTheme=1\n");
    const std::string before = ReadFile(path);
    // A copy taken before the dialog opens, since the previews write into host.live itself.
    const LiveOptions live = host.live;
    OpenDialog("Interface");
    auto* page = PageOf<COPInterface>("Interface");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Scale()->GetString(page->Scale()->GetSelection()), "100%"); // 1.02 shows as 100%
    // Entry 2 stands for the stored height of 12; further down, entry 8 gives 18.
    EXPECT_EQ(page->RowHeight()->GetSelection(), 2);
    EXPECT_EQ(page->Toolbar()->GetSelection(), 2);
    EXPECT_EQ(page->Theme()->GetSelection(), 1);
    Screenshot("options-interface");

    Choose(page->Scale(), 10); // 125%
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.25);
    EXPECT_DOUBLE_EQ(dialog->LaidOutScale(), 1.25); // the dialog rescaled at once
    Choose(page->RowHeight(), 8);
    EXPECT_EQ(MyTreeBase::GetListRowHeight(), 18);
    Choose(page->SelectionStyle(), 0);
    Choose(page->Highlight(), 1);
    Choose(page->Toolbar(), 0);
    EXPECT_EQ(host.live.TreeSelectionStyle, 0);
    EXPECT_EQ(host.live.PastedItemsHighlightStyle, 1);
    EXPECT_EQ(host.live.ToolbarSettings2, 0);
    EXPECT_EQ(host.previews.back(), true); // the toolbars are rebuilt for the new style
    Screenshot("options-interface-125");

    // Sends the Cancel button's event straight to the dialog. The dialog object lives on until
    // CloseDialog, so the page can still be asked below.
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(dialog->FindWindow(wxID_CANCEL));
    dialog->GetEventHandler()->ProcessEvent(cancel);
    EXPECT_FALSE(page->PreviewApplied());
    // Back to 1.02, not to the 100% the list showed: the undo has to use the remembered value, not
    // the selected entry.
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.02);
    EXPECT_EQ(MyTreeBase::GetListRowHeight(), 12);
    EXPECT_EQ(host.live.TreeSelectionStyle, live.TreeSelectionStyle);
    EXPECT_EQ(host.live.PastedItemsHighlightStyle, live.PastedItemsHighlightStyle);
    EXPECT_EQ(host.live.ToolbarSettings2, live.ToolbarSettings2);
    EXPECT_EQ(host.live.ShowStarsInList, live.ShowStarsInList);
    EXPECT_EQ(host.previews.back(), true); // and rebuilt back
    CloseDialog();
    EXPECT_EQ(host.restarts, 0);
    // Nothing of the preview reached the file.
    wxConfigBase& config = *wxConfigBase::Get();
    // The fallbacks given to these reads differ from the expected values, so a missing key fails
    // the check as well.
    EXPECT_EQ(config.ReadDouble("/Options/InterfaceFontScale", 0), 1.02);
    EXPECT_EQ(config.ReadLong("/Options/ListRowHeight", 0), 12);
    EXPECT_EQ(config.ReadLong("/Options/TreeSelectionStyle", -1), 1);
    EXPECT_EQ(config.ReadLong("/Options/PastedItemsHighlightStyle", -1), 2);
    EXPECT_EQ(config.ReadLong("/Options/ToolbarSettings2", -1), 6);
    EXPECT_NE(before, ReadFile(path)); // the remembered page only
    EXPECT_EQ(config.Read("/Options/OptionsPage", wxString()), "Interface");
}

TEST_P(FilterPages, InterfaceOkStoresTheLookAndAsksForARestartOnlyForTheTheme)
{
    // CustomTheme names a theme that isn't there. It still takes precedence over Theme=1, so the
    // page doesn't show entry 1, and OK then removes the key and stores 0.
    OpenConfig("[Options]\nInterfaceFontScale=1.02\nTheme=1\nCustomTheme=theme9\n");
    OpenDialog("Interface");
    auto* page = PageOf<COPInterface>("Interface");
    // A user theme that no longer exists shows "System".
    EXPECT_EQ(page->Theme()->GetSelection(), 0);
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Options/CustomTheme"));
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Options/Theme", -1), 0);
    EXPECT_EQ(host.restarts, 1);
    // Untouched, the scale keeps its stored value.
    EXPECT_EQ(wxConfigBase::Get()->ReadDouble("/Options/InterfaceFontScale", 0), 1.02);

    // Unchanged OK: no restart, no look option written.
    OpenDialog("Interface");
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    EXPECT_EQ(host.restarts, 1);
    // The key was never in this file, so finding it would mean that an untouched option had been
    // written.
    EXPECT_FALSE(wxConfigBase::Get()->HasEntry("/Options/ToolbarSettings2"));

    OpenDialog("Interface");
    page = PageOf<COPInterface>("Interface");
    // Scale and theme change together, yet restarts rises only by one, to 2: the scale takes
    // effect in the running program, and the theme asks for the restart.
    Choose(page->Scale(), 10);
    Choose(page->Theme(), 2);
    ASSERT_TRUE(dialog->RunOk());
    CloseDialog();
    EXPECT_EQ(wxConfigBase::Get()->ReadDouble("/Options/InterfaceFontScale", 0), 1.25);
    EXPECT_DOUBLE_EQ(GetInterfaceFontScale(), 1.25);
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Options/Theme", -1), 2);
    EXPECT_EQ(host.restarts, 2);

    // The theme manager's apply-now completes the dialog as OK does.
    OpenDialog("Interface");
    page = PageOf<COPInterface>("Interface");
    // Makes ManageThemes report that the theme should be applied now, though it reports no changed
    // selection.
    host.applyNow = true;
    page->OnManageThemes();
    EXPECT_TRUE(testsupport::PumpUntil([&] { return host.restarts == 3; }));
    // The dialog is hidden but not destroyed yet; TearDown does that through CloseDialog.
    EXPECT_FALSE(dialog->IsShown());
}
