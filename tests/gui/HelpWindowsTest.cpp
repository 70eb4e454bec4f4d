// The Help menu's windows against a fake main window: the first-run
// wizard's pages and flow, its sample clips on the real clipboard, the
// about box and its version information, what's new and the share prompt.
// Links go to a recording opener. Every window is photographed light and
// dark.

#include "gui/MessageBoxWatch.h"
#include "ThemedConfigTest.h"

#include "core/options/LiveOptions.h"
#include "core/help/ShareRules.h"
#include "core/help/VersionInfo.h"
#include "core/program/StartStatistics.h"
#include "help/AboutDlg.h"
#include "help/FirstRunWizard.h"
#include "help/HelpHost.h"
#include "help/ShareDlg.h"
#include "help/WhatsNewDlg.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentToggle.h"
#include "platform/NestedLoops.h"
#include "platform/ScreenCapture.h"
#include "support/EventWait.h"
#include "support/FakeDesktop.h"
#include "support/Process.h"
#include "support/Screenshots.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/hyperlink.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include "kit/LinkOffer.h"
#include "platform/DesktopServices.h"
#include "support/TempDir.h"

#include <chrono>
#include <functional>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include <wx/timer.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::ScreenRect;

namespace {

// Keeps what the windows ask of it in public counters and lists that the tests read, and answers
// from public fields the tests set beforehand. Nothing is restarted or quit for real, so a test
// survives the calls it provokes.
class FakeHelpHost : public HelpHost
{
public:
    explicit FakeHelpHost(wxWindow* window) : window(window) {}

    wxWindow* Window() override { return window; }
    // Recorded addresses land in links.opened. Once desktopLinks is set they go to that opener
    // instead and the recorder stays empty. The pointer is borrowed, not owned.
    platform::LinkOpener& Links() override { return desktopLinks ? *desktopLinks : links; }
    MyHotKeyControlWrapper* Hotkeys() override { return nullptr; }
    LiveOptions& LiveForChange() override { return live; }
    MyTabFrameBase* CatchTab() override { return nullptr; }
    std::vector<MyTabFrameBase*> Tabs() override { return {}; }
    bool IsPortable() override { return portable; }
    uint64_t CopiesAndPastes() override { return uses; }
    // Stores the callback instead of calling it, so the test decides when a capture counts as
    // finished. A second call replaces a callback that has not been run yet.
    void LetNextClipboardChangeThrough(std::function<void()> captured) override
    {
        ++letThrough;
        capture = std::move(captured);
    }
    void QuitAndRestart() override { ++restarts; }
    void WizardGone() override { wizardGone = true; }
    // The text is recorded before the box opens, so told is already filled while a modal box is
    // still on the screen. Entries have the form "caption: text".
    void Tell(wxWindow* parent, const wxString& text, const wxString& caption) override
    {
        told.push_back(caption + ": " + text);
        if (programBoxes)
            HelpHost::Tell(parent, text, caption);
    }
    bool AskYesNo(wxWindow*, const wxString& text, const wxString&) override
    {
        asked.push_back(text);
        return answer;
    }

    wxWindow* window;
    testsupport::FakeLinks links;
    platform::LinkOpener* desktopLinks = nullptr; // the real one, when set
    LiveOptions live;
    bool portable = false;
    uint64_t uses = 12345;
    int letThrough = 0;
    // Told when the capture of the change let through has answered.
    std::function<void()> capture;
    int restarts = 0;
    bool wizardGone = false;
    std::vector<wxString> told;
    std::vector<wxString> asked;
    bool answer = false;
    bool programBoxes = false; // also show the program's own message box
};

// A rectangle of the screen with its pixels: three bytes each, row after row without padding, so
// rgb holds width * height * 3 bytes. rect is in screen coordinates.
struct Shot
{
    ScreenRect rect;
    std::vector<std::uint8_t> rgb;
    ThemeColour At(int x, int y) const
    {
        const size_t i = (size_t(y - rect.y) * rect.width + size_t(x - rect.x)) * 3;
        return ThemeColour(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    // Counts exact matches only; a blended pixel, such as the edge of a letter, is not counted. An
    // empty capture gives 0.
    size_t Count(const ThemeColour& c) const
    {
        size_t n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += ThemeColour(rgb[i], rgb[i + 1], rgb[i + 2]) == c ? 1 : 0;
        return n;
    }
};

// Reads the screen rather than the window, so whatever covers the window ends up in the picture
// too. This is why ShowAndWait moves and raises a window first.
Shot Capture(const wxWindow* w)
{
    const wxRect r = w->GetScreenRect();
    const ScreenRect rect{r.x, r.y, r.width, r.height};
    return Shot{rect, platform::CaptureScreen(rect)};
}

// Shows a top-level window and waits until its client area shows `colour`
// near its bottom-left corner, then until it has painted.
void ShowAndWait(wxTopLevelWindow* w, const ThemeColour& colour)
{
    // Clear of the test's frame, and whole on the screen.
    w->Move(300, std::max(0, std::min(40, 800 - 40 - w->GetSize().y)));
    w->Show();
    w->Raise();
    // ASSERT_TRUE returns from the enclosing function on failure, which is why this helper and
    // SaveShot return void.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        if (!w->IsShownOnScreen())
            return false;
        // Three pixels in from the left and up from the bottom, in screen coordinates: a client
        // area 400 high is sampled at client point (3, 397).
        const wxPoint p = w->ClientToScreen(wxPoint(3, w->GetClientSize().y - 3));
        const std::vector<std::uint8_t> px = platform::CaptureScreen({p.x, p.y, 1, 1});
        // The size is checked before the bytes are read: a capture that gave no pixel counts as
        // "not yet" and is tried again.
        return px.size() == 3 && ThemeColour(px[0], px[1], px[2]) == colour;
    })) << "the window never showed its themed background";
    testsupport::WaitPainted(w);
}

// Saves the window as name-theme, one picture for each theme, so the light and dark runs don't
// overwrite each other. An empty capture fails the test before anything is saved.
void SaveShot(const wxWindow* w, const std::string& name, bool dark)
{
    const Shot shot = Capture(w);
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_TRUE(testsupport::SaveScreenshot(wxString(name) + "-" + testsupport::ThemeName(dark), shot.rgb,
                                            shot.rect.width, shot.rect.height));
}

// Sends the click event straight to the button's handlers, without mouse or focus. They have run
// by the time this returns, but whatever they queue has not. The button must exist, since a
// FindWindow result is passed in unchecked.
void Press(wxWindow* button)
{
    wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
    ev.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(ev);
}

// The clipboard as another program reads it; the loop runs meanwhile, so
// that this program can serve its own clipboard.
std::string ClipboardByXclip()
{
    // Child is read through its error stream, so both the clipboard text and the end marker are
    // sent there. The marker tells a finished read from one still waiting, even when the clipboard
    // is empty.
    testsupport::Child xclip({"/bin/sh", "-c", "xclip -o -selection clipboard 1>&2; echo '<end>' 1>&2"});
    // Waits in slices of 20 ms and lets the event loop run between them. One long wait would block
    // the loop that has to hand xclip the data.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return xclip.WaitForStderr("<end>", 20ms); }, 10s));
    std::string text = xclip.StderrSoFar();
    // The marker is cut off only where it ends the text: "Hello<end>\n" has 11 characters, the
    // marker 6, so "Hello" remains. After a timeout the text comes back as far as it was read.
    const std::string end = "<end>\n";
    if (text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
        text.resize(text.size() - end.size());
    return text;
}

// Gives the first open top-level window of type T, or null when there is none. It serves for
// dialogs that the code under test creates itself and never hands out.
template <typename T>
T* FindTopLevel()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w))
            return t;
    return nullptr;
}

// Gives each test a small main frame, a fresh fake host and, on request, the wizard. The test
// parameter says whether the run is dark.
class HelpWindows : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        // Fixes the language, because the tests compare titles, labels and messages with English
        // text.
        m_cfg->Write("/Options/Localization/LanguageStr", "en");
        // These addresses already carry a query, so a source tag has to be joined with "&": the
        // contact link is expected as "...?utm_nooverride=1&s=ab". They are set before any window
        // reads them.
        g_linkHome = "https://example.org/?utm_nooverride=1";
        g_linkContact = "https://example.org/contact?utm_nooverride=1";
        g_linkHelp = "https://example.org/help-center?utm_nooverride=1";
        // Covers x from 20 to 220, so windows that the tests move to x = 300 don't overlap it in
        // the pictures.
        frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(20, 20), wxSize(200, 150));
        frame->Show();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
        host = std::make_unique<FakeHelpHost>(frame);
    }
    void TearDown() override
    {
        // The wizard goes first, then the frame, and the host last: the windows hold a reference
        // to the host and must not outlive it. A test whose wizard has already destroyed itself
        // sets the pointer to null.
        if (wizard)
            testsupport::DestroyAndWait(wizard);
        testsupport::DestroyAndWait(frame);
        host.reset();
        ThemedConfigTest::TearDown();
    }
    bool Dark() const { return GetParam(); }

    // Remembers the wizard so that Next, Back and TearDown can reach it. It is moved clear of the
    // main frame.
    MyWizard* OpenWizard()
    {
        wizard = ShowFirstRunWizard(*host);
        wizard->Move(300, 40);
        return wizard;
    }
    // Presses the wizard's forward button and lets the queued work finish, so the new page is in
    // place for the checks that follow.
    void Next()
    {
        Press(wizard->FindWindow(wxID_FORWARD));
        testsupport::Settle();
    }
    void Back()
    {
        Press(wizard->FindWindow(wxID_BACKWARD));
        testsupport::Settle();
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<FakeHelpHost> host;
    // Not an owner in the C++ sense: null means there is nothing for TearDown to destroy.
    MyWizard* wizard = nullptr;
};

TEST_P(HelpWindows, WizardPagesInBothThemes)
{
    OpenWizard();
    const ThemeColour background = GetUiTheme().WindowBackground;
    ShowAndWait(wizard, background);
    EXPECT_EQ(wizard->GetTitle(), "Configuration Wizard for Kestrivon");
    // In the order of the help::WizardPage values, since the loop turns its index into a page
    // kind. A new page needs a name at the same position.
    const char* names[] = {"welcome", "hotkeys", "how-it-works", "practice", "quick-copy", "practice-2", "finish"};
    for (int i = 0; i < help::kWizardPageCount; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(wizard->CurrentPageKind(), help::WizardPage(i));
        if (help::WizardPage(i) == help::WizardPage::Practice1) {
            EXPECT_FALSE(wizard->NextButton()->IsEnabled());
            // Setting the value in code sends no event, so the tick event is sent by hand; without
            // it the wizard would not learn of the change and Next would stay disabled.
            wizard->UnderstoodBox()->SetValue(true);
            wxCommandEvent tick(wxEVT_CHECKBOX, MyWizard::ID_UNDERSTOOD);
            tick.SetEventObject(wizard->UnderstoodBox());
            tick.SetInt(1);
            wizard->UnderstoodBox()->GetEventHandler()->ProcessEvent(tick);
        }
        EXPECT_TRUE(wizard->NextButton()->IsEnabled());
        testsupport::Settle();
        testsupport::WaitPainted(wizard);
        // One capture serves both the saved picture and the colour check. In the check, size / 3
        // is the number of pixels and the second / 3 a third of them: a page of 600 by 400 needs
        // more than 80000 background pixels.
        const Shot shot = Capture(wizard);
        EXPECT_TRUE(testsupport::SaveScreenshot(wxString("first-run-wizard-") + names[i] + "-" +
                                                    testsupport::ThemeName(Dark()),
                                                shot.rgb, shot.rect.width, shot.rect.height));
        // The page is drawn in the theme: most of it is the background.
        EXPECT_GT(shot.Count(background), shot.rgb.size() / 3 / 3);
        // Nothing on the page is cut off at its bottom edge.
        wxWizardPage* page = wizard->Page(help::WizardPage(i));
        // Child rectangles are relative to the page, so their bottom can be compared with the
        // page's client height directly. The child's name is printed on failure.
        for (wxWindow* child : page->GetChildren())
            EXPECT_LE(child->GetRect().GetBottom(), page->GetClientSize().y) << child->GetName();
        // Next is not pressed on the last page, so the wizard is still open there and TearDown
        // closes it.
        if (i + 1 < help::kWizardPageCount)
            Next();
    }
    // Every page lays out within the wizard's page area.
    EXPECT_EQ(host->restarts, 0);
}

TEST_P(HelpWindows, WizardNextFollowsTheUnderstoodBox)
{
    OpenWizard();
    ShowAndWait(wizard, GetUiTheme().WindowBackground);
    wxButton* next = wizard->NextButton();
    ASSERT_TRUE(next);
    // Welcome, hotkeys and how-it-works: three presses lead to the first practice page, and Next
    // must be enabled before each.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(next->IsEnabled());
        Next();
    }
    ASSERT_EQ(wizard->CurrentPageKind(), help::WizardPage::Practice1);
    EXPECT_FALSE(next->IsEnabled()) << "Next waits for the box";
    wizard->UnderstoodBox()->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, MyWizard::ID_UNDERSTOOD);
    tick.SetEventObject(wizard->UnderstoodBox());
    tick.SetInt(1);
    wizard->UnderstoodBox()->GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(next->IsEnabled());

    // Back enables Next again for the page before; coming back with the box
    // still ticked keeps it enabled, unticked disables it.
    Back();
    EXPECT_EQ(wizard->CurrentPageKind(), help::WizardPage::HowItWorks);
    EXPECT_TRUE(next->IsEnabled());
    Next();
    EXPECT_TRUE(next->IsEnabled());
    // No event is sent this time, so Next is not told of the change. Leaving the page and coming
    // back must read the box afresh and disable the button.
    wizard->UnderstoodBox()->SetValue(false);
    Back();
    Next();
    EXPECT_FALSE(next->IsEnabled());
    wizard->UnderstoodBox()->SetValue(true);
    wizard->UnderstoodBox()->GetEventHandler()->ProcessEvent(tick);

    // Quick copy: going back stores nothing, Next stores a change.
    Next();
    ASSERT_EQ(wizard->CurrentPageKind(), help::WizardPage::HotKey2);
    // Set to true by hand after the page is shown, so that a false value after Back could only
    // have come from the page storing its toggle.
    host->live.AutomaticalyPasteClipAtQuickCopy = true;
    EXPECT_TRUE(wizard->QuickCopyToggle()->GetValue());
    wizard->QuickCopyToggle()->SetValue(false);
    Back();
    EXPECT_TRUE(host->live.AutomaticalyPasteClipAtQuickCopy);
    EXPECT_FALSE(m_cfg->HasEntry("/Options/AutomaticalyPasteClipAtQuickCopy"));
    Next();
    // Set again, so the result does not depend on whether the page reloaded its toggle when it was
    // shown a second time.
    wizard->QuickCopyToggle()->SetValue(false);
    Next();
    EXPECT_FALSE(host->live.AutomaticalyPasteClipAtQuickCopy);
    // The default is the opposite of the expected value, so a missing entry fails the check
    // instead of passing it.
    EXPECT_FALSE(m_cfg->ReadBool("/Options/AutomaticalyPasteClipAtQuickCopy", true));

    // The finish page's link opens the help centre through the opener.
    Next();
    ASSERT_EQ(wizard->CurrentPageKind(), help::WizardPage::Finish);
    auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(wizard->FindWindow(MyWizard::ID_HELP_LINK));
    ASSERT_TRUE(link);
    wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
    link->GetEventHandler()->ProcessEvent(click);
    ASSERT_EQ(host->links.opened.size(), 1u);
    EXPECT_EQ(host->links.opened[0], "https://example.org/help-center?utm_nooverride=1&s=wizard");

    // Cancelling and answering No keeps the wizard; Yes lets it go.
    host->answer = false;
    // The host answers the question at once from its answer field, so no box opens and the outcome
    // can be checked right after the press.
    Press(wizard->FindWindow(wxID_CANCEL));
    EXPECT_EQ(host->asked.size(), 1u);
    EXPECT_TRUE(wizard->IsShown());
    host->answer = true;
    Press(wizard->FindWindow(wxID_CANCEL));
    EXPECT_EQ(host->asked.size(), 2u);
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        wxTheApp->ProcessIdle(); // the queued destruction
        return host->wizardGone;
    })) << "a closed wizard is destroyed";
    // The wizard has destroyed itself; clearing the pointer keeps TearDown from destroying it
    // again.
    wizard = nullptr;
}

TEST_P(HelpWindows, WizardThemeChoiceRestartsOnlyOnAChange)
{
    m_cfg->Write("/Options/CustomTheme", "gone");
    OpenWizard();
    ShowAndWait(wizard, GetUiTheme().WindowBackground);
    FluentComboBox* theme = wizard->ThemeBox();
    ASSERT_EQ(theme->GetCount(), 3u) << "a custom theme that does not exist adds no entry";
    // Entry 1 is the light theme and entry 2 the dark one. With no usable custom theme, the box
    // must show the theme in use.
    EXPECT_EQ(theme->GetSelection(), Dark() ? 2 : 1);

    // The theme already in use: Next goes on without a restart.
    Next();
    EXPECT_EQ(host->restarts, 0);
    EXPECT_EQ(wizard->CurrentPageKind(), help::WizardPage::HotKey1);
    Back();

    // Starts at 1 so that the 0 found later must have been written by the theme change.
    m_cfg->Write("/Stat/Wizard", 1L);
    // Picks the built-in theme that is not in use. Next must then store its number, drop the
    // custom theme and ask for a restart, which the fake host only counts.
    theme->SetSelection(Dark() ? 1 : 2);
    Next();
    EXPECT_EQ(host->restarts, 1);
    EXPECT_EQ(m_cfg->ReadLong("/Options/Theme", -1), Dark() ? 1 : 2);
    EXPECT_FALSE(m_cfg->HasEntry("/Options/CustomTheme"));
    EXPECT_EQ(m_cfg->ReadLong("/Stat/Wizard", -1), 0) << "the restarted program shows the wizard again";
}

TEST_P(HelpWindows, WizardUserThemeIsOfferedAndKept)
{
    // A complete user theme, stored under the key that CustomTheme names. It becomes the fourth
    // entry, index 3, after the three built-in ones, and is listed by its Name rather than its
    // key.
    m_cfg->Write("/UserThemes/u1/Name", "Ocean");
    m_cfg->Write("/UserThemes/u1/Dark", Dark());
    m_cfg->Write("/Options/CustomTheme", "u1");
    OpenWizard();
    ShowAndWait(wizard, GetUiTheme().WindowBackground);
    FluentComboBox* theme = wizard->ThemeBox();
    ASSERT_EQ(theme->GetCount(), 4u);
    EXPECT_EQ(theme->GetString(3), "Ocean");
    EXPECT_EQ(theme->GetSelection(), 3);
    // The selection still matches the stored theme, so there is no restart and the CustomTheme
    // entry stays, unlike after a switch to a built-in theme.
    Next();
    EXPECT_EQ(host->restarts, 0);
    EXPECT_EQ(m_cfg->Read("/Options/CustomTheme"), "u1");
}

// The six samples reach the real clipboard in order, each once the one
// before has been captured (a capture read here, as the program's would);
// the button waits until the last one is.
TEST_P(HelpWindows, WizardSampleClipsReachTheClipboardInOrder)
{
    if (Dark())
        GTEST_SKIP() << "the clipboard does not depend on the theme";
    // The bold check box must get the width its bold label needs.
    testsupport::StderrCapture err;
    OpenWizard();
    ShowAndWait(wizard, GetUiTheme().WindowBackground);
    for (int i = 0; i < 3; ++i)
        Next();
    ASSERT_EQ(wizard->CurrentPageKind(), help::WizardPage::Practice1);
    // Lets the host open the real message box after recording the text. The watch is created
    // before the press, so it is in place whenever the box appears.
    host->programBoxes = true;
    kittest::BoxWatch box("first-run-wizard-samples-box-light", wxID_OK);
    Press(wizard->CopySamplesButton());
    EXPECT_FALSE(wizard->CopySamplesButton()->IsEnabled());

    std::vector<std::string> seen;
    const auto& clips = help::SampleClips();
    for (size_t i = 0; i < clips.size(); ++i) {
        ASSERT_TRUE(testsupport::PumpUntil([&] { return wizard->SamplesWritten() > int(i); }, 5s)) << i;
        // Reading the clipboard runs the event loop, which would give the wizard time to write the
        // next sample too early. The count checked next shows that it waited for the capture.
        seen.push_back(ClipboardByXclip());
        EXPECT_EQ(wizard->SamplesWritten(), int(i) + 1) << "written before sample " << i + 1 << " was captured";
        EXPECT_FALSE(wizard->CopySamplesButton()->IsEnabled()) << i;
        EXPECT_TRUE(host->told.empty()) << "done before the last sample was captured";
        ASSERT_TRUE(host->capture) << "sample " << i + 1 << " waits for no capture";
        // The stored callback is emptied before it runs. Running it may ask for the next capture
        // and store a new callback, which clearing afterwards would throw away.
        std::exchange(host->capture, {})();
    }
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !host->told.empty(); }, 5s));
    const std::vector<std::string> expected(clips.begin(), clips.end());
    EXPECT_EQ(seen, expected);
    // One request for each of the six samples; without it a write would not be announced to the
    // host.
    EXPECT_EQ(host->letThrough, 6);
    EXPECT_TRUE(wizard->CopySamplesButton()->IsEnabled());
    ASSERT_EQ(host->told.size(), 1u);
    EXPECT_EQ(host->told[0], "Message: Sample clips were copied to the clipboard.");
    // The box has its caption and icon and leaves the practice page in view.
    EXPECT_EQ(box.seen.title, "Message");
    EXPECT_TRUE(box.seen.icon);
    EXPECT_FALSE(box.seen.rect.IsEmpty());
    EXPECT_FALSE(box.seen.rect.Intersects(wizard->GetScreenRect()));
    // Focus moves through events, so it is waited for rather than checked at once.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == wizard->PracticeText(); }));
    EXPECT_EQ(err.Text().find("CRITICAL"), std::string::npos) << err.Text();
}

TEST_P(HelpWindows, AboutBoxCopiesTheVersionInformation)
{
    host->portable = true;
    auto* dlg = new AboutDlg(frame, *host);
    ShowAndWait(dlg, GetUiTheme().SurfaceBackground);
    EXPECT_EQ(dlg->GetTitle(), "About Kestrivon");
    SaveShot(dlg, "about", Dark());
    // The labels fit: none is wider than the dialog.
    for (wxWindow* child : dlg->GetChildren())
        EXPECT_LE(child->GetRect().GetRight(), dlg->GetClientSize().x) << child->GetName();

    Press(dlg->CopyButton());
    const std::string text = ClipboardByXclip();
    // First compared with the text built from the same host, then with fixed wording below, so an
    // error shared by the dialog and the generator still shows.
    EXPECT_EQ(wxString::FromUTF8(text), help::VersionInformation(GatherVersionFacts(*host)));
    // rfind with position 0 can match only at the start, so this means "begins with".
    EXPECT_EQ(text.rfind("Kestrivon 5.7.5 x64 portable\nRelease date: December 10, 2026\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nDays: 1; runs: 1; language: en\nHistory database: unavailable"), std::string::npos)
        << text;

    // Enter on a focused link opens it through the opener.
    std::vector<wxGenericHyperlinkCtrl*> links;
    for (wxWindow* child : dlg->GetChildren())
        if (auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(child))
            links.push_back(link);
    ASSERT_EQ(links.size(), 3u);
    links[1]->SetFocus();
    // The key handler goes by the focused link, so the key is sent only once the focus has really
    // arrived.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == links[1]; }));
    // The event goes to the dialog, not to the link: the dialog has to work out from the focus
    // which of the three links is meant. The second one is the contact link.
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(dlg);
    dlg->GetEventHandler()->ProcessEvent(enter);
    ASSERT_EQ(host->links.opened.size(), 1u);
    EXPECT_EQ(host->links.opened[0], "https://example.org/contact?utm_nooverride=1&s=ab");
    testsupport::DestroyAndWait(dlg);
}

// A desktop without a browser: its handler starts and fails; the window
// says so and offers the address, which Copy puts on the clipboard.
TEST_P(HelpWindows, ALinkTheDesktopCannotOpenIsOfferedToCopy)
{
    testsupport::TempDir bin;
    {
        // The inner block closes the file, so the script is completely written and no longer open
        // for writing when it is run.
        std::ofstream handler(bin.File("xdg-open"));
        handler << "#!/bin/sh\nexit 3\n";
    }
    ASSERT_EQ(::chmod(bin.File("xdg-open").c_str(), 0755), 0);
    // The old search path is kept for restoring. The temporary directory goes in front of it, so
    // this xdg-open is found before an installed one while the shell stays reachable.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
    host->desktopLinks = &platform::DesktopLinks();

    auto* dlg = new AboutDlg(frame, *host);
    ShowAndWait(dlg, GetUiTheme().SurfaceBackground);
    wxGenericHyperlinkCtrl* contact = nullptr;
    for (wxWindow* child : dlg->GetChildren())
        if (auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(child); link && link->GetURL().Contains("contact"))
            contact = link;
    ASSERT_TRUE(contact);

    wxString offered;
    bool copied = false;
    // The offer may run its own modal loop inside the click handler, and then no line after the
    // click would run until it closed. A timer fires in that loop too, so it can find and answer
    // the dialog.
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* offer = dynamic_cast<LinkOfferDlg*>(w); offer && offer->IsShownOnScreen()) {
                // Stopped first, because taking the picture may run the event loop and a further
                // tick would handle the same dialog again.
                watch.Stop();
                // Read before Copy is pressed, while the dialog is certain to be there.
                offered = offer->GetAddressField()->GetValue();
                SaveShot(offer, "link-offer", Dark());
                wxCommandEvent copy(wxEVT_BUTTON, LinkOfferDlg::ID_COPY);
                copy.SetEventObject(offer);
                offer->GetEventHandler()->ProcessEvent(copy);
                copied = offer->Copied();
                return;
            }
    });
    watch.Start(50);
    wxHyperlinkEvent click(contact, contact->GetId(), contact->GetURL());
    contact->GetEventHandler()->ProcessEvent(click);
    // The result is kept and asserted only after the search path is restored, so a failure here
    // does not leave the failing handler in place for later tests.
    const bool seen = testsupport::PumpUntil([&] { return !offered.empty(); }, 15s);
    watch.Stop();
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(seen) << "nothing said the link could not be opened";
    EXPECT_EQ(offered, contact->GetURL());
    EXPECT_TRUE(copied);
    EXPECT_EQ(wxString::FromUTF8(ClipboardByXclip()), contact->GetURL());
    testsupport::DestroyAndWait(dlg);
}

TEST_P(HelpWindows, WhatsNewOffersLayoutSearchWithTwoLayouts)
{
    // With one layout the toggle must not be created at all; with two it is there and takes the
    // live option's value. The links and the modal run are tested only in the second pass, hence
    // the single recorded address.
    for (size_t layouts : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(layouts);
        host->live.SearchOtherKeyboardLayouts = false;
        auto* dlg = new WhatsNewDlg(frame, *host, nullptr, layouts, true);
        ShowAndWait(dlg, GetUiTheme().SurfaceBackground);
        EXPECT_FALSE(dlg->RetentionToggle()->IsEnabled()) << "no history tab";
        EXPECT_FALSE(dlg->RetentionDays()->IsEnabled());
        EXPECT_EQ(dlg->RetentionDays()->GetValue(), 30);
        if (layouts == 1) {
            EXPECT_EQ(dlg->LayoutToggle(), nullptr);
            testsupport::DestroyAndWait(dlg);
            continue;
        }
        SaveShot(dlg, "whats-new", Dark());
        ASSERT_NE(dlg->LayoutToggle(), nullptr);
        EXPECT_FALSE(dlg->LayoutToggle()->GetValue());
        // The whole page shows without scrolling on this screen.
        EXPECT_LE(dlg->GetSize().y, 800);

        auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(wxWindow::FindWindowByName("hyperlink", dlg));
        ASSERT_TRUE(link);
        wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
        link->GetEventHandler()->ProcessEvent(click);
        ASSERT_EQ(host->links.opened.size(), 1u);
        EXPECT_EQ(host->links.opened[0], "https://example.org/version/5.75");

        // Continue ends the modal run and applies the toggle.
        dlg->LayoutToggle()->SetValue(true);
        // ShowModal shows the dialog itself, so it is hidden first. The closing call is queued
        // beforehand and runs inside the modal loop; called directly it would come too early, and
        // without it ShowModal would not return.
        dlg->Hide();
        dlg->CallAfter([dlg] { dlg->ApplyAndClose(); });
        EXPECT_EQ(dlg->ShowModal(), wxID_OK);
        EXPECT_TRUE(host->live.SearchOtherKeyboardLayouts);
        EXPECT_TRUE(m_cfg->ReadBool("/Options/SearchOtherKeyboardLayouts", false));
        EXPECT_TRUE(host->asked.empty()) << "no retention change, no question";
        testsupport::DestroyAndWait(dlg);
    }
}

TEST_P(HelpWindows, ShareButtonsOpenOurOwnSharingPages)
{
    m_cfg->Write("/Stat/FirstRun", 0L);
    auto* dlg = new ShareDlg(frame, *host);
    // The prompt keeps the toolkit's own colours.
    const wxColour bg = dlg->GetBackgroundColour();
    ShowAndWait(dlg, ThemeColour(bg.Red(), bg.Green(), bg.Blue()));
    SaveShot(dlg, "share-prompt", Dark());
    const wxString message = dlg->Message()->GetValue();
    // The host's 12345 uses appear as "12 345", grouped in threes, and the share address is tagged
    // "s=share".
    EXPECT_EQ(message, "I have used Kestrivon 12 345 times. It has been a real time saver! https://example.org/?s=share");
    auto* usage = dynamic_cast<wxStaticText*>(dlg->FindWindow(ShareDlg::ID_USAGE));
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->GetLabel(), "You have used Kestrivon 12 345 times");

    // Post copies the message first, then opens the post page.
    Press(dlg->FindWindow(ShareDlg::ID_SHARE_POST));
    EXPECT_EQ(ClipboardByXclip(), message.utf8_string());
    EXPECT_EQ(dlg->Status()->GetLabel(), "Message copied. Paste it into your post.");
    EXPECT_TRUE(dlg->StatusTimer().IsRunning());
    // Compose sends the edited text as it stands.
    dlg->Message()->SetValue(wxString::FromUTF8("Отличная программа https://example.org/?s=share"));
    Press(dlg->FindWindow(ShareDlg::ID_SHARE_COMPOSE));
    // Calls the share function directly for this target instead of pressing a button.
    dlg->Share(help::ShareTarget::Messenger);
    Press(dlg->FindWindow(ShareDlg::ID_COMMUNITY));
    // Post passes only the address, compose the whole text, and the messenger the address and the
    // text separately, without the space between them. Text is percent-encoded as UTF-8: the first
    // letter is the bytes D0 9E, so "%D0%9E", and a space becomes "%20". The comparison also fixes
    // the order and number of opened pages.
    const std::vector<std::string> expected = {
        "https://example.org/share/post?u=https%3A%2F%2Fexample.org%2F%3Fs%3Dshare",
        "https://example.org/share/compose?text=%D0%9E%D1%82%D0%BB%D0%B8%D1%87%D0%BD%D0%B0%D1%8F%20%D0%BF%D1%80%D0%BE"
        "%D0%B3%D1%80%D0%B0%D0%BC%D0%BC%D0%B0%20https%3A%2F%2Fexample.org%2F%3Fs%3Dshare",
        "https://example.org/share/url?url=https%3A%2F%2Fexample.org%2F%3Fs%3Dshare&text=%D0%9E%D1%82%D0%BB%D0%B8%D1%87"
        "%D0%BD%D0%B0%D1%8F%20%D0%BF%D1%80%D0%BE%D0%B3%D1%80%D0%B0%D0%BC%D0%BC%D0%B0",
        "https://example.org/community",
    };
    EXPECT_EQ(host->links.opened, expected);
    testsupport::DestroyAndWait(dlg);

    // "Don't ask me again" switches the automatic prompt off; the dialog is
    // the innermost loop while it runs, and none is left after it.
    bool innermost = false;
    // Queued before RunShareDialog, which blocks until its dialog ends. The call runs inside that
    // dialog's loop, finds it by type, ticks the box and closes it.
    frame->CallAfter([&innermost] {
        auto* share = FindTopLevel<ShareDlg>();
        ASSERT_TRUE(share);
        innermost = platform::loops::InnermostDialog() == share->GetHandle();
        share->DontAskAgain()->SetValue(true);
        share->EndModal(wxID_CANCEL);
    });
    RunShareDialog(*host);
    // The default of 1 makes sure that a 0 was really stored, although the dialog ended with
    // Cancel.
    EXPECT_EQ(m_cfg->ReadLong("/Stat/showShareMesageAfteXCount", 1), 0);
    EXPECT_TRUE(innermost);
    EXPECT_FALSE(platform::loops::AnyOpen());
}

// Runs every test above twice, once in each theme, with the theme in the test's name.
INSTANTIATE_TEST_SUITE_P(Theme, HelpWindows, testsupport::LightAndDark(), testsupport::LightOrDark);

} // namespace
