// Applying an update from the running program: the staged package is
// started, the script's save-and-close request reaches the main window only
// through the script's own socket, the end of the script is noticed and its
// failure shown; and the two boxes a user may see, in both themes.

#include "gui/ThemedConfigTest.h"

#include "core/shell/ShellPaths.h"
#include "core/updates/PortablePackage.h"
#include "core/updates/UpdateLauncher.h"
#include "platform/ScreenCapture.h"
#include "support/EventWait.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "updates/AppUpdater.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using namespace AppUpdate;
namespace fs = std::filesystem;

namespace {

// Answers every modal box with OK at once and keeps its text.
class BoxCatcher : public wxModalDialogHook
{
public:
    BoxCatcher() { Register(); }
    ~BoxCatcher() override { Unregister(); }
    std::vector<wxString> messages;
    std::vector<wxString> titles;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            messages.push_back(box->GetMessage());
        titles.push_back(dialog->GetTitle());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

void WriteFile(const std::string& path, const std::string& data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stored zip of the given files (names as they stand).
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    wxFFileOutputStream out(path);
    wxZipOutputStream zip(out, 0);
    for (const auto& [name, data] : files) {
        auto* entry = new wxZipEntry(name);
        entry->SetMode(0755);
        zip.PutNextEntry(entry);
        zip.Write(data.data(), data.size());
    }
    zip.Close();
}

class UpdateApplyWindowTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(20, 20), wxSize(240, 160));
        savedProgramFolder = g_programFolder;
    }
    void TearDown() override
    {
        updater.reset();
        g_programFolder = savedProgramFolder;
        testsupport::DestroyAndWait(frame);
        ThemedConfigTest::TearDown();
    }

    void Make()
    {
        AppUpdater::Links links;
        links.frame = frame;
        links.isIdle = [] { return true; };
        links.portable = true;
        links.prepareForUpdate = [this] {
            ++prepareRequests;
            return false; // busy: the program stays, the script gives up
        };
        links.startJob = [](bool, const FeedInfo&) { return std::make_shared<Job>(); };
        links.runDialog = [this](const JobPtr&) { return UpdateClient::DialogOutcome{true, download}; };
        updater = std::make_unique<AppUpdater>(std::move(links));
    }

    // The box builds its window when it runs: the picture is taken from
    // inside its modal loop, which is then ended.
    void Shoot(wxGenericMessageDialog& box, const std::string& name)
    {
        wxTheApp->CallAfter([&] {
            ShootShown(box, name);
            box.EndModal(wxID_OK);
        });
        EXPECT_EQ(box.ShowModal(), wxID_OK);
    }

    void ShootShown(wxDialog& box, const std::string& name)
    {
        box.Raise();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return box.IsShownOnScreen(); }));
        ASSERT_TRUE(testsupport::WaitPainted(&box));
        ASSERT_TRUE(testsupport::Settle());
        const wxRect r = box.GetScreenRect();
        const auto rgb = platform::CaptureScreen({r.x, r.y, r.width, r.height});
        ASSERT_TRUE(testsupport::SaveScreenshot(wxString(name) + "-" + testsupport::ThemeName(GetParam()), rgb,
                                                r.width, r.height));
        // Every line of the message fits the box.
        for (wxWindow* child : box.GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                EXPECT_LE(text->GetPosition().x + text->GetSize().x, box.GetClientSize().x) << text->GetLabel();
            }
        }
        // The dark theme gives a dark box.
        long sum = 0;
        for (std::uint8_t v : rgb)
            sum += v;
        const long mean = sum / long(rgb.size());
        if (GetParam())
            EXPECT_LT(mean, 110) << "the box is not dark";
        else
            EXPECT_GT(mean, 150) << "the box is not light";
    }

    wxFrame* frame = nullptr;
    wxString savedProgramFolder;
    std::unique_ptr<AppUpdater> updater;
    JobPtr download;
    int prepareRequests = 0;
};

} // namespace

TEST_P(UpdateApplyWindowTest, BoxesTheUserMaySee)
{
    auto start = AppUpdater::StartFailureBox(frame);
    EXPECT_EQ(start->GetMessage(), "Could not start the update. Kestrivon will keep running.");
    EXPECT_EQ(start->GetTitle(), "Kestrivon updates");
    Shoot(*start, "update-start-failed");

    auto apply = AppUpdater::ApplyFailureBox(frame, "/home/user/Kestrivon/Updates/tvu4a2f.tmp.zip.log",
                                             "Application did not accept save/shutdown request.");
    EXPECT_EQ(apply->GetMessage(), "Could not apply the portable update. See the log for details:\n"
                                   "/home/user/Kestrivon/Updates/tvu4a2f.tmp.zip.log\n\n"
                                   "Application did not accept save/shutdown request.");
    Shoot(*apply, "update-apply-failed");
}

// The whole way through the running program, up to the script's request:
// the download's staged package is started, the request arrives through
// the script's socket and is put to the main window once, the refusal ends
// the script, and the program notices, cleans up and shows why.
TEST_P(UpdateApplyWindowTest, StartedUpdateAsksThroughItsSocketAndReportsTheRefusal)
{
    testsupport::TempDir dir;
    const std::string folder = dir.Path() + "/Kestrivon";
    g_programFolder = wxString::FromUTF8(folder + "/");
    WriteFile(folder + "/resource.bin", "old");
    const std::string zip = folder + "/Updates/tvu0c0c.tmp.zip";
    std::string elf(64, '\0');
    elf[0] = 0x7f, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F', elf[4] = 2, elf[5] = 1, elf[6] = 1, elf[16] = 3, elf[18] = 62;
    fs::create_directories(folder + "/Updates");
    WriteZip(zip, {{"kestrivon", elf}, {"resource.bin", "new"}});

    // First the program's start (it clears leftovers of earlier updates),
    // then the download that stages the package.
    Make();
    download = std::make_shared<Job>();
    download->download = true;
    download->settings.portable = true;
    download->settings.targetFolder = folder;
    download->settings.executableName = "kestrivon";
    download->packagePath = wxString::FromUTF8(zip);
    StagedUpdate staged;
    std::string error;
    ASSERT_TRUE(StagePortablePackage(zip, folder, "kestrivon", staged, error)) << error;
    download->stageRoot = staged.root;
    download->result = true;
    download->done = true;

    BoxCatcher boxes;
    updater->CheckNow();
    ASSERT_TRUE(updater->UpdateLaunched());
    EXPECT_TRUE(download->launched) << "the package now belongs to the script";
    EXPECT_EQ(m_cfg->Read("/updates/PendingPackage", wxString()), wxString::FromUTF8(zip));
    EXPECT_TRUE(updater->Client().Launched());

    ASSERT_TRUE(testsupport::PumpUntil([&] { return !boxes.messages.empty(); }, 30s))
        << ReadFile(zip + ".log");
    EXPECT_EQ(prepareRequests, 1);
    EXPECT_FALSE(updater->UpdateLaunched());
    EXPECT_FALSE(updater->Client().Launched());
    EXPECT_EQ(boxes.messages[0], "Could not apply the portable update. See the log for details:\n" + zip +
                                     ".log\n\nApplication did not accept save/shutdown request.");
    EXPECT_EQ(boxes.titles[0], "Kestrivon updates");
    EXPECT_FALSE(m_cfg->HasEntry("/updates/PendingPackage"));
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(zip + ".sh"));
    EXPECT_TRUE(fs::exists(zip + ".log"));
    EXPECT_FALSE(fs::exists(staged.root));
    EXPECT_EQ(ReadFile(folder + "/resource.bin"), "old");
}

// A download without a staged package cannot be started: the user is told
// and nothing is left running.
TEST_P(UpdateApplyWindowTest, UnstartableDownloadIsReported)
{
    download = std::make_shared<Job>();
    download->download = true;
    download->settings.portable = true;
    download->result = true;
    download->done = true;
    Make();
    BoxCatcher boxes;
    updater->CheckNow();
    EXPECT_FALSE(updater->UpdateLaunched());
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0], "Could not start the update. Kestrivon will keep running.");
}

INSTANTIATE_TEST_SUITE_P(Themes, UpdateApplyWindowTest, testsupport::LightAndDark(), testsupport::LightOrDark);
