// The private quit and prepare-for-update commands on the single-instance
// socket: answers, deferred quit, and refusal of other users.

#include "shell/SingleInstance.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::PumpUntil;

namespace {

struct Server
{
    Server() : server([] {})
    {
        path = dir.File("instance_server");
        created = server.Create(path);
    }
    testsupport::TempDir dir;
    wxString path;
    stServer server;
    bool created = false;
};

} // namespace

TEST(InstanceCommands, AnswersOfTheRunningCopy)
{
    Server s;
    ASSERT_TRUE(s.created);
    // Before the main window installs its handlers, nothing is accepted.
    EXPECT_EQ(SendInstanceCommandTo(s.path, InstanceCommand::PrepareForUpdate), std::nullopt);
    EXPECT_EQ(SendInstanceCommandTo(s.path, InstanceCommand::Quit), std::nullopt);

    int quits = 0, prepares = 0;
    bool acceptUpdate = false;
    s.server.SetCommandHandlers({[&] { ++quits; }, [&] {
                                     ++prepares;
                                     return acceptUpdate;
                                 }});
    EXPECT_EQ(SendInstanceCommandTo(s.path, InstanceCommand::PrepareForUpdate), 0);
    acceptUpdate = true;
    EXPECT_EQ(SendInstanceCommandTo(s.path, InstanceCommand::PrepareForUpdate), 1);
    EXPECT_EQ(prepares, 2);

    // The quit runs after its answer has gone out.
    EXPECT_EQ(SendInstanceCommandTo(s.path, InstanceCommand::Quit), 0);
    EXPECT_TRUE(PumpUntil([&] { return quits == 1; }));

    // No copy at that place.
    EXPECT_EQ(SendInstanceCommandTo(s.dir.File("nobody_here"), InstanceCommand::Quit), std::nullopt);
}

TEST(InstanceCommands, UnknownCommandsAreRefused)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int runs = 0;
    const InstanceCommandHandlers handlers{[&] { ++runs; }, [&] { return ++runs > 0; }};
    for (const char* name : {"", "QUIT", "quit ", "prepare", "show"})
        EXPECT_EQ(AnswerInstanceCommand(fds[0], name, handlers), std::nullopt) << name;
    EXPECT_EQ(AnswerInstanceCommand(fds[0], "prepare-for-update", handlers), 1);
    EXPECT_EQ(runs, 1);
    close(fds[0]);
    close(fds[1]);
}

// A process of another user that reaches the socket is not answered and
// runs nothing. Needs root to become that other user.
TEST(InstanceCommands, OtherUsersAreRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    testsupport::TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string path = dir.File("s");
    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    chmod(path.c_str(), 0777);
    ASSERT_EQ(listen(server, 1), 0);
    timeval limit{10, 0};
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    const uid_t nobody = 65534;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        const int c = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(3);
        char b;
        (void)read(c, &b, 1); // until the parent closes
        _exit(0);
    }
    const int conn = accept(server, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    int runs = 0;
    const InstanceCommandHandlers handlers{[&] { ++runs; }, [&] { return ++runs > 0; }};
    EXPECT_EQ(AnswerInstanceCommand(conn, "prepare-for-update", handlers), std::nullopt);
    EXPECT_EQ(AnswerInstanceCommand(conn, "quit", handlers), std::nullopt);
    testsupport::PumpPending();
    EXPECT_EQ(runs, 0);
    close(conn);
    close(server);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
