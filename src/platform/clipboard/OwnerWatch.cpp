#include "platform/clipboard/OwnerWatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform::clipboard::detail {
namespace {

unsigned long long WriteCalls(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/io").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;  // another user's: the ticks tell alone
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    const char* at = std::strstr(buf, "syscw:");
    return at ? std::strtoull(at + 6, nullptr, 10) : 0;
}

} // namespace

std::optional<ProcessWork> ReadProcessWork(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return std::nullopt;
    ProcessWork work;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int fd = open((tasks + "/" + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[1024];
        const ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // The name in parentheses may hold anything: the fields follow the last ')'.
        const char* rest = std::strrchr(buf, ')');
        char state = 0;
        unsigned long long utime = 0, stime = 0;
        if (!rest || std::sscanf(rest + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &state, &utime,
                                 &stime) != 3)
            continue;
        any = true;
        work.busy = work.busy || state == 'R' || state == 'D';
        work.ticks += utime + stime;
    }
    closedir(dir);
    if (!any)
        return std::nullopt;
    work.writes = WriteCalls(pid);
    return work;
}

void OwnerWatch::Asked()
{
    delivered = false;
    worked = false;
    if (const auto work = process > 0 ? ReadProcessWork(process) : std::nullopt)
        last = *work;
}

std::optional<bool> OwnerWatch::Worked()
{
    const std::optional<ProcessWork> work = process > 0 ? ReadProcessWork(process) : std::nullopt;
    if (!work)
        return std::nullopt;
    const bool atWork = work->busy || work->ticks > last.ticks || work->writes > last.writes;
    last = *work;
    worked = worked || atWork;
    return atWork;
}

Look LookAtOwner(Display* d, OwnerWatch& watch)
{
    if (!watch.delivered) {
        // Once this round trip is back the server has handed the owner the
        // request: from here an owner sitting idle is not answering. What it
        // did before (serving another program) counts.
        XSync(d, False);
        watch.delivered = true;
        watch.Worked();
        return Look::Wait;
    }
    const std::optional<bool> atWork = watch.Worked();
    if (!atWork || *atWork)
        return Look::Wait;  // gone: the owner check sees the clipboard change hands
    return watch.worked ? Look::AskAgain : Look::GiveUp;
}

} // namespace platform::clipboard::detail
