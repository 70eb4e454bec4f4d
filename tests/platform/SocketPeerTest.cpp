// The user at the other end of a Unix socket, as the kernel reports it.

#include "platform/SocketPeer.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(SocketPeer, SameUserAndNoSocket)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(platform::SocketPeerUid(fds[0]), geteuid());
    EXPECT_TRUE(platform::IsSocketPeerSameUser(fds[1]));
    close(fds[0]);
    close(fds[1]);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    EXPECT_FALSE(platform::SocketPeerUid(pipeFds[0]).has_value());
    EXPECT_FALSE(platform::IsSocketPeerSameUser(pipeFds[0]));
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_FALSE(platform::IsSocketPeerSameUser(-1));
}

// A client of another user connecting to a socket we listen on is told
// apart. Needs root to become that other user.
TEST(SocketPeer, OtherUserIsRecognised)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    testsupport::TempDir dir;
    const std::string path = dir.File("s");
    chmod(dir.Path().c_str(), 0755);

    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    chmod(path.c_str(), 0777);
    ASSERT_EQ(listen(server, 1), 0);
    timeval limit{10, 0}; // accept gives up should the child never connect
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    const uid_t nobody = 65534;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        int c = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(3);
        char b;
        (void)read(c, &b, 1); // until the parent closes
        _exit(0);
    }
    int conn = accept(server, nullptr, nullptr);
    ASSERT_GE(conn, 0);
    EXPECT_EQ(platform::SocketPeerUid(conn), nobody);
    EXPECT_FALSE(platform::IsSocketPeerSameUser(conn));
    close(conn);
    close(server);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
