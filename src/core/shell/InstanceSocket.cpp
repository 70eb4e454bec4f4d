/*
 * Carries one-line requests from a newly started copy to the running one over a Unix socket. On
 * the server side a single thread polls the listening socket, a wake-up pipe and the connections,
 * and hands each parsed request to the handler; answers may come from any thread and reach the
 * poll loop through a mutex-guarded map and a byte in the pipe. On the client side AskInstance
 * connects, sends one request and waits for an answer line. A connection serves one request and is
 * then closed, and both ends work against deadlines.
 */
#include "core/shell/InstanceSocket.h"

#include "platform/SocketPeer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr char kSeparator = '\t';

// Accepts at most one byte less than sun_path holds, since the copy below includes the terminating
// zero. Refusing a longer path matters: a shortened one would name a different file.
bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Never negative, because poll takes a negative timeout as "wait for ever". A moment already past
// gives 0, so poll returns at once.
int MillisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60'000));
}

} // namespace

// Wants exactly two tabs and a known verb; topic and item may be empty. In "app\trequest\tstate"
// the tabs are at 3 and 11, so the verb is the 7 characters from 4. The line comes without its
// newline.
std::optional<InstanceRequest> ParseInstanceRequest(const std::string& line)
{
    const size_t a = line.find(kSeparator);
    if (a == std::string::npos)
        return std::nullopt;
    const size_t b = line.find(kSeparator, a + 1);
    if (b == std::string::npos || line.find(kSeparator, b + 1) != std::string::npos)
        return std::nullopt;
    InstanceRequest r{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    if (r.verb != "execute" && r.verb != "request")
        return std::nullopt;
    return r;
}

// Nothing is escaped, so the fields must hold no tab or newline: an extra tab makes the parser
// refuse the line, and a newline ends the request early.
std::string FormatInstanceRequest(const InstanceRequest& request)
{
    return request.topic + kSeparator + request.verb + kSeparator + request.item + '\n';
}

// ---------------------------------------------------------------- server

struct InstanceSocketServer::Shared
{
    // Guards `answers`, `wakeWrite` and `stopped`, which other threads touch through Post and
    // Stop.
    std::mutex mutex;
    std::map<unsigned long, std::string> answers; // connection id -> answer line
    int wakeWrite = -1;
    bool stopped = false;

    // May be called from any thread. The byte is written under the mutex so that Stop cannot close
    // the pipe between the test and the write. When the pipe is full the write fails harmlessly,
    // as the bytes already in it wake the loop.
    void Post(unsigned long id, std::string line)
    {
        std::lock_guard lock(mutex);
        if (stopped || wakeWrite < 0)
            return;
        answers[id] = std::move(line);
        const char b = 1;
        (void)!write(wakeWrite, &b, 1);
    }

    // Owned by the thread.
    Handler handler;
    Note note;
    InstanceSocketLimits limits;
    int listenFd = -1;
    int wakeRead = -1;
    std::string path;
    // With `device`, identifies the socket file this server bound, for the check in Stop.
    ino_t inode = 0;
    dev_t device = 0;
    std::thread thread;
    // A copy of the connection count that other threads can read without the mutex.
    std::atomic<size_t> open{0};
    unsigned long nextId = 1; // never reused, so a late answer finds no one
};

namespace {

// One peer, moving from Reading to Waiting to Writing and then dropped. `buffer` holds the request
// while reading and the answer line while writing. The deadline is set on accept and again when
// the request is complete; sending the answer gets no extra time.
struct Connection
{
    enum class Phase { Reading, Waiting, Writing };
    unsigned long id = 0;
    int fd = -1;
    Phase phase = Phase::Reading;
    std::string buffer;
    size_t written = 0;
    Clock::time_point deadline;
};

void Serve(std::shared_ptr<InstanceSocketServer::Shared> shared)
{
    InstanceSocketServer::Shared& s = *shared;
    // The reply callbacks hold only this weak pointer, so a handler that answers after the server
    // is gone does nothing.
    const std::weak_ptr<InstanceSocketServer::Shared> weak = shared;
    std::vector<Connection> connections;
    // A flood must not flood the log either: a few notes per ten seconds.
    Clock::time_point noteWindow = Clock::now();
    unsigned notesInWindow = 0, suppressed = 0;
    // Writes five notes per window and counts the rest. Of 12 drops within ten seconds 5 are
    // noted, and the first note after the window is preceded by "7 more".
    auto note = [&](const std::string& text) {
        if (!s.note)
            return;
        if (Clock::now() - noteWindow > std::chrono::seconds(10)) {
            if (suppressed > 0)
                s.note(std::to_string(suppressed) + " more instance connections were dropped.");
            noteWindow = Clock::now();
            notesInWindow = suppressed = 0;
        }
        if (notesInWindow++ < 5)
            s.note(text);
        else
            ++suppressed;
    };
    // Invalidates references into `connections` and shifts the later entries down, so callers must
    // not touch the dropped connection afterwards.
    auto drop = [&](size_t i) {
        close(connections[i].fd);
        connections.erase(connections.begin() + long(i));
        s.open = connections.size();
    };

    for (;;) {
        std::vector<pollfd> fds;
        // The order is fixed: the pipe is entry 0, the listening socket 1, and connection i is i +
        // 2.
        fds.push_back({s.wakeRead, POLLIN, 0});
        // At the cap a new peer still gets in by pushing out the connection
        // that has been sending its request the longest, so a flood of
        // silent connections cannot lock out a real request. Only when all
        // of them wait for answers are new peers left in the kernel's short
        // queue (and refused beyond it).
        const bool evictable = std::any_of(connections.begin(), connections.end(), [](const Connection& c) {
            return c.phase == Connection::Phase::Reading;
        });
        const bool accepting = connections.size() < s.limits.maxConnections || evictable;
        // poll skips an entry whose descriptor is -1, which keeps the numbering intact while no
        // peer is accepted.
        fds.push_back({accepting ? s.listenFd : -1, POLLIN, 0});
        Clock::time_point next = Clock::now() + std::chrono::seconds(60);
        for (const Connection& c : connections) {
            // A waiting connection asks for no events, yet poll still reports POLLHUP and POLLERR,
            // which is how a departed peer is noticed.
            short events = 0;
            if (c.phase == Connection::Phase::Reading)
                events = POLLIN;
            else if (c.phase == Connection::Phase::Writing)
                events = POLLOUT;
            fds.push_back({c.fd, events, 0});
            next = std::min(next, c.deadline);
        }
        const int ready = poll(fds.data(), fds.size(), MillisecondsUntil(next));
        if (ready < 0 && errno != EINTR)
            break;

        if (fds[0].revents) {
            char drain[64];
            // The pipe is emptied before the answers are taken. An answer posted in between leaves
            // a byte for the next round; in the reverse order its byte could be swallowed and the
            // answer would sit unseen.
            while (read(s.wakeRead, drain, sizeof drain) > 0) {
            }
            std::lock_guard lock(s.mutex);
            if (s.stopped)
                break;
            for (Connection& c : connections) {
                auto it = s.answers.find(c.id);
                if (it != s.answers.end() && c.phase == Connection::Phase::Waiting) {
                    c.buffer = std::move(it->second);
                    c.written = 0;
                    c.phase = Connection::Phase::Writing;
                    s.answers.erase(it);
                }
            }
            // What is left was made for peers that have gone.
            s.answers.clear();
        }

        // Connections first (fds[2..] still line up with `connections`).
        const auto now = Clock::now();
        // Runs backwards, because drop shifts only the entries after i and these have been handled
        // already.
        for (size_t i = connections.size(); i-- > 0;) {
            Connection& c = connections[i];
            const short rev = fds[i + 2].revents;
            if (c.phase == Connection::Phase::Reading && (rev & (POLLIN | POLLHUP | POLLERR))) {
                // Never more than the rest of the allowance, plus one byte
                // to tell an over-long request.
                char chunk[512];
                // Never 0: a buffer that passed the limit without a newline has been dropped. With
                // an allowance of 100 and 90 bytes held, up to 11 more are read. A zero-sized recv
                // would return 0 and look like a closed peer.
                const size_t room = s.limits.maxRequestBytes + 1 - c.buffer.size();
                const ssize_t n = recv(c.fd, chunk, std::min(sizeof chunk, room), MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    drop(i);
                    continue;
                }
                if (n > 0)
                    c.buffer.append(chunk, size_t(n));
                const size_t lf = c.buffer.find('\n');
                if (lf == std::string::npos) {
                    if (c.buffer.size() > s.limits.maxRequestBytes) {
                        note("Dropped an instance connection whose request was too long.");
                        drop(i);
                    }
                    continue;
                }
                const auto request = ParseInstanceRequest(c.buffer.substr(0, lf));
                if (!request) {
                    note("Dropped an instance connection with a malformed request.");
                    drop(i);
                    continue;
                }
                // Tells the sender this copy is alive while the answer is
                // made; a socket buffer always has room for one byte.
                (void)!send(c.fd, ".", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                c.phase = Connection::Phase::Waiting;
                c.deadline = now + s.limits.answerDeadline;
                // Anything sent after the newline is discarded here.
                c.buffer.clear();
                const unsigned long id = c.id;
                // Runs on this thread, so a slow handler holds up all connections. It may reply at
                // once, as the mutex is not held here; the answer is then picked up in the next
                // round. A payload must hold no newline, since the client stops at the first.
                s.handler(*request, [weak, id](std::optional<std::string> payload) {
                    if (auto alive = weak.lock())
                        alive->Post(id, payload ? "+" + *payload + "\n" : std::string("-\n"));
                });
                continue;
            }
            if (c.phase == Connection::Phase::Writing && (rev & (POLLOUT | POLLHUP | POLLERR))) {
                // May send only part of the line; `written` marks where the next round goes on.
                const ssize_t n = send(c.fd, c.buffer.data() + c.written, c.buffer.size() - c.written,
                                       MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    drop(i);
                    continue;
                }
                if (n > 0)
                    c.written += size_t(n);
                if (c.written >= c.buffer.size()) {
                    drop(i);
                    continue;
                }
            }
            if (c.phase == Connection::Phase::Waiting && (rev & (POLLHUP | POLLERR))) {
                // The peer went away while the answer was being made; it is
                // still made, and then thrown away.
                drop(i);
                continue;
            }
            if (now >= c.deadline) {
                note(c.phase == Connection::Phase::Reading
                         ? "Dropped an instance connection that sent no whole request in time."
                         : "Dropped an instance connection whose answer did not come in time.");
                drop(i);
            }
        }

        // Comes after the loop above, as a connection added earlier would have no entry in `fds`.
        if (accepting && (fds[1].revents & POLLIN)) {
            // One at a time, so the cap holds.
            const int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                // Checked before a byte is read: a peer whose user is unknown is refused like one
                // of another user.
                const auto uid = platform::SocketPeerUid(fd);
                if (!uid) {
                    note("Refused an instance connection whose sender could not be told.");
                    close(fd);
                } else if (*uid != geteuid()) {
                    note("Refused an instance connection from another user.");
                    close(fd);
                } else {
                    if (connections.size() >= s.limits.maxConnections) {
                        // Connections are kept in the order they came.
                        for (size_t i = 0; i < connections.size(); ++i)
                            if (connections[i].phase == Connection::Phase::Reading) {
                                note("Too many instance connections: dropped the oldest that had sent no "
                                     "request.");
                                drop(i);
                                break;
                            }
                    }
                    Connection c;
                    c.id = s.nextId++;
                    c.fd = fd;
                    c.deadline = Clock::now() + s.limits.requestDeadline;
                    connections.push_back(std::move(c));
                    s.open = connections.size();
                }
            }
        }
    }
    for (Connection& c : connections)
        close(c.fd);
    s.open = 0;
}

} // namespace

InstanceSocketServer::InstanceSocketServer(Handler handler, Note note, InstanceSocketLimits limits)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->handler = std::move(handler);
    m_shared->note = std::move(note);
    m_shared->limits = limits;
}

InstanceSocketServer::~InstanceSocketServer()
{
    Stop();
}

// Stops an earlier run first, so it can be called again with another path. On failure no thread
// runs and a socket file bound here is removed.
bool InstanceSocketServer::Listen(const std::string& path, std::string* error)
{
    Stop();
    auto fail = [&](int err) {
        if (error)
            *error = std::strerror(err);
        return false;
    };
    sockaddr_un addr{};
    if (!FillAddress(path, addr))
        return fail(ENAMETOOLONG);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(errno);
    // Only a socket file is ever replaced, never a file someone put there.
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        unlink(path.c_str());
    // Gives group and others no access to the socket file from the moment bind creates it. The
    // mask belongs to the whole process, so it is put back straight away.
    const mode_t old = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const int bindError = errno;
    umask(old);
    if (!bound || listen(fd, 64) != 0) {
        const int err = bound ? errno : bindError;
        close(fd);
        if (bound)
            unlink(path.c_str());
        return fail(err);
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        unlink(path.c_str());
        return fail(err);
    }
    Shared& s = *m_shared;
    {
        // Late callbacks from an earlier run may be in Post right now, hence the mutex.
        std::lock_guard lock(s.mutex);
        s.stopped = false;
        s.answers.clear();
        s.wakeWrite = pipeFds[1];
    }
    // These fields are read by the thread without the mutex, so they must be set before it starts.
    s.wakeRead = pipeFds[0];
    s.listenFd = fd;
    s.path = path;
    struct stat made{};
    lstat(path.c_str(), &made);
    s.inode = made.st_ino;
    s.device = made.st_dev;
    s.thread = std::thread(Serve, m_shared);
    return true;
}

// Does nothing when no thread was started, so a second call is harmless. It must not run on the
// server's own thread, for instance from the handler, because the join would be waiting for
// itself.
void InstanceSocketServer::Stop()
{
    Shared& s = *m_shared;
    if (!s.thread.joinable())
        return;
    {
        std::lock_guard lock(s.mutex);
        s.stopped = true;
        const char b = 1;
        (void)!write(s.wakeWrite, &b, 1);
    }
    s.thread.join();
    // Closed only after the join, as the thread polls both descriptors until it ends.
    close(s.listenFd);
    close(s.wakeRead);
    {
        // Callbacks can outlive the thread; under the mutex Post sees either an open pipe or -1,
        // never a closed descriptor.
        std::lock_guard lock(s.mutex);
        close(s.wakeWrite);
        s.wakeWrite = -1;
    }
    s.listenFd = s.wakeRead = -1;
    // The next copy may already have bound its own socket here (a restart
    // lets go of the lock before this object goes): only our own file is
    // removed.
    struct stat st{};
    if (lstat(s.path.c_str(), &st) == 0 && st.st_ino == s.inode && st.st_dev == s.device)
        unlink(s.path.c_str());
}

size_t InstanceSocketServer::OpenConnections() const
{
    return m_shared->open;
}

// ---------------------------------------------------------------- client

namespace {

// The socket file must be this user's before anything is sent to it.
bool IsOwnSocket(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

// A connected socket to `path`, or -1 with errno.
int ConnectOnce(const std::string& path)
{
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!IsOwnSocket(path)) {
        // Reported as a missing socket, so AskInstance retries only while `keepTrying` agrees.
        errno = ENOENT;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A Unix socket connects at once or not at all (EAGAIN: queue full).
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // The caller chooses between retrying and giving up by errno, which close could overwrite.
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace

// Works in two stretches: `deadline` covers connecting, sending and the first sign of life, and
// `answerDeadline` starts afresh once the server has sent its dot. A dead server is thus given up
// on early, while a live one gets time to make its answer.
InstanceAskResult AskInstance(const std::string& path, const InstanceRequest& request,
                              std::chrono::milliseconds deadline, std::chrono::milliseconds answerDeadline,
                              const std::function<bool()>& keepTrying)
{
    auto end = Clock::now() + deadline;
    bool confirmed = false;
    InstanceAskResult result;
    int fd = -1;
    for (;;) {
        fd = ConnectOnce(path);
        if (fd >= 0)
            break;
        // A full queue means a server is there and busy: worth waiting for.
        // No socket yet, or a dead one, only while the lock says a copy runs.
        const bool busy = errno == EAGAIN;
        // Without a `keepTrying` function a missing or dead socket gives NoServer at once.
        const bool starting = (errno == ENOENT || errno == ECONNREFUSED) && keepTrying && keepTrying();
        if ((!busy && !starting) || Clock::now() >= end)
            return result; // NoServer
        // Nothing to wait on but time: the copy that holds the lock is
        // still binding its socket, or its queue is full.
        poll(nullptr, 0, std::min(50, MillisecondsUntil(end)));
    }

    // Holds for every way out of the loop below that has no complete answer line: a timeout, a
    // closed connection or an over-long answer.
    result.status = InstanceAskStatus::NoAnswer;
    if (!platform::IsSocketPeerSameUser(fd)) {
        close(fd);
        result.status = InstanceAskStatus::NoServer;
        return result;
    }
    const std::string out = FormatInstanceRequest(request);
    size_t sent = 0;
    std::string in;
    constexpr size_t kMaxAnswer = 4096;
    while (Clock::now() < end) {
        // Reading starts only when the whole request is out, as the server answers nothing before
        // the newline.
        pollfd p{fd, short(sent < out.size() ? POLLOUT : POLLIN), 0};
        if (poll(&p, 1, MillisecondsUntil(end)) <= 0)
            continue;
        if (sent < out.size()) {
            const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            if (n > 0)
                sent += size_t(n);
            continue;
        }
        char chunk[512];
        const ssize_t n = recv(fd, chunk, std::min(sizeof chunk, kMaxAnswer + 1 - in.size()), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (n > 0)
            in.append(chunk, size_t(n));
        // For ".+ok\n" this gives 1: the wait is extended, the dot is removed, the newline is then
        // at 3 and the payload is "ok". For dots alone it gives npos, which the min below turns
        // into the full length. The extension happens once, so further dots cannot prolong the
        // wait.
        const size_t dots = in.find_first_not_of('.');
        if (dots != 0 && !confirmed) {
            confirmed = true;
            end = Clock::now() + answerDeadline;
        }
        in.erase(0, std::min(dots, in.size()));
        const size_t lf = in.find('\n');
        if (lf != std::string::npos) {
            // Any line that does not start with '+' counts as a refusal, the server's "-" among
            // them.
            if (in[0] == '+') {
                result.status = InstanceAskStatus::Answered;
                result.payload = in.substr(1, lf - 1);
            } else {
                result.status = InstanceAskStatus::Refused;
            }
            break;
        }
        if (in.size() > kMaxAnswer)
            break;
    }
    close(fd);
    return result;
}
