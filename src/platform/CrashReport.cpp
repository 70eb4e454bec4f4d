/*
 * Writes a text report when the process dies from a fatal signal, and lists or retires such
 * reports on a later run. InstallCrashReportWriter must run first: it fills the global buffers
 * with the report path, the settings path and the header, and only then hooks the signals.
 * OnFatalSignal therefore reads ready-made text and writes with plain file-descriptor calls,
 * without building strings. PendingCrashReports and RetireCrashReport share no state with the
 * handler except the naming scheme, so prefix, suffix and retired ending must stay in step.
 */
#include "platform/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>

namespace platform {
namespace {

constexpr const char* kPrefix = "crash-";
constexpr const char* kSuffix = ".txt";
constexpr const char* kRetired = ".offered";

// Everything the handler needs, made before any crash.
char g_reportPath[4096];
// An empty string here means that no settings file was named, and the handler then skips the copy.
char g_configPath[4096];
char g_header[512];
volatile sig_atomic_t g_writing = 0;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void WriteAll(int fd, const char* data, size_t size)
{
    // write() may take only part of the data, so the loop advances by what was accepted and
    // retries after an interruption. Any other failure drops the rest, since the handler has
    // nowhere to report it.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, strlen(text));
}

// Decimal or hexadecimal digits without printf, which is not signal-safe.
void WriteNumber(int fd, unsigned long long value, unsigned base)
{
    // Digits come out lowest first and are reversed below: 255 in base 16 gives 'f', 'f' and
    // prints as 0xff. The do-while makes zero print one digit. A 64-bit value needs at most 20
    // decimal digits, so 32 is enough.
    char digits[32];
    size_t n = 0;
    do {
        const unsigned d = unsigned(value % base);
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value > 0 && n < sizeof digits);
    char out[34];
    size_t k = 0;
    if (base == 16) {
        out[k++] = '0';
        out[k++] = 'x';
    }
    while (n > 0)
        out[k++] = digits[--n];
    WriteAll(fd, out, k);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

void CopyFileInto(int fd, const char* path)
{
    // Never blocks: the settings "file" may be a pipe nobody writes to.
    const int in = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat st{};
    // The descriptor is tested before fstat uses it. A symbolic link fails in open because of
    // O_NOFOLLOW, and pipes, devices and folders fail the regular-file test; each leaves a note in
    // the report instead of content.
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0)
            close(in);
        WriteText(fd, "(not readable)\n");
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        WriteAll(fd, buffer, size_t(n));
    }
    close(in);
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    // A crash while writing the report must not write it again.
    if (!g_writing) {
        g_writing = 1;
        // O_EXCL keeps an existing file from being overwritten. If the open fails there is no
        // report, but the signal still goes on to its default action below.
        const int fd = open(g_reportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteText(fd, g_header);
            WriteText(fd, "signal: ");
            WriteNumber(fd, unsigned(sig), 10);
            WriteText(fd, " (");
            WriteText(fd, SignalName(sig));
            WriteText(fd, ")\naddress: ");
            WriteNumber(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16);
            WriteText(fd, "\ntime: ");
            WriteNumber(fd, (unsigned long long)time(nullptr), 10);
            WriteText(fd, "\n\nbacktrace:\n");
            void* frames[128];
            const int count = backtrace(frames, 128);
            backtrace_symbols_fd(frames, count, fd);
            WriteText(fd, "\nconfiguration file:\n");
            if (g_configPath[0])
                CopyFileInto(fd, g_configPath);
            // Pushes the report to disk before the process ends.
            fsync(fd);
            close(fd);
        }
    }
    // The default action ends the process with this signal (and a core
    // dump where enabled), as if there had been no handler.
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one stays pending and takes effect
    // with the default action once the handler returns.
    raise(sig);
}

// Refuses text that does not fit instead of cutting it, because a shortened path would name
// another file. A 4096-byte buffer takes 4095 characters plus the terminator.
bool Copy(char* out, size_t size, const std::string& text)
{
    if (text.size() >= size)
        return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool MakeFolders(const std::string& folder)
{
    std::string path;
    size_t pos = 0;
    // Creates one level per round: "/a/b" makes "/a", then "/a/b" when find returns npos.
    // Searching from pos + 1 steps over a leading slash. A level that exists is accepted, and the
    // final stat catches a plain file in the folder's place.
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (!path.empty() && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st{};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Something must stand between prefix and suffix, so "crash-.txt" is refused. A retired name no
// longer ends in the suffix and drops out here.
bool IsReportName(const std::string& name)
{
    const size_t p = strlen(kPrefix), s = strlen(kSuffix);
    return name.size() > p + s && name.compare(0, p, kPrefix) == 0 && name.compare(name.size() - s, s, kSuffix) == 0;
}

} // namespace

bool InstallCrashReportWriter(const CrashReportSetup& setup)
{
    std::string folder = setup.folder;
    // Trailing slashes go because the name below starts with one; a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || !MakeFolders(folder))
        return false;

    char name[96];
    // The time is that of installation, so a process has a single report name. The process id
    // separates two programs started in the same second.
    snprintf(name, sizeof name, "/%s%020lld-%d%s", kPrefix, (long long)time(nullptr), int(getpid()), kSuffix);
    char header[sizeof g_header];
    snprintf(header, sizeof header, "%s %s crash report\npid: %d\n", setup.programName.c_str(),
             setup.version.c_str(), int(getpid()));
    if (!Copy(g_reportPath, sizeof g_reportPath, folder + name) || !Copy(g_configPath, sizeof g_configPath, setup.configFile)
        || !Copy(g_header, sizeof g_header, header))
        return false;

    // backtrace() loads its unwinder on first use, which allocates; do it
    // now rather than inside the handler.
    void* warmUp[4];
    backtrace(warmUp, 4);

    // Static because the kernel keeps using this memory after the function returns. It is
    // registered for the calling thread.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    if (sigaltstack(&ss, nullptr) != 0)
        return false;

    struct sigaction sa{};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask, a different fatal signal can still interrupt the handler; it then finds
    // g_writing set and goes straight to the default action.
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) {
        if (sigaction(sig, &sa, nullptr) != 0)
            return false;
    }
    return true;
}

std::vector<std::string> PendingCrashReports(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as one without reports.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (IsReportName(entry->d_name))
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // The names start with the zero-padded start time: oldest first.
    std::sort(names.begin(), names.end());
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (std::string& name : names)
        name = base + name;
    return names;
}

bool RetireCrashReport(const std::string& path)
{
    // The added ending makes IsReportName fail, while the report itself stays on disk.
    return rename(path.c_str(), (path + kRetired).c_str()) == 0;
}

} // namespace platform
