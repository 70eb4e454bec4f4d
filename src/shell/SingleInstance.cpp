#include "shell/SingleInstance.h"

#include "core/Version.h"
#include "core/shell/InstanceNames.h"
#include "platform/SocketPeer.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/socket.h>

#include <sys/stat.h>
#include <unistd.h>

stConnection::stConnection(std::function<void()> onRequest)
    : m_onRequest(std::move(onRequest))
{
}

int stConnection::SocketFd() const
{
    return m_sock ? int(m_sock->GetSocket()) : -1;
}

bool stConnection::OnExec(const wxString&, const wxString&)
{
    // The folder is private already; the peer check keeps it so should the
    // folder ever be opened up.
    if (!platform::IsSocketPeerSameUser(SocketFd())) {
        wxLogMessage("Refused a request from another user.");
        return false;
    }
    if (m_onRequest)
        m_onRequest();
    return true;
}

wxString InstanceCommandName(InstanceCommand command)
{
    return command == InstanceCommand::Quit ? "quit" : "prepare-for-update";
}

std::optional<InstanceCommand> ParseInstanceCommand(const wxString& name)
{
    for (InstanceCommand c : {InstanceCommand::Quit, InstanceCommand::PrepareForUpdate})
        if (name == InstanceCommandName(c))
            return c;
    return std::nullopt;
}

std::optional<int> AnswerInstanceCommand(int peerFd, const wxString& name,
                                         const InstanceCommandHandlers& handlers)
{
    if (!platform::IsSocketPeerSameUser(peerFd)) {
        wxLogMessage("Refused a command from another user.");
        return std::nullopt;
    }
    const auto command = ParseInstanceCommand(name);
    if (command == InstanceCommand::Quit && handlers.quit) {
        // The frame goes away with the quit: answer first.
        wxTheApp->CallAfter(handlers.quit);
        return 0;
    }
    if (command == InstanceCommand::PrepareForUpdate && handlers.prepareForUpdate)
        return handlers.prepareForUpdate() ? 1 : 0;
    return std::nullopt;
}

namespace {

wxString CommandTopic()
{
    return wxString(AppDisplayName()) + " commands";
}

// Answers requests only; a show request under this topic is refused.
class stCommandConnection : public stConnection
{
public:
    explicit stCommandConnection(InstanceCommandHandlers handlers) : m_handlers(std::move(handlers)) {}
    bool OnExec(const wxString&, const wxString&) override { return false; }
    const void* OnRequest(const wxString&, const wxString& item, size_t* size, wxIPCFormat) override
    {
        const auto answer = AnswerInstanceCommand(SocketFd(), item, m_handlers);
        if (!answer)
            return nullptr;
        m_answer = char('0' + *answer);
        if (size)
            *size = 1;
        return &m_answer;
    }

private:
    InstanceCommandHandlers m_handlers;
    char m_answer = 0;
};

} // namespace

stServer::stServer(std::function<void()> onRequest)
    : m_onRequest(std::move(onRequest))
{
}

bool IsModalDialogShown()
{
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(w, wxDialog);
        if (dialog && dialog->IsShown() && dialog->IsModal())
            return true;
    }
    return false;
}

wxConnectionBase* stServer::OnAcceptConnection(const wxString& topic)
{
    // Commands are taken while a dialog is open: a quit still ends the
    // program then, and an update is refused by its handler.
    if (topic == CommandTopic())
        return new stCommandConnection(m_commands);
    if (topic != AppDisplayName() || IsModalDialogShown())
        return nullptr;
    return new stConnection(m_onRequest);
}

wxConnectionBase* stClient::OnMakeConnection()
{
    return new stConnection();
}

namespace {

// The socket must be ours before we talk to it.
bool SocketIsOurs(const wxString& path)
{
    struct stat st{};
    return lstat(path.fn_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

// Hands the request to the first copy; false when it cannot be reached or
// is not this user's.
bool SendRequest(const InstancePlaces& places)
{
    if (!SocketIsOurs(places.socketPath))
        return false;
    stClient client;
    std::unique_ptr<wxConnectionBase> connection(
        client.MakeConnection("localhost", places.socketPath, AppDisplayName()));
    auto* conn = dynamic_cast<stConnection*>(connection.get());
    if (!conn)
        return false;
    bool sent = false;
    if (platform::IsSocketPeerSameUser(conn->SocketFd()))
        sent = conn->Execute(wxString());
    conn->Disconnect();
    return sent;
}

} // namespace

std::optional<int> SendInstanceCommandTo(const wxString& socketPath, InstanceCommand command)
{
    if (!SocketIsOurs(socketPath))
        return std::nullopt;
    stClient client;
    std::unique_ptr<wxConnectionBase> connection(
        client.MakeConnection("localhost", socketPath, CommandTopic()));
    auto* conn = dynamic_cast<stConnection*>(connection.get());
    if (!conn)
        return std::nullopt;
    std::optional<int> answer;
    if (platform::IsSocketPeerSameUser(conn->SocketFd())) {
        size_t size = 0;
        const void* data = conn->Request(InstanceCommandName(command), &size, wxIPC_PRIVATE);
        const char c = data && size == 1 ? *static_cast<const char*>(data) : 0;
        if (c == '0' || c == '1')
            answer = c - '0';
    }
    conn->Disconnect();
    return answer;
}

std::optional<int> SendInstanceCommand(const wxString& dataFolder, InstanceCommand command)
{
    InstancePlaces places;
    if (!PrepareInstancePlaces(dataFolder, places, nullptr))
        return std::nullopt;
    return SendInstanceCommandTo(places.socketPath, command);
}

bool CheckForSingleInstance(SingleInstance& state, const wxString& dataFolder,
                            std::function<void()> onRequest, bool* handedOver)
{
    if (handedOver)
        *handedOver = false;
    InstancePlaces places;
    wxString error;
    if (!PrepareInstancePlaces(dataFolder, places, &error)) {
        // Without a private place there is no safe way to find the first
        // copy; run as the first one rather than not at all.
        wxLogMessage("Single-instance check unavailable: %s", error);
        return true;
    }

    bool another = false;
    {
        wxLogNull quiet;
        state.checker = std::make_shared<wxSingleInstanceChecker>();
        bool created = state.checker->Create(places.lockName, places.folder);
        if (!created) {
            state.checker = std::make_shared<wxSingleInstanceChecker>();
            created = state.checker->CreateDefault();
        }
        another = created && state.checker->IsAnotherRunning();
    }

    if (another) {
        const bool sent = SendRequest(places);
        if (handedOver)
            *handedOver = sent;
        if (!sent) {
            wxMessageBox("Sorry, the existing instance may be too busy too respond.\n"
                         "Please close any open dialogs and retry.",
                         "Message", wxOK | wxCENTRE);
        }
        return false;
    }

    // Creating the server replaces a socket file left by a copy that was
    // killed; only now, since we hold the lock, is that safe.
    auto server = std::make_shared<stServer>(std::move(onRequest));
    if (server->Create(places.socketPath))
        state.server = std::move(server);
    else
        wxLogDebug("Failed to create an IPC service.");
    return true;
}
