// Where the instance lock and socket go: they follow the data folder,
// whatever $XDG_RUNTIME_DIR says; a data folder that cannot hold them sends
// them to a private folder of this user under /tmp named after the data
// folder.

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

TEST(InstanceNames, PlacesFollowTheDataFolder)
{
    testsupport::TempDir dir;
    const std::string data = dir.File("data/");
    const std::string shared = dir.File("shared/");
    const std::string longData = dir.File(std::string(110, 'd') + "/");
    fs::create_directories(data);
    chmod(data.c_str(), 0700);
    fs::create_directories(shared);
    chmod(shared.c_str(), 0755);
    fs::create_directories(longData);
    chmod(longData.c_str(), 0700);
    const std::string tmp = InstanceFallbackFolder().ToStdString();

    struct
    {
        const char* name;
        std::string folder;
        bool lockInFolder, socketInFolder;
    } cases[] = {
        {"private data folder", data, true, true},
        {"folder others may enter (portable)", shared, true, false},
        {"socket path too long", longData, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstancePlaces seen[3];
        const std::string runtimes[] = {"/run/user/elsewhere", "", dir.File("rt")};
        for (int i = 0; i < 3; ++i) {
            if (!runtimes[i].empty())
                wxSetEnv("XDG_RUNTIME_DIR", runtimes[i]);
            else
                wxUnsetEnv("XDG_RUNTIME_DIR");
            wxString error;
            ASSERT_TRUE(PrepareInstancePlaces(c.folder, seen[i], &error)) << error;
        }
        EXPECT_EQ(seen[0].lockPath, seen[1].lockPath);
        EXPECT_EQ(seen[0].lockPath, seen[2].lockPath);
        EXPECT_EQ(seen[0].socketPath, seen[1].socketPath);
        EXPECT_EQ(seen[0].socketPath, seen[2].socketPath);
        const std::string lock = seen[0].lockPath.ToStdString(), socket = seen[0].socketPath.ToStdString();
        EXPECT_EQ(lock, c.lockInFolder ? c.folder + "kestrivon.lock" : lock);
        if (c.socketInFolder)
            EXPECT_EQ(socket, c.folder + "kestrivon.sock");
        else
            EXPECT_EQ(socket.rfind(tmp, 0), 0u) << socket;
        EXPECT_TRUE(FitsSocketAddress(seen[0].socketPath));
    }
    wxUnsetEnv("XDG_RUNTIME_DIR");

    // Two data folders never share a socket.
    InstancePlaces a, b;
    ASSERT_TRUE(PrepareInstancePlaces(shared, a, nullptr));
    ASSERT_TRUE(PrepareInstancePlaces(longData, b, nullptr));
    EXPECT_NE(a.socketPath, b.socketPath);

    struct stat st{};
    ASSERT_EQ(lstat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(InstanceName(), "Kestrivon_" + wxGetUserId());
}

// A read-only data folder without a lock file: the lock goes to the
// private folder too (root writes anywhere, so only as another user).
TEST(InstanceNames, ReadOnlyDataFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root can write into a read-only folder";
    testsupport::TempDir dir;
    const std::string data = dir.File("ro/");
    fs::create_directories(data);
    chmod(data.c_str(), 0500);
    InstancePlaces places;
    ASSERT_TRUE(PrepareInstancePlaces(data, places, nullptr));
    EXPECT_EQ(places.lockPath.ToStdString().rfind(InstanceFallbackFolder().ToStdString(), 0), 0u);
    chmod(data.c_str(), 0700);
}

} // namespace
