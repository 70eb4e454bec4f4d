#pragma once

// One copy of the program per user. A second start asks the running copy,
// over a Unix socket in a private folder, to show or hide its window, and
// ends.

#include <wx/ipc.h>
#include <wx/snglinst.h>

#include <functional>
#include <memory>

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

private:
    std::function<void()> m_onRequest;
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

// True while a dialog of this program is shown modally.
bool IsModalDialogShown();
