#pragma once

// One copy of the program per user. A second start asks the running copy,
// over a Unix socket in a private folder, to show or hide its window, and
// ends.

#include <wx/ipc.h>
#include <wx/snglinst.h>

#include <functional>
#include <memory>
#include <optional>

// Private commands on the same socket, under a topic of their own, for the
// update machinery and installers: quit at once without asking, and save
// everything and close for an update. Only this user's processes are
// answered; the handlers decide what an open dialog means.
enum class InstanceCommand { Quit, PrepareForUpdate };

struct InstanceCommandHandlers
{
    std::function<void()> quit;             // runs after the answer went out
    std::function<bool()> prepareForUpdate; // false refuses the update
};

// The command's name on the socket, and back (nullopt for other names).
wxString InstanceCommandName(InstanceCommand command);
std::optional<InstanceCommand> ParseInstanceCommand(const wxString& name);

// The answer to the command `name` from the peer at the other end of the
// socket `peerFd`: 0 for Quit, 1 (accepted) or 0 (refused) for
// PrepareForUpdate; nullopt, with nothing run, when the peer is another
// user, the command is unknown or has no handler.
std::optional<int> AnswerInstanceCommand(int peerFd, const wxString& name,
                                         const InstanceCommandHandlers& handlers);

class stConnection : public wxConnection
{
public:
    explicit stConnection(std::function<void()> onRequest = {});
    bool OnExec(const wxString& topic, const wxString& data) override;
    // The connected socket, for checking who is at the other end.
    int SocketFd() const;

private:
    std::function<void()> m_onRequest;
};

class stServer : public wxServer
{
public:
    explicit stServer(std::function<void()> onRequest);
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;

    // Installed by the main window once it can quit and save; until then
    // the commands are refused.
    void SetCommandHandlers(InstanceCommandHandlers handlers) { m_commands = std::move(handlers); }

private:
    std::function<void()> m_onRequest;
    InstanceCommandHandlers m_commands;
};

class stClient : public wxClient
{
public:
    wxConnectionBase* OnMakeConnection() override;
};

// What the application object keeps for the life of the process.
struct SingleInstance
{
    std::shared_ptr<wxSingleInstanceChecker> checker;
    std::shared_ptr<stServer> server;
};

// True when this copy goes on as the first one (then `state` holds the
// checker and, when it could be started, the server whose requests call
// `onRequest`); false when this copy must end: it has handed its request to
// the first copy (`handedOver` true), or told the user why it could not.
// `dataFolder` is the fallback for the private folder when $XDG_RUNTIME_DIR
// is unusable.
bool CheckForSingleInstance(SingleInstance& state, const wxString& dataFolder,
                            std::function<void()> onRequest, bool* handedOver = nullptr);

// Sends a command to the running copy whose socket is at `socketPath` (see
// InstancePlaces); its answer, or nullopt when no copy of this user answers
// or the copy refused. SendInstanceCommand finds the socket from the data
// folder as CheckForSingleInstance does.
std::optional<int> SendInstanceCommandTo(const wxString& socketPath, InstanceCommand command);
std::optional<int> SendInstanceCommand(const wxString& dataFolder, InstanceCommand command);

// True while a dialog of this program is shown modally.
bool IsModalDialogShown();
