#pragma once

// The running copy's local socket: one short request line in, one short
// answer line out. Everything read is bounded before it is read, a
// connection that has not sent a whole request in time is dropped, and only
// a few connections are open at once, so that a broken or hostile local
// program can neither make the running copy allocate nor run it out of
// descriptors. Toolkit-free; the server runs on a thread of its own.
//
// Request: topic TAB verb TAB item LF (verb "execute" or "request").
// Answer:  "." as soon as the whole request is in (the copy is alive and
//          working on it), then "+" payload LF (taken) or "-" LF (refused).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

struct InstanceRequest
{
    std::string topic;
    std::string verb;
    std::string item;
};

// Parses one request line (without its LF); nullopt when it is malformed.
std::optional<InstanceRequest> ParseInstanceRequest(const std::string& line);
std::string FormatInstanceRequest(const InstanceRequest& request);

struct InstanceSocketLimits
{
    size_t maxRequestBytes = 4096;
    std::chrono::milliseconds requestDeadline{2000}; // to send the whole request
    std::chrono::milliseconds answerDeadline{15000}; // for the handler to answer
    size_t maxConnections = 16;
};

class InstanceSocketServer
{
public:
    // The answer to a request: a payload, or nullopt to refuse. May be
    // called once, from any thread, also after the server has gone.
    using Answer = std::function<void(std::optional<std::string> payload)>;
    // Called on the server's thread for each whole request of a peer of
    // this user.
    using Handler = std::function<void(const InstanceRequest& request, Answer answer)>;
    // Notes worth a log line (refused peers, dropped connections); called
    // on the server's thread.
    using Note = std::function<void(const std::string& text)>;

    InstanceSocketServer(Handler handler, Note note = {}, InstanceSocketLimits limits = {});
    ~InstanceSocketServer(); // stops, closes and removes the socket file
    InstanceSocketServer(const InstanceSocketServer&) = delete;
    InstanceSocketServer& operator=(const InstanceSocketServer&) = delete;

    // Binds `path` (replacing whatever socket file is there: the caller
    // holds the instance lock) and starts serving. False with errno text in
    // `error` when it cannot.
    bool Listen(const std::string& path, std::string* error = nullptr);
    void Stop();

    // Connections open right now (for tests and diagnostics).
    size_t OpenConnections() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

enum class InstanceAskStatus {
    Answered, // `payload` holds the answer
    Refused,  // the running copy refused the request
    NoServer, // nothing of this user listens at the path
    NoAnswer, // connected, but no answer by the deadline
};

struct InstanceAskResult
{
    InstanceAskStatus status = InstanceAskStatus::NoServer;
    std::string payload;
};

// Sends one request to the socket at `path` and waits until `deadline` for
// the running copy to confirm it, then up to `answerDeadline` more for the
// answer (a copy that is still starting answers once it is up). A socket
// whose queue is full is tried again until the deadline. While `keepTrying` (when given) says a running copy holds
// the lock, a socket that is not there yet or refuses the connection is
// tried again until the deadline: the copy may still be starting. The
// socket must belong to this user, as must the process that answers.
InstanceAskResult AskInstance(const std::string& path, const InstanceRequest& request,
                              std::chrono::milliseconds deadline,
                              std::chrono::milliseconds answerDeadline,
                              const std::function<bool()>& keepTrying = {});
