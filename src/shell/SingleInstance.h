#pragma once

// One copy of the program per data folder. A second start asks the running
// copy, over a local socket, to show or hide its window, and ends.

#include "core/shell/InstanceLock.h"
#include "core/shell/InstanceSocket.h"

#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Private commands on the same socket, under a topic of their own: quit at
// once without asking. Only this user's processes are answered. The
// request to save and close for an update is not taken here, where any
// local process could send it: only the update script that the program
// started asks it, over the socket pair it was given (AppUpdater).
enum class InstanceCommand { Quit };

struct InstanceCommandHandlers
{
    std::function<void()> quit; // runs after the answer went out
};

// The command's name on the socket, and back (nullopt for other names).
wxString InstanceCommandName(InstanceCommand command);
std::optional<InstanceCommand> ParseInstanceCommand(const wxString& name);

// The answer to the command `name`: 0 for Quit; nullopt, with nothing
// run, when the command is unknown or has no handler. GUI thread.
std::optional<int> AnswerInstanceCommand(const wxString& name, const InstanceCommandHandlers& handlers);

// The running copy's side of the socket. Requests are read on the socket's
// own thread and answered on the GUI thread; show requests are refused
// while a dialog is shown modally.
class InstanceService
{
public:
    explicit InstanceService(std::function<void()> onShow);
    ~InstanceService();

    bool Listen(const wxString& socketPath, wxString* error = nullptr);

    // Installed by the main window once it can quit and save; until then
    // the commands are refused.
    void SetCommandHandlers(InstanceCommandHandlers handlers);

    size_t OpenConnections() const { return m_server->OpenConnections(); }

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<InstanceSocketServer> m_server;
};

// What the application object keeps for the life of the process.
struct SingleInstance
{
    std::shared_ptr<InstanceLock> lock;
    std::shared_ptr<InstanceService> server;
};

// How long a second start waits for the running copy to take its request,
// and then for the answer.
inline constexpr std::chrono::milliseconds kInstanceReceiptDeadline{5000};
inline constexpr std::chrono::milliseconds kInstanceAnswerDeadline{15000};

// True when this copy goes on as the first one for `dataFolder` (then
// `state` holds the lock and, when it could be started, the server whose
// show requests call `onRequest`); false when this copy must end: it has
// handed its request to the first copy (`handedOver` true), or told the
// user why it could not. `ownDataFolder`: the data folder is the
// program's own (not portable), made private here. A `restarted` copy
// (--restart) first waits for the copy that started it to let go of the
// lock, at most kRestartLockDeadline, rather than handing it a request.
bool CheckForSingleInstance(SingleInstance& state, const wxString& dataFolder, bool ownDataFolder,
                            std::function<void()> onRequest, bool* handedOver = nullptr, bool restarted = false);

// How long a restarted copy waits for the old copy's lock to go.
inline constexpr std::chrono::milliseconds kRestartLockDeadline{5000};

// Sends a command to the running copy whose socket is at `socketPath` (see
// InstancePlaces); its answer, or nullopt when no copy of this user answers
// or the copy refused. SendInstanceCommand finds the socket from the data
// folder as CheckForSingleInstance does. They wait for the answer: never
// call them on the GUI thread of the copy they talk to.
std::optional<int> SendInstanceCommandTo(const wxString& socketPath, InstanceCommand command);
std::optional<int> SendInstanceCommand(const wxString& dataFolder, InstanceCommand command);

// The topics of the show request and of the commands.
wxString ShowRequestTopic();
wxString CommandTopic();

// True while a modal dialog of this program (the toolkit's included) is open.
bool IsModalDialogShown();
