// GUI-thread stall probe: how long a window's event loop does not answer.
//
// Sends the window a _NET_WM_PING client message every `interval` ms (GTK
// answers it from its event loop, nested loops included, by sending it back
// to the root window) and times each answer. A ping is sent only after the
// previous one was answered, so the longest answer time is the longest time
// the loop did not run, to within one interval.
//
//   gui_stall_probe WINDOW_ID [--interval-ms 10] [--seconds 20] [--stop-file PATH]
//
// Runs until the seconds pass or the stop file exists. stdout: "ready" once
// the first answer came, then at the end
// "pings=N max_ms=X p99_ms=Y over50=K over100=L" and one line
// "stall at_ms=T ms=D" (T: time since the probe started) for each answer
// slower than 50 ms.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID [--interval-ms N] [--seconds S] [--stop-file PATH]\n", argv[0]);
        return 2;
    }
    const Window target = Window(std::strtoul(argv[1], nullptr, 0));
    int intervalMs = 10;
    double seconds = 20;
    std::string stopFile;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--interval-ms"))
            intervalMs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--stop-file"))
            stopFile = argv[i + 1];
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    // The answer goes to the root window with SubstructureNotify in its mask.
    XSelectInput(d, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    XSync(d, False);

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<double> answers;
    std::vector<std::pair<double, double>> stalls;
    long serial = 1;
    bool ready = false;
    while (Clock::now() < end) {
        if (!stopFile.empty()) {
            struct stat st;
            if (stat(stopFile.c_str(), &st) == 0)
                break;
        }
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target;
        ev.xclient.message_type = protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(ping);
        ev.xclient.data.l[1] = ++serial;  // stands for the timestamp; echoed back
        ev.xclient.data.l[2] = long(target);
        XSendEvent(d, target, False, NoEventMask, &ev);
        XFlush(d);
        const auto sent = Clock::now();
        bool answered = false;
        while (!answered && Clock::now() < end) {
            while (XPending(d)) {
                XEvent in;
                XNextEvent(d, &in);
                if (in.type == ClientMessage && in.xclient.message_type == protocols &&
                    Atom(in.xclient.data.l[0]) == ping && in.xclient.data.l[1] == serial)
                    answered = true;
            }
            if (answered)
                break;
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 50);
        }
        if (!answered)
            break;
        const auto now = Clock::now();
        const double ms = Ms(now - sent);
        answers.push_back(ms);
        if (ms > 50)
            stalls.emplace_back(Ms(sent - start), ms);
        if (!ready) {
            ready = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
        const auto next = sent + std::chrono::milliseconds(intervalMs);
        if (next > now)
            usleep(useconds_t(std::chrono::duration_cast<std::chrono::microseconds>(next - now).count()));
    }
    if (answers.empty()) {
        std::printf("pings=0 (the window never answered)\n");
        return 1;
    }
    std::vector<double> sorted = answers;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    const auto over = [&](double ms) { return std::count_if(sorted.begin(), sorted.end(), [&](double a) { return a > ms; }); };
    std::printf("pings=%zu max_ms=%.1f p99_ms=%.1f over50=%ld over100=%ld\n", answers.size(), sorted.back(), p99,
                long(over(50)), long(over(100)));
    for (const auto& [at, ms] : stalls)
        std::printf("stall at_ms=%.0f ms=%.1f\n", at, ms);
    XCloseDisplay(d);
    return 0;
}
