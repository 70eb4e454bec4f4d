// Where the instance lock and socket go: a private folder of this user under
// $XDG_RUNTIME_DIR, else the data folder, else /tmp; never a folder another
// user owns or one whose socket path would not fit.

#include "core/shell/InstanceNames.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/utils.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct WxBase : ::testing::Environment
{
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new WxBase);

TEST(InstanceNames, PrivateFolderChoice)
{
    testsupport::TempDir dir;
    const std::string runtime = dir.File("run");
    const std::string data = dir.File("data/");
    const std::string longRuntime = dir.File(std::string(120, 'r'));
    fs::create_directories(runtime);
    fs::create_directories(longRuntime);

    struct
    {
        const char* name;
        std::string runtimeDir; // empty: unset
        bool runtimeFolderForeign;
        std::string expectFolder;
    } cases[] = {
        {"runtime folder", runtime, false, runtime + "/Kestrivon/"},
        {"no runtime folder: data folder", "", false, data},
        {"relative runtime folder is ignored", "relative", false, data},
        {"socket path too long: data folder", longRuntime, false, data},
        {"runtime folder of another user: data folder", runtime, true, data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(runtime + "/Kestrivon");
        if (c.runtimeDir.empty())
            wxUnsetEnv("XDG_RUNTIME_DIR");
        else
            wxSetEnv("XDG_RUNTIME_DIR", c.runtimeDir);
        if (c.runtimeFolderForeign) {
            if (geteuid() != 0)
                continue; // only root can hand a folder to another user
            fs::create_directory(runtime + "/Kestrivon");
            ASSERT_EQ(chown((runtime + "/Kestrivon").c_str(), 65534, 65534), 0);
        }

        InstancePlaces places;
        wxString error;
        ASSERT_TRUE(PrepareInstancePlaces(data, places, &error)) << error;
        EXPECT_EQ(places.folder.ToStdString(), c.expectFolder);
        EXPECT_EQ(places.socketPath, places.folder + InstanceName() + "_server");
        EXPECT_TRUE(FitsSocketAddress(places.socketPath));
        struct stat st{};
        ASSERT_EQ(stat(places.folder.fn_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
    }
    wxUnsetEnv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceName(), "Kestrivon_" + wxGetUserId());
}

} // namespace
