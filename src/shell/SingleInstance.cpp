#include "shell/SingleInstance.h"

#include "core/util/Version.h"
#include "core/files/PrivateFiles.h"
#include "core/program/ConfigFile.h"
#include "core/shell/InstanceNames.h"
#include "kit/MessageBox.h"
#include "kit/UiThemeSetup.h"
#include "platform/NestedLoops.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

wxString InstanceCommandName(InstanceCommand)
{
    return "quit";
}

std::optional<InstanceCommand> ParseInstanceCommand(const wxString& name)
{
    if (name == InstanceCommandName(InstanceCommand::Quit))
        return InstanceCommand::Quit;
    return std::nullopt;
}

std::optional<int> AnswerInstanceCommand(const wxString& name, const InstanceCommandHandlers& handlers)
{
    const auto command = ParseInstanceCommand(name);
    if (command == InstanceCommand::Quit && handlers.quit) {
        // The frame goes away with the quit: answer first.
        wxTheApp->CallAfter(handlers.quit);
        return 0;
    }
    return std::nullopt;
}

wxString ShowRequestTopic()
{
    return AppDisplayName();
}

wxString CommandTopic()
{
    return wxString(AppDisplayName()) + " commands";
}

bool IsModalDialogShown()
{
    return platform::loops::InnermostDialog() != nullptr;
}

// Shared with the answers queued for the GUI thread, which may run after
// the service is gone.
struct InstanceService::State
{
    std::function<void()> onShow;
    InstanceCommandHandlers commands;
    bool alive = true;
    // At most one show waits for the GUI thread: requests that come
    // meanwhile get its answer instead of queuing work of their own. Their
    // connections are capped by the socket, so the list is short.
    std::mutex showMutex;
    bool showQueued = false;
    std::vector<InstanceSocketServer::Answer> showWaiters;
};

InstanceService::InstanceService(std::function<void()> onShow)
    : m_state(std::make_shared<State>())
{
    m_state->onShow = std::move(onShow);
    std::weak_ptr<State> weak = m_state;
    const wxString showTopic = ShowRequestTopic(), commandTopic = CommandTopic();
    auto handler = [weak, showTopic = showTopic.utf8_string(), commandTopic = commandTopic.utf8_string()](
                       const InstanceRequest& request, InstanceSocketServer::Answer answer) {
        const bool show = request.topic == showTopic && request.verb == "execute";
        const bool command = request.topic == commandTopic && request.verb == "request";
        if ((!show && !command) || !wxTheApp) {
            answer(std::nullopt);
            return;
        }
        if (show) {
            auto state = weak.lock();
            if (!state) {
                answer(std::nullopt);
                return;
            }
            std::lock_guard<std::mutex> lock(state->showMutex);
            state->showWaiters.push_back(std::move(answer));
            if (std::exchange(state->showQueued, true))
                return;
            wxTheApp->CallAfter([weak] {
                auto state = weak.lock();
                if (!state)
                    return;
                std::vector<InstanceSocketServer::Answer> waiters;
                {
                    std::lock_guard<std::mutex> lock(state->showMutex);
                    waiters.swap(state->showWaiters);
                    state->showQueued = false;
                }
                // A quit is taken while a dialog is open (it still ends the
                // program); a show request is not.
                const bool taken = state->alive && !IsModalDialogShown();
                if (taken && state->onShow)
                    state->onShow();
                for (const InstanceSocketServer::Answer& waiter : waiters)
                    waiter(taken ? std::optional<std::string>("1") : std::nullopt);
            });
            return;
        }
        const wxString item = wxString::FromUTF8(request.item);
        wxTheApp->CallAfter([weak, item, answer] {
            auto state = weak.lock();
            if (!state || !state->alive) {
                answer(std::nullopt);
                return;
            }
            const auto result = AnswerInstanceCommand(item, state->commands);
            answer(result ? std::optional<std::string>(std::to_string(*result)) : std::nullopt);
        });
    };
    auto note = [](const std::string& text) { wxLogMessage("%s", wxString::FromUTF8(text)); };
    m_server = std::make_unique<InstanceSocketServer>(std::move(handler), std::move(note));
}

InstanceService::~InstanceService()
{
    m_state->alive = false;
    m_server.reset();
}

bool InstanceService::Listen(const wxString& socketPath, wxString* error)
{
    std::string why;
    if (m_server->Listen(socketPath.utf8_string(), &why))
        return true;
    if (error)
        *error = wxString::FromUTF8(why);
    return false;
}

void InstanceService::SetCommandHandlers(InstanceCommandHandlers handlers)
{
    m_state->commands = std::move(handlers);
}

std::optional<int> SendInstanceCommandTo(const wxString& socketPath, InstanceCommand command)
{
    const auto result = AskInstance(socketPath.utf8_string(),
                                    {CommandTopic().utf8_string(), "request", InstanceCommandName(command).utf8_string()},
                                    kInstanceReceiptDeadline, kInstanceAnswerDeadline);
    if (result.status == InstanceAskStatus::Answered && (result.payload == "0" || result.payload == "1"))
        return result.payload[0] - '0';
    return std::nullopt;
}

std::optional<int> SendInstanceCommand(const wxString& dataFolder, InstanceCommand command)
{
    InstancePlaces places;
    if (!PrepareInstancePlaces(dataFolder, places, nullptr))
        return std::nullopt;
    return SendInstanceCommandTo(places.socketPath, command);
}

namespace {

// A box for the second copy, which has no window of its own; the text goes
// to stderr too, for starts without anyone looking at the screen.
// Before the settings are read: the box takes the colour theme from the
// settings file itself, so it matches the running copy's windows.
void TellUser(const wxString& text, const wxString& dataFolder)
{
    std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    if (const std::unique_ptr<wxConfigBase> settings =
            dataFolder.empty() ? nullptr : ReadConfigFile(dataFolder + "kestrivon.cfg")) {
        wxConfigBase* before = wxConfigBase::Set(settings.get());
        ApplyUiThemeAtStartup();
        wxConfigBase::Set(before);
    }
    ShowMessageBox(text, AppDisplayName(), wxOK | wxICON_INFORMATION, nullptr);
}

} // namespace

bool CheckForSingleInstance(SingleInstance& state, const wxString& dataFolder, bool ownDataFolder,
                            std::function<void()> onRequest, bool* handedOver, bool restarted)
{
    if (handedOver)
        *handedOver = false;
    // The lock and socket live in the data folder; it is made private here,
    // before they are placed by it (a portable folder is left as it is).
    if (ownDataFolder && !dataFolder.empty())
        EnsurePrivateFolder(dataFolder);
    InstancePlaces places;
    wxString error;
    if (!PrepareInstancePlaces(dataFolder, places, &error)) {
        // Without a place for the lock there is no safe way to find the
        // first copy; run as the first one rather than not at all.
        wxLogMessage("Single-instance check unavailable: %s", error);
        return true;
    }

    const std::string lockPath = places.lockPath.utf8_string();
    const auto giveUp = std::chrono::steady_clock::now() + kInstanceReceiptDeadline;
    const auto restartGiveUp = std::chrono::steady_clock::now() + kRestartLockDeadline;
    for (;;) {
        auto lock = std::make_shared<InstanceLock>();
        std::string why;
        const InstanceLock::State taken = lock->Acquire(lockPath, &why);
        if (taken == InstanceLock::State::Failed) {
            wxLogMessage("Single-instance check unavailable: cannot lock \"%s\": %s", places.lockPath,
                         wxString::FromUTF8(why));
            return true;
        }
        if (taken == InstanceLock::State::Acquired) {
            state.lock = std::move(lock);
            // Binding replaces a socket left by a copy that was killed; only
            // now, holding the lock, is that safe.
            auto server = std::make_shared<InstanceService>(std::move(onRequest));
            wxString listenError;
            if (server->Listen(places.socketPath, &listenError))
                state.server = std::move(server);
            else
                wxLogMessage("Failed to create an IPC service at \"%s\": %s", places.socketPath, listenError);
            return true;
        }

        // The old copy is still saving and letting go. This runs before the
        // event loop and before any window, so nothing waits on it; it ends
        // as soon as the lock is free.
        if (restarted && std::chrono::steady_clock::now() < restartGiveUp) {
            if (InstanceLock::IsHeld(lockPath))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }

        const auto result = AskInstance(places.socketPath.utf8_string(),
                                        {ShowRequestTopic().utf8_string(), "execute", ""}, kInstanceReceiptDeadline,
                                        kInstanceAnswerDeadline, [&] { return InstanceLock::IsHeld(lockPath); });
        switch (result.status) {
        case InstanceAskStatus::Answered:
            if (handedOver)
                *handedOver = true;
            return false;
        case InstanceAskStatus::Refused:
            TellUser("Sorry, the existing instance may be too busy to respond.\n"
                     "Please close any open dialogs and retry.",
                     dataFolder);
            return false;
        case InstanceAskStatus::NoServer:
            // The copy that held the lock has ended meanwhile: take over.
            if (!InstanceLock::IsHeld(lockPath) && std::chrono::steady_clock::now() < giveUp)
                continue;
            [[fallthrough]];
        case InstanceAskStatus::NoAnswer:
            TellUser(wxString::Format("%s is already running but does not answer.\n"
                                      "If it stays this way, end it and start %s again.",
                                      AppDisplayName(), AppDisplayName()),
                     dataFolder);
            return false;
        }
    }
}
