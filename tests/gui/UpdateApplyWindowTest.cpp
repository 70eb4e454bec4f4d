// Applying an update from the running program: the staged package is
// started, the script's save-and-close request reaches the main window only
// through the script's own socket, the end of the script is noticed and its
// failure shown; and the two boxes a user may see, in both themes.

#include "gui/MessageBoxWatch.h"
#include "gui/ThemedConfigTest.h"

#include "core/program/ShellPaths.h"
#include "core/updates/PortablePackage.h"
#include "core/updates/UpdateLauncher.h"
#include "support/EventWait.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "kit/UiThemeSetup.h"
#include "updates/AppUpdater.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using namespace AppUpdate;
namespace fs = std::filesystem;

namespace {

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
        // The largest interface scale: a box that measured its texts in
        // another font than it shows them in would cut them here.
        SetInterfaceFontScale(1.5);
        frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(20, 20), wxSize(240, 160));
        savedProgramFolder = g_programFolder;
    }
    void TearDown() override
    {
        updater.reset();
        g_programFolder = savedProgramFolder;
        testsupport::DestroyAndWait(frame);
        SetInterfaceFontScale(0);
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

    // What the user sees of a failure box reached through the updater: its
    // text and caption, the error icon, every text whole, the theme's
    // background.
    void ExpectFailureBox(const kittest::BoxWatch& box, const wxString& message)
    {
        EXPECT_EQ(box.seen.message, message);
        EXPECT_EQ(box.seen.title, "Kestrivon updates");
        EXPECT_TRUE(box.seen.icon);
        EXPECT_EQ(box.seen.iconStyle, wxICON_ERROR);
        EXPECT_DOUBLE_EQ(box.seen.textPoints, GetInterfaceFont().GetFractionalPointSize());
        EXPECT_EQ(box.seen.cutText, "") << "cut in the box";
        EXPECT_GT(box.seen.rect.width, box.seen.titleWidth + 100) << "the caption is cut";
        EXPECT_EQ(box.seen.darkBackground, GetParam());
    }

    wxFrame* frame = nullptr;
    wxString savedProgramFolder;
    std::unique_ptr<AppUpdater> updater;
    JobPtr download;
    int prepareRequests = 0;
};

} // namespace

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

    // The script's end may take a while on a loaded machine.
    kittest::BoxWatch box(kittest::ShotName("update-apply-failed", {GetParam(), 1.5}), wxID_OK, 60s);
    updater->CheckNow();
    ASSERT_TRUE(updater->UpdateLaunched());
    EXPECT_TRUE(download->launched) << "the package now belongs to the script";
    EXPECT_EQ(m_cfg->Read("/updates/PendingPackage", wxString()), wxString::FromUTF8(zip));
    EXPECT_TRUE(updater->Client().Launched());

    ASSERT_TRUE(testsupport::PumpUntil([&] { return !box.seen.title.empty() && !box.IsRunning(); }, 60s))
        << ReadFile(zip + ".log");
    EXPECT_EQ(prepareRequests, 1);
    EXPECT_FALSE(updater->UpdateLaunched());
    EXPECT_FALSE(updater->Client().Launched());
    ExpectFailureBox(box, "Could not apply the portable update. See the log for details:\n" + zip +
                              ".log\n\nApplication did not accept save/shutdown request.");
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
    kittest::BoxWatch box(kittest::ShotName("update-start-failed", {GetParam(), 1.5}), wxID_OK);
    updater->CheckNow();
    EXPECT_FALSE(updater->UpdateLaunched());
    ASSERT_FALSE(box.IsRunning());
    ExpectFailureBox(box, "Could not start the update. Kestrivon will keep running.");
}

INSTANTIATE_TEST_SUITE_P(Themes, UpdateApplyWindowTest, testsupport::LightAndDark(), testsupport::LightOrDark);
