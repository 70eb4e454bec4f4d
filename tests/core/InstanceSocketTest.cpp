// The running copy's socket against broken and hostile local clients:
// nothing is read past its bound, silent connections are dropped, only a
// few are open at once, and other users are never answered.

#include "core/shell/InstanceSocket.h"

#include "support/TempDir.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using testsupport::WaitUntil;

int Connect(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the server sends until it closes the connection (or the deadline).
std::string ReadUntilClosed(int fd, std::chrono::milliseconds deadline = 10s)
{
    std::string in;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return in;
        in.append(buf, size_t(n));
    }
    return in + "<still open>";
}

bool SendAll(int fd, const std::string& data)
{
    return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
}

struct Fixture
{
    explicit Fixture(InstanceSocketLimits limits = {})
        : server(
              [this](const InstanceRequest& r, InstanceSocketServer::Answer answer) {
                  if (r.item == "later") {
                      // Kept before the request counts as seen: whoever waits
                      // for it may answer at once.
                      std::lock_guard lock(mutex);
                      pending = std::move(answer);
                      seen.push_back(r);
                      return;
                  }
                  {
                      std::lock_guard lock(mutex);
                      seen.push_back(r);
                  }
                  if (r.item == "refuse")
                      answer(std::nullopt);
                  else
                      answer("got " + r.item);
              },
              [this](const std::string& text) {
                  std::lock_guard lock(mutex);
                  notes.push_back(text);
              },
              limits)
    {
        path = dir.File("s.sock");
        listening = server.Listen(path, &error);
    }
    size_t Seen()
    {
        std::lock_guard lock(mutex);
        return seen.size();
    }
    bool Noted(const std::string& part)
    {
        std::lock_guard lock(mutex);
        for (const auto& n : notes)
            if (n.find(part) != std::string::npos)
                return true;
        return false;
    }

    testsupport::TempDir dir;
    std::mutex mutex;
    std::vector<InstanceRequest> seen;
    std::vector<std::string> notes;
    InstanceSocketServer::Answer pending;
    InstanceSocketServer server;
    std::string path, error;
    bool listening = false;
};

TEST(InstanceSocket, RequestLineFormat)
{
    const InstanceRequest r{"Kestrivon commands", "request", "quit"};
    const std::string line = FormatInstanceRequest(r);
    EXPECT_EQ(line, "Kestrivon commands\trequest\tquit\n");
    const auto back = ParseInstanceRequest(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->topic, r.topic);
    EXPECT_EQ(back->item, r.item);
    for (const char* bad : {"", "Kestrivon", "Kestrivon\texecute", "a\tpoke\tb", "a\texecute\tb\tc"})
        EXPECT_FALSE(ParseInstanceRequest(bad)) << bad;
}

TEST(InstanceSocket, AnswersAndRefusals)
{
    Fixture f;
    ASSERT_TRUE(f.listening) << f.error;
    struct stat st{};
    ASSERT_EQ(lstat(f.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "socket file open to others";

    auto r = AskInstance(f.path, {"T", "request", "x"}, 5s, 5s);
    EXPECT_EQ(r.status, InstanceAskStatus::Answered);
    EXPECT_EQ(r.payload, "got x");
    r = AskInstance(f.path, {"T", "execute", "refuse"}, 5s, 5s);
    EXPECT_EQ(r.status, InstanceAskStatus::Refused);

    // Nothing at the path, and a plain file where the socket should be.
    EXPECT_EQ(AskInstance(f.dir.File("none"), {"T", "execute", ""}, 1s, 1s).status, InstanceAskStatus::NoServer);
    close(open(f.dir.File("file").c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_EQ(AskInstance(f.dir.File("file"), {"T", "execute", ""}, 1s, 1s).status, InstanceAskStatus::NoServer);
}

// The answer comes late (the copy is still starting): the sender is told at
// once that its request arrived, and waits for the answer past the first
// deadline. An answer that never comes ends the wait at its own deadline.
TEST(InstanceSocket, ReceiptExtendsTheWait)
{
    InstanceSocketLimits limits;
    limits.answerDeadline = 3s;
    Fixture f(limits);
    ASSERT_TRUE(f.listening) << f.error;
    constexpr auto receipt = 1s;
    std::thread late([&] {
        WaitUntil([&] { return f.Seen() == 1; });
        // The sender set its first deadline before it sent the request, so
        // `receipt` after the request arrived that deadline has passed: the
        // answer comes only then.
        const auto arrived = std::chrono::steady_clock::now();
        WaitUntil([&] { return std::chrono::steady_clock::now() > arrived + receipt; });
        InstanceSocketServer::Answer answer;
        {
            std::lock_guard lock(f.mutex);
            answer = std::move(f.pending);
        }
        answer("done");
    });
    const auto r = AskInstance(f.path, {"T", "execute", "later"}, receipt, 10s);
    late.join();
    EXPECT_EQ(r.status, InstanceAskStatus::Answered);
    EXPECT_EQ(r.payload, "done");

    // Never answered: the server drops it at its answer deadline.
    const int fd = Connect(f.path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "T\texecute\tlater\n"));
    EXPECT_EQ(ReadUntilClosed(fd), ".");
    close(fd);
    EXPECT_TRUE(f.Noted("answer did not come"));
}

// Hostile clients, each against a fresh server: none makes the server read
// past its bound or keep the connection; the server still answers a good
// request while and after they are connected.
TEST(InstanceSocket, HostileClients)
{
    struct Case
    {
        const char* name;
        std::string send;   // sent at once
        bool closeEarly;    // hangs up right after sending
        const char* note;   // what the server logs, when anything
    } cases[] = {
        // The toolkit's old wire format: a connect code and a 4 GiB topic length.
        {"length bomb", std::string("\n\xf0\xff\xff\xff", 5), false, "malformed"},
        {"long line without end", std::string(1 << 20, 'A'), false, "too long"},
        {"request just over the bound", std::string(4096, 'B') + "\texecute\t\n", false, "too long"},
        {"partial request then silence", "Kestrivon\texec", false, "no whole request"},
        {"silent connection", "", false, "no whole request"},
        {"malformed request", "hello\n", false, "malformed"},
        {"partial request then hang-up", "Kestrivon\tex", true, nullptr},
        {"whole request then hang-up", "T\texecute\tx\n", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceSocketLimits limits;
        limits.requestDeadline = 500ms;
        Fixture f(limits);
        ASSERT_TRUE(f.listening) << f.error;
        const int fd = Connect(f.path);
        ASSERT_GE(fd, 0);
        if (!c.send.empty())
            (void)send(fd, c.send.data(), c.send.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (c.closeEarly) {
            close(fd);
        } else {
            // The server hangs up on it by itself, having answered nothing.
            const std::string got = ReadUntilClosed(fd);
            EXPECT_EQ(got.find("<still open>"), std::string::npos) << "connection kept";
            EXPECT_EQ(got.find('+'), std::string::npos);
            close(fd);
        }
        if (c.note) {
            EXPECT_TRUE(WaitUntil([&] { return f.Noted(c.note); })) << "no note " << c.note;
        }
        EXPECT_TRUE(WaitUntil([&] { return f.server.OpenConnections() == 0; }));
        const auto r = AskInstance(f.path, {"T", "request", "ok"}, 5s, 5s);
        EXPECT_EQ(r.status, InstanceAskStatus::Answered);
        EXPECT_EQ(r.payload, "got ok");
        EXPECT_EQ(f.Noted("another user"), false);
        EXPECT_EQ(f.Noted("could not be told"), false);
    }
}

// A flood of silent connections: never more than the cap are open (a new
// one pushes out the oldest silent one; the rest wait in the kernel's
// queue or are refused there), all are dropped in time, and a good request
// gets through while the flood is still connected.
TEST(InstanceSocket, IdleFloodIsCapped)
{
    InstanceSocketLimits limits;
    limits.requestDeadline = 300ms;
    limits.maxConnections = 8;
    Fixture f(limits);
    ASSERT_TRUE(f.listening) << f.error;
    std::vector<int> flood;
    for (int i = 0; i < 200; ++i) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, f.path.c_str(), sizeof addr.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            flood.push_back(fd);
        else
            close(fd);
    }
    EXPECT_GT(flood.size(), limits.maxConnections);
    const auto r = AskInstance(f.path, {"T", "request", "during"}, 5s, 5s);
    EXPECT_EQ(r.status, InstanceAskStatus::Answered);
    size_t most = 0;
    EXPECT_TRUE(WaitUntil([&] {
        most = std::max(most, f.server.OpenConnections());
        return f.server.OpenConnections() == 0;
    }, 30s));
    EXPECT_LE(most, limits.maxConnections);
    EXPECT_TRUE(f.Noted("Too many instance connections"));
    for (int fd : flood)
        close(fd);
    EXPECT_EQ(AskInstance(f.path, {"T", "request", "after"}, 5s, 5s).status, InstanceAskStatus::Answered);
    EXPECT_EQ(f.Seen(), 2u);
}

// A process of another user that reaches the socket (a folder opened up by
// mistake) is hung up on before anything it sends is read: no request of
// any topic reaches the handler. Needs root to become that other user.
TEST(InstanceSocket, OtherUsersAreRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    Fixture f;
    ASSERT_TRUE(f.listening) << f.error;
    chmod(f.dir.Path().c_str(), 0755);
    chmod(f.path.c_str(), 0777);
    for (const char* line : {"Kestrivon\texecute\t", "Kestrivon commands\trequest\tquit"}) {
        SCOPED_TRACE(line);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(out[0]);
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const int fd = Connect(f.path);
            if (fd < 0)
                _exit(3);
            const std::string request = std::string(line) + "\n";
            (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            const std::string got = ReadUntilClosed(fd, 5s);
            (void)!write(out[1], got.data(), got.size());
            _exit(0);
        }
        close(out[1]);
        std::string got;
        char buf[256];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
            got.append(buf, size_t(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(got, "") << "another user was answered";
        EXPECT_TRUE(WaitUntil([&] { return f.Noted("another user"); }));
    }
    EXPECT_EQ(f.Seen(), 0u);
}

} // namespace

namespace {

// A server that stops removes its socket file, but not one a newer copy
// (a restart) has bound at the same place meanwhile.
TEST(InstanceSocket, StopRemovesOnlyItsOwnSocket)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("s.sock");
    auto answerWith = [](std::string text) {
        return [text](const InstanceRequest&, InstanceSocketServer::Answer answer) { answer(text); };
    };
    {
        InstanceSocketServer only(answerWith("only"));
        ASSERT_TRUE(only.Listen(path));
    }
    struct stat st{};
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "socket file left behind";

    InstanceSocketServer old(answerWith("old")), next(answerWith("next"));
    ASSERT_TRUE(old.Listen(path));
    ASSERT_TRUE(next.Listen(path));
    old.Stop();
    const auto r = AskInstance(path, {"T", "execute", ""}, 5s, 5s);
    EXPECT_EQ(r.status, InstanceAskStatus::Answered);
    EXPECT_EQ(r.payload, "next");
}

} // namespace
