// The show request and the private quit command on the single-instance
// socket: answers, deferred quit, modal dialogs; the update's
// save-and-close request is not taken there at all.
// (Other users are refused by the socket itself: see the core tests.)

#include "shell/SingleInstance.h"

#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>

#include <future>
#include <thread>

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
    Server() : server([this] { ++shows; })
    {
        path = dir.File("instance.sock");
        created = server.Listen(path);
    }
    testsupport::TempDir dir;
    wxString path;
    int shows = 0;
    InstanceService server;
    bool created = false;
};

// The answer is made on this (the GUI) thread, so the asking side runs on
// another one while the loop turns.
template <typename F>
auto AskWhilePumping(F ask)
{
    auto answer = std::async(std::launch::async, ask);
    EXPECT_TRUE(PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          std::chrono::seconds(30)));
    return answer.get();
}

std::optional<int> Send(const wxString& path, InstanceCommand command)
{
    return AskWhilePumping([&] { return SendInstanceCommandTo(path, command); });
}

} // namespace

TEST(InstanceCommands, AnswersOfTheRunningCopy)
{
    Server s;
    ASSERT_TRUE(s.created);
    // Before the main window installs its handlers, nothing is accepted.
    EXPECT_EQ(Send(s.path, InstanceCommand::Quit), std::nullopt);

    int quits = 0;
    s.server.SetCommandHandlers({[&] { ++quits; }});
    // Any local process could send this: it is refused, and nothing runs.
    const auto prepare = AskWhilePumping([&] {
        return AskInstance(s.path.utf8_string(), {CommandTopic().utf8_string(), "request", "prepare-for-update"},
                           std::chrono::seconds(5), std::chrono::seconds(5));
    });
    EXPECT_EQ(prepare.status, InstanceAskStatus::Refused);
    EXPECT_EQ(quits, 0);

    // The quit runs after its answer has gone out.
    EXPECT_EQ(Send(s.path, InstanceCommand::Quit), 0);
    EXPECT_TRUE(PumpUntil([&] { return quits == 1; }));

    // No copy at that place.
    EXPECT_EQ(SendInstanceCommandTo(s.dir.File("nobody_here"), InstanceCommand::Quit), std::nullopt);
    EXPECT_EQ(s.shows, 0);
}

// The show request toggles the window, unless a dialog is shown modally:
// then it is refused and nothing happens. Other topics are refused.
TEST(InstanceCommands, ShowRequestAndModalDialogs)
{
    Server s;
    ASSERT_TRUE(s.created);
    const std::string path = s.path.utf8_string();
    auto show = [&] {
        return AskWhilePumping([&] {
            return AskInstance(path, {ShowRequestTopic().utf8_string(), "execute", ""}, std::chrono::seconds(5),
                               std::chrono::seconds(5));
        });
    };
    EXPECT_EQ(show().status, InstanceAskStatus::Answered);
    EXPECT_EQ(s.shows, 1);

    const auto other = AskWhilePumping([&] {
        return AskInstance(path, {"Another", "execute", ""}, std::chrono::seconds(5), std::chrono::seconds(5));
    });
    EXPECT_EQ(other.status, InstanceAskStatus::Refused);

    wxDialog dialog(nullptr, wxID_ANY, "modal");
    InstanceAskResult whileModal;
    wxTheApp->CallAfter([&] {
        whileModal = show();
        dialog.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
    EXPECT_EQ(whileModal.status, InstanceAskStatus::Refused);
    EXPECT_EQ(s.shows, 1);
}

// A local program that sends show requests as fast as it can, each time
// waiting only for the receipt: at most one show waits for the GUI thread,
// so the flood queues no work there.
TEST(InstanceCommands, AFloodOfShowRequestsLeavesOneShowWaiting)
{
    Server s;
    ASSERT_TRUE(s.created);
    const std::string path = s.path.utf8_string();
    const std::string request = FormatInstanceRequest({ShowRequestTopic().utf8_string(), "execute", ""});
    constexpr int kRequests = 200;
    // The GUI thread takes no event while the flood comes in.
    std::thread flood([&] {
        for (int i = 0; i < kRequests; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
                char receipt = 0;
                (void)!recv(fd, &receipt, 1, 0);
            }
            close(fd);
        }
    });
    flood.join();
    // Every request has been handed over once its connection is gone.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.server.OpenConnections() == 0; }));
    bool drained = false;
    wxTheApp->CallAfter([&] { drained = true; });
    ASSERT_TRUE(PumpUntil([&] { return drained; }));
    EXPECT_EQ(s.shows, 1);

    // A show asked for afterwards is taken as ever.
    const auto again = AskWhilePumping([&] {
        return AskInstance(path, {ShowRequestTopic().utf8_string(), "execute", ""}, std::chrono::seconds(5),
                           std::chrono::seconds(5));
    });
    EXPECT_EQ(again.status, InstanceAskStatus::Answered);
    EXPECT_EQ(s.shows, 2);
}

TEST(InstanceCommands, UnknownCommandsAreRefused)
{
    int runs = 0;
    const InstanceCommandHandlers handlers{[&] { ++runs; }};
    for (const char* name : {"", "QUIT", "quit ", "prepare", "show", "prepare-for-update"})
        EXPECT_EQ(AnswerInstanceCommand(name, handlers), std::nullopt) << name;
    EXPECT_EQ(runs, 0);
}
