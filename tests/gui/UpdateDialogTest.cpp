// The update dialog's states, driven by jobs the test finishes by hand, in
// the light and the dark theme, with a picture of each state.

#include "gui/ThemedConfigTest.h"

#include "core/program/Languages.h"
#include "core/updates/UpdateClient.h"
#include "platform/ScreenCapture.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/TestClock.h"
#include "support/TestKeyPair.h"
#include "support/TlsTestServer.h"
#include "kit/UiThemeSetup.h"
#include "updates/UpdateDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/intl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>

using namespace AppUpdate;

namespace {

// The wall-clock second that the test clock gives the dialog. The tests look for it in
// /updates/LastCheck, so a stamp taken from any other clock than the dialog's own option would
// show.
constexpr std::int64_t kNow = 1'800'000'000;

// Builds a feed whose newest release is `version`, followed by notes for 5.8 and 5.75. Against
// this program 5.9 counts as an update, and its notes are expected to stop after 5.8; a feed
// naming 5.75 itself counts as up to date. Without `portablePackage` the portable address and size
// keep their defaults.
FeedInfo Feed(const wxString& version, bool portablePackage = true)
{
    FeedInfo feed;
    feed.version = version;
    feed.installerUrl = "https://example.org/setup.exe";
    feed.installerSize = 2048;
    if (portablePackage) {
        feed.portableUrl = "https://example.org/p.zip";
        // The tests' percentages rest on this size: 100000 bytes received of 200000 read as 50%.
        feed.portableSize = 200000;
    }
    feed.releases = {{version, "Faster search.\nFewer crashes."}, {"5.8", "Labels."}, {"5.75", "Old."}};
    return feed;
}

// Plays the last step of a job's worker by hand. The flag `done` is set after the feed and the
// result, so that whoever sees it set finds the rest in place.
void Finish(const JobPtr& job, bool ok, const FeedInfo& feed = {})
{
    // A download job keeps the feed it was started with. Callers finish downloads without naming a
    // feed, and the empty default would otherwise overwrite it.
    if (!job->download)
        job->feed = feed;
    job->result = ok;
    job->done = true;
}

// Runs the dialog over a plain frame, once for each theme. The jobs the dialog asks for go through
// the starter given in Open(), which notes them in `started`, and a test moves the dialog on by
// changing a job's fields and pumping events until the new state shows.
class UpdateDialogTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(20, 20), wxSize(200, 120));
        frame->Show();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // The dialog goes before the frame, since a window deletes its children with it and this
        // delete would then hit a dead dialog. Tests that delete the dialog themselves set the
        // pointer to null, which makes this line do nothing.
        delete dialog;
        testsupport::DestroyAndWait(frame);
        ThemedConfigTest::TearDown();
    }

    // Shows a dialog for `job`. A null job makes the dialog start a check of its own, a finished
    // one is used as it is. The pointer is overwritten here, so a test that opens a second dialog
    // has to delete the first one before.
    UpdateDialog* Open(JobPtr job, bool portable = true, JobStarter realJobs = {})
    {
        UpdateDialog::Options options;
        options.portable = portable;
        options.clock = &clock;
        options.openDownloadPage = [this] { ++downloadPageOpened; };
        // `realJobs` is captured by value because the dialog calls this long after Open() has
        // returned. Both ways put the job into `started`, so the tests can count starts whichever
        // is used.
        options.startJob = [this, realJobs](bool download, const FeedInfo& feed) {
            if (realJobs) {
                started.push_back(realJobs(download, feed));
                return started.back();
            }
            // Nothing works on this job: it stays unfinished until the test writes its fields.
            auto j = std::make_shared<Job>();
            j->download = download;
            j->feed = feed;
            j->settings.portable = true;
            started.push_back(j);
            return j;
        };
        dialog = new UpdateDialog(frame, std::move(job), std::move(options));
        dialog->Move(300, 60);
        dialog->Show();
        dialog->Raise();
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns nothing.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        return dialog;
    }

    bool WaitStatus(const wxString& text)
    {
        // Compares the whole label, line breaks included. Where the dialog wraps a long text, the
        // tests replace the breaks first and compare by themselves.
        return testsupport::PumpUntil([&] { return dialog->Status()->GetLabel() == text; });
    }

    // Hands the button's event straight to the dialog without asking whether the button is
    // enabled. The tests use this to press Update after a refused package and see that the dialog
    // itself starts nothing.
    void Click(int id)
    {
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(dialog->FindWindow(id));
        dialog->GetEventHandler()->ProcessEvent(ev);
    }

    // The buttons as the state table gives them.
    void ExpectButtons(bool update, bool skip, const wxString& third)
    {
        EXPECT_EQ(dialog->UpdateButton()->IsEnabled(), update);
        EXPECT_EQ(dialog->SkipButton()->IsEnabled(), skip);
        EXPECT_EQ(dialog->LaterButton()->GetLabel(), third);
    }

    // Saves a picture of the dialog as update-dialog-<state>-dark.png or -light.png. Its
    // assertions end this method but not the test that called it.
    void Shoot(const std::string& state)
    {
        dialog->Raise();
        dialog->Update();
        // One pixel inside the client area, 4 from its left and 4 from its bottom edge; with a
        // client height of 300 it lies in row 296.
        const wxPoint corner = dialog->GetScreenPosition() + dialog->GetClientAreaOrigin() +
                               wxPoint(4, dialog->GetClientSize().y - 4);
        // The themed background shows at the bottom edge once it is painted.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            const auto px = platform::CaptureScreen({corner.x, corner.y, 1, 1});
            return px.size() == 3 && ThemeColour(px[0], px[1], px[2]) == GetUiTheme().WindowBackground;
        })) << "the dialog never showed its themed background";
        ASSERT_TRUE(testsupport::WaitPainted(dialog));
        ASSERT_TRUE(testsupport::WaitButtonsLookEnabled(dialog, dialog->LaterButton()));
        const wxRect r = dialog->GetScreenRect();
        const auto rgb = platform::CaptureScreen({r.x, r.y, r.width, r.height});
        // The copy below fills the image's own buffer, which holds three bytes for each pixel. A
        // capture of another length would leave part of it unset or run past its end.
        ASSERT_EQ(rgb.size(), std::size_t(r.width) * r.height * 3);
        // The list of image handlers belongs to the whole program and this method runs many times,
        // so the handler is added once.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        wxImage img(r.width, r.height);
        std::copy(rgb.begin(), rgb.end(), img.GetData());
        const wxString dir = wxFileName(KESTRIVON_BINARY).GetPath() + "/../screenshots";
        wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(img.SaveFile(dir + "/update-dialog-" + state + (GetParam() ? "-dark" : "-light") + ".png",
                                 wxBITMAP_TYPE_PNG));
        // The status line is not clipped: its text fits the dialog.
        EXPECT_LE(dialog->Status()->GetBestSize().x, dialog->GetClientSize().x);
    }

    TestClock clock{1000, kNow};
    wxFrame* frame = nullptr;
    UpdateDialog* dialog = nullptr;
    // The jobs in the order the dialog asked for them. The shared pointers keep a job readable
    // after its dialog is deleted, which the checks of the cancel flag need.
    std::vector<JobPtr> started;
    int downloadPageOpened = 0;
};

} // namespace

TEST_P(UpdateDialogTest, CheckOfferDownloadFailRetryDone)
{
    Open(nullptr);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started[0]->download) << "without a job the dialog checks by itself";
    EXPECT_EQ(dialog->Status()->GetLabel(), "Checking for updates...");
    EXPECT_TRUE(dialog->Progress()->IsShown());
    EXPECT_FALSE(dialog->Notes()->IsShown());
    ExpectButtons(false, false, "&Later");
    Shoot("checking");

    Finish(started[0], true, Feed("5.9"));
    ASSERT_TRUE(WaitStatus("Kestrivon 5.9 is available"));
    EXPECT_FALSE(dialog->Progress()->IsShown());
    EXPECT_TRUE(dialog->Notes()->IsShown());
    ExpectButtons(true, true, "&Later");
    // The releases newer than this program, newest first. The feed's 5.75 entry is left out.
    EXPECT_EQ(dialog->Notes()->GetValue(),
              "Kestrivon 5.9\n\nFaster search.\nFewer crashes.\n\nKestrivon 5.8\n\nLabels.");
    EXPECT_TRUE(dialog->Offered());
    EXPECT_EQ(ReadUpdateTimestamp(*m_cfg, "/updates/LastCheck"), kNow);
    Shoot("offer");

    Click(wxID_OK);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(started[1]->download);
    EXPECT_EQ(started[1]->feed.portableUrl, "https://example.org/p.zip");
    ExpectButtons(false, false, "&Cancel");
    started[1]->received = 100000;
    ASSERT_TRUE(WaitStatus("Downloading update: 50%"));
    EXPECT_EQ(dialog->Progress()->GetValue(), 50);
    EXPECT_TRUE(dialog->Progress()->IsShown());
    Shoot("downloading");

    // No refusal is set, so this counts as a download that did not arrive, and Update stays
    // enabled for another try. A refused package disables it.
    Finish(started[1], false);
    ASSERT_TRUE(WaitStatus("Could not download the update. Please try again."));
    ExpectButtons(true, true, "&Later");
    EXPECT_TRUE(dialog->IsShown()) << "a failure never ends the dialog by itself";
    Shoot("download-failed");

    // The verified package is checked and unpacked before the dialog ends.
    Click(wxID_OK);
    ASSERT_EQ(started.size(), 3u);
    started[2]->staging = true;
    ASSERT_TRUE(WaitStatus("Preparing the update..."));
    EXPECT_TRUE(dialog->Progress()->IsShown());
    Shoot("preparing");

    // The stored value is made the opposite of the box, so the true read at the end can only come
    // from the dialog storing it.
    m_cfg->Write("/updates/CCheckForUpdates", false);
    dialog->AutoCheck()->SetValue(true);
    Finish(started[2], true);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !dialog->IsShown(); }));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    // The caller gets the job that succeeded, the third one started, and not the failed download
    // before it.
    EXPECT_EQ(dialog->Job(), started[2]);
    EXPECT_TRUE(m_cfg->ReadBool("/updates/CCheckForUpdates", false)) << "the box is stored";
}

// A package that arrives whole but is refused says why and is not offered
// again: fetching it again would give the same file. The download is real,
// from a local server, with a signature of another key.
TEST_P(UpdateDialogTest, RefusedPackageSaysWhyAndIsNotFetchedAgain)
{
    testsupport::TlsTestServer server;
    ASSERT_TRUE(server.Ok());
    testsupport::TempDir dir;
    testsupport::TestKeyPair releaseKey, otherKey;
    // 4 bytes of zip signature and 4092 of filling make 4096. The feed is given this very size
    // further down, which leaves the signature as the one thing that does not match.
    const std::string package = "PK\x03\x04" + std::string(4092, 'z');
    server.Route("/p.zip", testsupport::TlsTestServer::Ok200(package));
    JobSettings settings;
    settings.downloadFolder = wxString::FromUTF8(dir.Path()) + "/Updates/";
    settings.portable = true;
    settings.publicKeyPem = releaseKey.PublicPem();
    settings.http.caPem = server.CaPem();
    settings.http.connectTo = server.ConnectTo();
    settings.http.noProxy = true;
    auto runner = std::make_unique<JobRunner>();
    FeedInfo feed = Feed("5.9");
    feed.portableSize = std::uint32_t(package.size());
    feed.portableSignature = otherKey.Sign(package);
    auto check = std::make_shared<Job>();
    Finish(check, true, feed);
    Open(check, true, [&](bool download, const FeedInfo& f) { return runner->Start(download, f, settings); });
    ASSERT_TRUE(WaitStatus("Kestrivon 5.9 is available"));
    Click(wxID_OK);
    ASSERT_EQ(started.size(), 1u);
    // A real transfer runs on a worker here, hence the longer limit.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return started[0]->done.load(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitStatus("The update package was refused: its signature did not verify."))
        << dialog->Status()->GetLabel();
    ExpectButtons(false, true, "&Later");
    Shoot("package-refused");
    Click(wxID_OK);
    EXPECT_EQ(started.size(), 1u) << "the refused file is not fetched again";
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/p.zip"});
    // The dialog goes before the runner, because its starter calls through `runner`. Emptying
    // `started` lets the second half count from zero.
    delete dialog;
    dialog = nullptr;
    started.clear();
    runner.reset();

    // What staging refuses is named as staging gave it, wrapped to the width.
    auto staged = std::make_shared<Job>();
    Finish(staged, true, Feed("5.9"));
    Open(staged);
    ASSERT_TRUE(WaitStatus("Kestrivon 5.9 is available"));
    Click(wxID_OK);
    ASSERT_EQ(started.size(), 1u);
    // The reason is written before Finish() sets `done`, as the dialog may read it as soon as the
    // job counts as finished.
    started[0]->refusal = Job::Refusal::Contents;
    started[0]->stageError = "Archive must contain exactly one Kestrivon executable.";
    Finish(started[0], false);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        wxString label = dialog->Status()->GetLabel();
        label.Replace("\n", " ");
        return label == "The update package was refused: Archive must contain exactly one Kestrivon executable.";
    })) << dialog->Status()->GetLabel();
    ExpectButtons(false, true, "&Later");
    Click(wxID_OK);
    EXPECT_EQ(started.size(), 1u);
}

// Escape goes through the third button in every state, as its close box
// does, also after the user clicked Update and the dialog disabled that
// button under the keyboard: at the offer, while downloading (Cancel),
// after a failed download and after a refused package (Later); in English,
// and in German at 150 %, with a picture of each state.
TEST_P(UpdateDialogTest, EscapeEndsEveryStateThroughTheThirdButton)
{
    // The table is built before German is installed. The status is therefore a function,
    // translated when it is called, and the button's label is kept in English and looked up at the
    // comparison.
    struct Case
    {
        const char* name;
        bool clickUpdate;
        std::function<void(const JobPtr& download)> then;  // with the download the click started
        std::function<wxString()> status;                   // in the language installed
        const char* third;
    };
    const Case cases[] = {
        {"offer", false, nullptr, [] { return wxString::Format(_("Kestrivon %s is available"), "5.9"); }, "&Later"},
        {"downloading", true, [](const JobPtr& d) { d->received = 100000; },
         [] { return wxString::Format(_("Downloading update: %u%%"), 50u); }, "&Cancel"},
        {"download-failed", true, [](const JobPtr& d) { Finish(d, false); },
         [] { return _("Could not download the update. Please try again."); }, "&Later"},
        {"package-refused", true,
         [](const JobPtr& d) {
             d->refusal = Job::Refusal::Signature;
             Finish(d, false);
         },
         [] { return _("The update package was refused: its signature did not verify."); }, "&Later"},
    };
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "German at 150 %" : "English at 100 %");
        // Lives for one pass of the loop. English runs first, so it never sees the German
        // catalogue.
        std::unique_ptr<wxLocale> language;
        if (german) {
            AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
            ASSERT_TRUE(InstallLanguage(language, wxLANGUAGE_GERMAN));
            SetInterfaceFontScale(1.5);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Jobs of the case before would otherwise satisfy the wait for a single started job.
            started.clear();
            auto check = std::make_shared<Job>();
            Finish(check, true, Feed("5.9"));
            Open(check);
            ASSERT_TRUE(WaitStatus(wxString::Format(_("Kestrivon %s is available"), "5.9")));
            // The click below goes through the screen and not as an event to the dialog, so the
            // button has to be ready for the mouse first.
            ASSERT_TRUE(testsupport::WaitButtonsLookEnabled(dialog, dialog->UpdateButton()));
            // As the user clicks: Update takes the keyboard focus; a click on
            // the text only brings the dialog to the front.
            wxWindow* clicked = c.clickUpdate ? static_cast<wxWindow*>(dialog->UpdateButton()) : dialog->Status();
            wxUIActionSimulator sim;
            const wxRect r = clicked->GetScreenRect();
            sim.MouseMove(r.GetPosition() + r.GetSize() / 2);
            sim.MouseClick();
            if (c.clickUpdate) {
                ASSERT_TRUE(testsupport::PumpUntil([&] { return started.size() == 1; })) << "the click started nothing";
                c.then(started[0]);
            }
            ASSERT_TRUE(testsupport::PumpUntil([&] {
                wxString shown = dialog->Status()->GetLabel();
                shown.Replace("\n", " ");  // wrapped to the dialog's width
                return shown == c.status();
            })) << dialog->Status()->GetLabel();
            EXPECT_EQ(dialog->LaterButton()->GetLabel(), wxGetTranslation(c.third));
            if (german)
                Shoot(std::string(c.name) + "-de-150");
            // A typed key goes to the active window, so Escape has to wait for the dialog to be
            // that one.
            ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog->IsActive(); })) << "not the active window";
            sim.Char(WXK_ESCAPE);
            EXPECT_TRUE(testsupport::PumpUntil([&] { return !dialog->IsShown(); })) << "Escape did not end the dialog";
            EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
            // The offer starts no job. In the other cases the flag is expected even on downloads
            // that had already ended.
            if (!started.empty()) {
                EXPECT_TRUE(started[0]->cancel.load()) << "the download's job goes with the dialog";
            }
            delete dialog;
            dialog = nullptr;
        }
        SetInterfaceFontScale(0);
    }
}

TEST_P(UpdateDialogTest, UpToDateAndFailedChecks)
{
    auto check = std::make_shared<Job>();
    Finish(check, true, Feed("5.75"));
    Open(check);
    ASSERT_TRUE(WaitStatus("You are using the latest version of Kestrivon."));
    ExpectButtons(false, false, "&Close");
    EXPECT_FALSE(dialog->Notes()->IsShown()) << "no notes, no box";
    EXPECT_FALSE(dialog->Offered());
    EXPECT_EQ(ReadUpdateTimestamp(*m_cfg, "/updates/LastCheck"), kNow);
    EXPECT_TRUE(started.empty()) << "a finished check is used as it is";
    Shoot("up-to-date");
    delete dialog;
    dialog = nullptr;

    // An old stamp to compare with: reading 5 afterwards shows that a failed check leaves the time
    // of the last good one alone.
    m_cfg->Write("/updates/LastCheck", "5");
    auto failed = std::make_shared<Job>();
    Finish(failed, false);
    Open(failed);
    ASSERT_TRUE(WaitStatus("Unable to retrieve update information."));
    ExpectButtons(false, false, "&Close");
    EXPECT_EQ(ReadUpdateTimestamp(*m_cfg, "/updates/LastCheck"), 5);
    Shoot("check-failed");
}

TEST_P(UpdateDialogTest, LaterSkipAndClosingStoreTheBox)
{
    auto check = std::make_shared<Job>();
    // Spelt 5.90 so that a version parsed and written anew, as 5.9 for instance, would be noticed
    // in the stored value.
    Finish(check, true, Feed("5.90"));
    Open(check);
    ASSERT_TRUE(WaitStatus("Kestrivon 5.90 is available"));
    dialog->AutoCheck()->SetValue(false);
    Click(UpdateDialog::ID_SKIP);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(m_cfg->Read("/updates/SkippedVersion", ""), "5.90") << "exactly as the feed wrote it";
    EXPECT_FALSE(m_cfg->ReadBool("/updates/CCheckForUpdates", true));
    delete dialog;
    dialog = nullptr;

    // Cancelling a running download cancels its job; so does letting go of
    // the dialog while a check runs.
    auto again = std::make_shared<Job>();
    Finish(again, true, Feed("5.9"));
    Open(again);
    ASSERT_TRUE(WaitStatus("Kestrivon 5.9 is available"));
    EXPECT_FALSE(dialog->AutoCheck()->GetValue()) << "the stored box";
    dialog->AutoCheck()->SetValue(true);
    Click(wxID_OK);
    ASSERT_EQ(started.size(), 1u);
    Click(wxID_CANCEL);
    EXPECT_TRUE(started[0]->cancel.load());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    EXPECT_TRUE(m_cfg->ReadBool("/updates/CCheckForUpdates", false));
    delete dialog;
    dialog = nullptr;

    Open(nullptr);
    // The cancelled download from above is still in the list, so the check of this dialog is the
    // second entry.
    ASSERT_EQ(started.size(), 2u);
    delete dialog;
    dialog = nullptr;
    EXPECT_TRUE(started[1]->cancel.load());
}

TEST_P(UpdateDialogTest, InstalledCopyOpensTheDownloadPage)
{
    auto check = std::make_shared<Job>();
    Finish(check, true, Feed("5.9", false));
    Open(check, /*portable*/ false);
    ASSERT_TRUE(WaitStatus("Kestrivon 5.9 is available"));
    ExpectButtons(true, true, "&Later");
    Click(wxID_OK);
    EXPECT_EQ(downloadPageOpened, 1);
    EXPECT_TRUE(started.empty()) << "nothing is downloaded";
    // The dialog ends like a cancelled one, since there is no downloaded package for its caller to
    // take.
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    delete dialog;
    dialog = nullptr;

    // A portable copy whose feed has no portable package cannot update.
    auto noPackage = std::make_shared<Job>();
    Finish(noPackage, true, Feed("5.9", false));
    Open(noPackage, /*portable*/ true);
    ASSERT_TRUE(WaitStatus("Kestrivon 5.9 is available"));
    ExpectButtons(false, true, "&Later");
    EXPECT_TRUE(dialog->Notes()->GetValue().EndsWith("\n\nThe portable update package is not available yet."));
    Shoot("no-portable-package");
}

INSTANTIATE_TEST_SUITE_P(Themes, UpdateDialogTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });
