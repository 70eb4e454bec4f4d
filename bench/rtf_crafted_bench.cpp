// Reading and writing back 10 MB RTF inputs made to hurt a reader or writer
// (many fonts, many code pages, a long cp1251 text behind them, alternating
// bold, paragraph ends, many colours), against 10 MB of plain text as the
// baseline. Each case runs in a child process of its own, so its peak
// memory is measured apart; the peak is counted above the input itself.
// Goal: each case under 1 s and under 10x the input in memory.

#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kSize = 10 * 1000 * 1000;

// Repeats whole units only, so no control word is cut. With the 7-byte head and 5-byte unit of
// "paragraph ends" it stops at 9,999,998 bytes, as one more unit would pass kSize.
std::string Fill(std::string head, const std::string& unit, const std::string& tail = "}")
{
    while (head.size() + unit.size() + tail.size() <= kSize)
        head += unit;
    return head + tail;
}

// The names must match main's list letter for letter; an unknown one gives an empty input.
std::string Make(const std::string& name)
{
    if (name == "plain text")
        return Fill("{\\rtf1\\ansi ", "the quick brown fox jumps over the lazy dog ");
    if (name == "alternating bold")
        return Fill("{\\rtf1 ", "\\b x\\b0 y");
    if (name == "paragraph ends")
        return Fill("{\\rtf1 ", "\\par ");
    if (name == "code page words")
        return Fill("{\\rtf1", "\\ansicpg" + std::to_string(100 + std::rand() % 60000) + " a");
    if (name == "cp1251 behind 64 code pages") {
        std::string head = "{\\rtf1";
        for (int cp = 100; cp < 164; ++cp)
            head += "\\ansicpg" + std::to_string(cp);
        return Fill(head + "\\ansicpg1251 ", "\\'c4\\'e0\\'ed\\'ed\\'fb\\'e5 ");
    }
    if (name == "many fonts") {
        std::string s = "{\\rtf1{\\fonttbl";
        for (int i = 0; i < 40000; ++i)
            s += "{\\f" + std::to_string(i) + " Font" + std::to_string(i) + ";}";
        s += "}";
        int i = 0;
        std::string body;
        // The 32 spare bytes hold the last unit, at most 9 bytes here, and the closing brace, so
        // the input stays below kSize.
        while (s.size() + body.size() < kSize - 32) {
            body += "\\f" + std::to_string(i % 40000) + " x";
            ++i;
        }
        return s + body + "}";
    }
    if (name == "many colours") {
        // The lone ';' is entry 0, the default colour, so the body's numbers start at 1. Red and
        // green together make each entry distinct: i = 39999 gives red 63, green 156.
        std::string s = "{\\rtf1{\\colortbl;";
        for (int i = 0; i < 40000; ++i)
            s += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256) + "\\blue7;";
        s += "}";
        int i = 0;
        std::string body;
        while (s.size() + body.size() < kSize - 32) {
            body += "\\cf" + std::to_string(1 + i % 40000) + " x";
            ++i;
        }
        return s + body + "}";
    }
    return {};
}

// Resident memory now, from the second field of statm, which counts pages: 2,500 pages of 4,096
// bytes give 10,000 KiB, the unit ru_maxrss has on Linux.
long RssKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A process's ru_maxrss never falls, so cases sharing a process would inherit the largest peak so
// far. The child measures itself and sends one finished line through the pipe. If fork fails, the
// parent's path finds the pipe empty and prints "failed".
void RunCase(const std::string& name)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string input = Make(name);
        // Read after the input is built, so that its bytes belong to the baseline.
        const long before = RssKiB();
        const auto start = std::chrono::steady_clock::now();
        const rtf::ReadResult read = rtf::Read(input);
        const std::string written = rtf::Write(read.doc);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        struct rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        char line[256];
        // The difference is in KiB: 50,000 KiB prints as 48.8 MB and, for a 10,000,000-byte input,
        // as 5.1x.
        const int n = std::snprintf(line, sizeof line, "%-30s %8.1f ms  peak +%7.1f MB (%5.1fx)  out %6.1f MB  %s\n",
                                    name.c_str(), ms, (usage.ru_maxrss - before) / 1024.0,
                                    (usage.ru_maxrss - before) * 1024.0 / double(input.size()),
                                    written.size() / 1e6, rtf::ErrorName(read.error));
        if (write(fds[1], line, size_t(n)) != n)
            _exit(1);
        // _exit skips the stdio flush; a plain exit could print again the heading that the child
        // inherited in stdout's buffer.
        _exit(0);
    }
    // Without this the parent would itself hold the pipe open, and the read would hang if the
    // child died without writing.
    close(fds[1]);
    char buffer[512];
    // One read is enough: the line is under 256 bytes and is written in one piece. It returns 0
    // when the child ends without a line.
    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got > 0) {
        buffer[got] = 0;
        std::fputs(buffer, stdout);
    } else {
        std::printf("%-30s failed\n", name.c_str());
    }
}

} // namespace

int main()
{
    std::printf("10 MB inputs, read then written back (one child process per case)\n");
    for (const char* name : {"plain text", "alternating bold", "paragraph ends", "code page words",
                             "cp1251 behind 64 code pages", "many fonts", "many colours"})
        RunCase(name);
    return 0;
}
