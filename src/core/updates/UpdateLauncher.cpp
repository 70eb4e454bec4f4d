/*
 * Starts the shell script that updates a portable copy and talks to it. LaunchPortableUpdate
 * writes the script beside the package and spawns it with one end of a socket pair as descriptor
 * 3; UpdateChannel reads the script's request line from the other end and sends the answer. The
 * remaining functions serve the program after an update: ReportStartedToUpdate creates a marker
 * file, and CleanupPendingPackage deletes the package noted in the configuration and looks in its
 * log for a failure.
 */
#include "core/updates/UpdateLauncher.h"

#include <wx/config.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" char** environ;
extern const char* const kestrivonPortableUpdateScript;

namespace AppUpdate {

namespace {

constexpr std::size_t kMaxRequest = 64;
const char* const kPendingKey = "/updates/PendingPackage";

bool StartsWith(const wxString& s, const wxString& head) { return s.StartsWith(head); }

} // namespace

const std::string& PortableUpdateScript()
{
    static const std::string text = kestrivonPortableUpdateScript;
    return text;
}

std::string UpdateTargetFolder(const std::string& programFolder)
{
    std::string folder = programFolder;
    // The size test keeps the root: "/" stays "/", while "/opt/app//" becomes "/opt/app".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Follows the Windows rules for arguments, where backslashes are literal unless a quote comes
// after them. A run is therefore only counted until the next character shows which case applies:
// one backslash before a quote becomes 2 * 1 + 1 = 3.
std::string QuoteArgument(const std::string& text)
{
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // A run at the end stands before the closing quote, so it is doubled to keep that quote from
    // being escaped.
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

std::string InstallerArguments(unsigned long pid, unsigned long long window, const std::string& targetFolder)
{
    // The fixed text has 31 characters and each number at most 20 digits, so 71 and the null fit.
    char head[96];
    std::snprintf(head, sizeof head, "/S /UPDATEPID=%lu /UPDATEHWND=%llu /D=", pid, window);
    return head + targetFolder;
}

std::string ProcessStartTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return {};
    // The name in parentheses may itself contain spaces and ')', so fields are counted from the
    // last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    // Field 3 (state) follows the name; the start time is field 22.
    std::size_t pos = close + 1;
    for (int field = 3; field <= 22; ++field) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string::npos)
            return {};
        const std::size_t end = line.find(' ', pos);
        if (field == 22)
            return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // On a line that is too short this is npos; the next search then finds nothing and the
        // result is empty.
        pos = end;
    }
    return {};
}

// Each false return sets error, leaves launched at its defaults and gives up the script and
// descriptors made so far. On success the caller has launched.channel to close and the child to
// reap, for which UpdateChannel and ProcessEnded exist.
bool LaunchPortableUpdate(const LaunchRequest& request, LaunchedUpdate& launched, std::string& error)
{
    launched = {};
    const std::string start = ProcessStartTime(::getpid());
    if (start.empty()) {
        error = "The program's start time cannot be read.";
        return false;
    }
    const std::string script = request.package + ".sh";
    // O_EXCL makes this fail when the name is taken, be it by a file or a link, so nothing
    // existing is overwritten.
    const int out = ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (out < 0) {
        error = "The update script cannot be written: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string& text = PortableUpdateScript();
    // A short write counts as a failure, because a shell would run a truncated script up to the
    // cut.
    const bool written = !text.empty() && ::write(out, text.data(), text.size()) == ssize_t(text.size());
    if (::close(out) != 0 || !written) {
        ::unlink(script.c_str());
        error = "The update script cannot be written.";
        return false;
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::unlink(script.c_str());
        error = "No channel to the update script.";
        return false;
    }
    // dup2 onto the same number would keep close-on-exec.
    if (pair[1] == 3) {
        // Asks for the lowest free number from 4 up. A failure gives -1, which becomes EBADF below
        // instead of a spawn.
        const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 4);
        ::close(pair[1]);
        pair[1] = moved;
    }

    // Process ids are reused, so the start time goes with the id to tell this process from a later
    // one.
    const std::string pid = std::to_string(::getpid());
    std::vector<std::string> args = {request.shell, script,
                                     "--archive", request.package,
                                     "--target-folder", request.targetFolder,
                                     "--executable-name", request.executableName,
                                     "--transaction", request.transaction,
                                     "--source-pid", pid,
                                     "--source-start-time", start};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Actions run in the order they were added: the copy on 3 has no close-on-exec flag and so
    // reaches the script, then everything from 4 up is closed.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    // Its own session, so that the end of the program's session or process
    // group does not end it, with every signal at its default.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals would otherwise be inherited through exec.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int rc = pair[1] < 0 ? EBADF : ::posix_spawn(&child, request.shell.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // If this copy of the script's end stayed open, recv would not report the end of the stream
    // when the script exits.
    if (pair[1] >= 0)
        ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        ::unlink(script.c_str());
        // posix_spawn returns its error number and need not set errno, hence rc.
        error = "The update script cannot be started: " + std::string(std::strerror(rc));
        return false;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    launched.pid = child;
    launched.channel = pair[0];
    launched.script = script;
    return true;
}

UpdateChannel::~UpdateChannel()
{
    Close();
}

// May be called again at any time: -1 marks a closed channel, and PollRequest and Answer test for
// it first.
void UpdateChannel::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Does not block. Bytes collect in m_buffer over several calls until a line feed comes, so a
// request that arrives in pieces still counts. Another line, the end of the stream or a real error
// closes the channel for good.
bool UpdateChannel::PollRequest()
{
    if (m_fd < 0)
        return false;
    char chunk[kMaxRequest];
    for (;;) {
        // Asks only for the room left, so m_buffer stays within kMaxRequest. The room is never 0
        // here, as a full buffer without a line feed closes the channel below; a read of length 0
        // would look like a closed peer.
        const ssize_t n = ::recv(m_fd, chunk, kMaxRequest - m_buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return false;
        if (n <= 0) {
            Close();
            return false;
        }
        m_buffer.append(chunk, std::size_t(n));
        const std::size_t lf = m_buffer.find('\n');
        if (lf != std::string::npos) {
            // Nothing may follow the line feed: the 18 letters and hyphens put it at index 18, so
            // the buffer must hold 19 bytes.
            const bool request = m_buffer.substr(0, lf) == "prepare-for-update" && lf + 1 == m_buffer.size();
            m_buffer.clear();
            if (!request)
                Close();
            return request;
        }
        if (m_buffer.size() >= kMaxRequest) {
            Close();
            return false;
        }
    }
}

// Best effort: the result of the send is dropped, and MSG_NOSIGNAL keeps a peer that has gone from
// raising SIGPIPE.
void UpdateChannel::Answer(bool accepted)
{
    if (m_fd < 0)
        return;
    const char* line = accepted ? "1\n" : "0\n";
    (void)!::send(m_fd, line, 2, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Reaps the child when it has ended. A later call then gets ECHILD, which counts as ended too, and
// so does the id of a process that is not a child of this one.
bool ProcessEnded(pid_t pid)
{
    // waitpid takes 0 and negative ids as a group or any child, and could reap the wrong one.
    if (pid <= 0)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

// Gives the last failure logged since the latest "helper started;" line, so a failed run followed
// by a good one gives nothing.
std::optional<wxString> ReadUpdateFailure(const wxString& logPath)
{
    std::ifstream in(logPath.utf8_string(), std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    constexpr std::streamoff kTail = 64 * 1024;
    // A log of 100 KiB is read from 36 KiB on, perhaps from the middle of a line; a cut line
    // without the whole tag is skipped.
    in.seekg(size > kTail ? size - kTail : 0);
    std::string line;
    std::optional<std::string> failure;
    const std::string tag = "[Updater] portable: ";
    while (std::getline(in, line)) {
        const std::size_t at = line.find(tag);
        if (at == std::string::npos)
            continue;
        const std::string message = line.substr(at + tag.size());
        // 15 and 8 are the lengths of the two texts compared.
        if (message.compare(0, 15, "helper started;") == 0)
            failure.reset();
        else if (message.compare(0, 8, "FAILED: ") == 0)
            failure = message.substr(8, 1000);
    }
    if (!failure)
        return std::nullopt;
    return wxString::FromUTF8(*failure);
}

namespace {
const char* const kStartedFileVariable = "KESTRIVON_UPDATE_STARTED_FILE";
}

// Must be asked before ReportStartedToUpdate, which removes the variable.
bool StartedByUpdate()
{
    return std::getenv(kStartedFileVariable) != nullptr;
}

void ReportStartedToUpdate(const std::string& programFolder)
{
    const char* value = std::getenv(kStartedFileVariable);
    if (!value)
        return;
    const std::string path = value;
    // Programs this one starts are not the update's.
    ::unsetenv(kStartedFileVariable);
    const std::string prefix = UpdateTargetFolder(programFolder) + "/Updates/portable-";
    const std::string suffix = "/started";
    // Exactly one folder part may stand between prefix and suffix: for "/opt/app",
    // "/opt/app/Updates/portable-x1/started" passes and "/opt/app/Updates/portable-x1/y/started"
    // does not. The size test comes first, as it keeps the subtractions after it from wrapping.
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        path.find('/', prefix.size()) != path.size() - suffix.size())
        return;
    // The file stays empty, as its existence is the message; one that is already there is left
    // alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

std::optional<wxString> CleanupPendingPackage(wxConfigBase& config, const wxString& updatesFolder)
{
    const wxString path = config.Read(kPendingKey, wxString());
    if (path.empty())
        return std::nullopt;
    const wxString name = path.AfterLast('/');
    // The lengths add up only if updatesFolder ends in '/' and the file lies directly in it. An
    // entry that fails this test stays in the configuration and nothing is deleted.
    if (!StartsWith(path, updatesFolder) || path.length() != updatesFolder.length() + name.length() ||
        !name.StartsWith("tvu") || !(name.EndsWith(".tmp.zip") || name.EndsWith(".tmp.exe")))
        return std::nullopt;
    const std::string file = path.utf8_string();
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return std::nullopt; // still in use: tried again next time
    ::unlink((file + ".sh").c_str());
    // Removed only once the package is gone, as this entry is the only record of its path here.
    config.DeleteEntry(kPendingKey);
    config.Flush();
    // The entry that led to this log is gone now, so a failure is returned once.
    return ReadUpdateFailure(path + ".log");
}

} // namespace AppUpdate
