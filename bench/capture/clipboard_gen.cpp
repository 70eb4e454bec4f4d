// Clipboard generator for the capture benchmark (capture-peers.sh).
//
// Takes CLIPBOARD ownership `count` times, `interval` ms apart on a fixed
// schedule, each time with a new text "<prefix> <i>" (i counts from 1), and
// answers conversions of the current text the way ordinary X programs do.
// After the last change it keeps serving the last text until SIGTERM or
// SIGINT, or until the linger deadline, so that a slow reader still finds it.
//
// stdout: "ready" once the window exists, then after the last change
// "done sent=N lost=L late=K max_late_ms=X elapsed_ms=Y" (lost: changes
// where the server did not make us the owner; late: changes that fell more
// than half an interval behind their slot, i.e. whether the generator itself
// kept the pace; max_late_ms: the worst of them).

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &c, 1);
}

// A requestor may destroy its window before we write to it; that must not
// end the generator.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

struct Options
{
    long count = 0;
    long intervalMs = 0;
    std::string prefix;
    long lingerS = 300;
};

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr,
                 "bench_clipboard_gen: %s\n"
                 "usage: bench_clipboard_gen --count N --interval-ms MS --prefix TEXT [--linger-s S]\n",
                 why);
    std::exit(2);
}

long ParseNumber(const char* text, const char* name)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0)
        Usage((std::string("bad number for ") + name).c_str());
    return v;
}

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            Usage(("missing value for " + a).c_str());
        const char* v = argv[++i];
        if (a == "--count")
            o.count = ParseNumber(v, "--count");
        else if (a == "--interval-ms")
            o.intervalMs = ParseNumber(v, "--interval-ms");
        else if (a == "--prefix")
            o.prefix = v;
        else if (a == "--linger-s")
            o.lingerS = ParseNumber(v, "--linger-s");
        else
            Usage(("unknown option " + a).c_str());
    }
    if (o.count < 1 || o.prefix.empty())
        Usage("--count and --prefix are required");
    return o;
}

// UTF-8 to ISO Latin-1, for the STRING target; false when a character has
// no Latin-1 form or the input is not UTF-8.
bool ToLatin1(const std::string& utf8, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()
                   && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            if (cp < 0x80 || cp > 0xFF)
                return false;
            out += char(cp);
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

class Generator
{
public:
    explicit Generator(Display* dpy) : m_dpy(dpy)
    {
        m_window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy, m_window, PropertyChangeMask);
        const char* names[] = {"CLIPBOARD", "TARGETS",  "MULTIPLE", "TIMESTAMP", "UTF8_STRING",
                               "TEXT",      "ATOM_PAIR", "text/plain;charset=utf-8", "KESTRIVON_BENCH_STAMP"};
        Atom atoms[9];
        XInternAtoms(dpy, const_cast<char**>(names), 9, False, atoms);
        m_clipboard = atoms[0];
        m_targets = atoms[1];
        m_multiple = atoms[2];
        m_timestamp = atoms[3];
        m_utf8 = atoms[4];
        m_text = atoms[5];
        m_atomPair = atoms[6];
        m_mimeUtf8 = atoms[7];
        m_stampProperty = atoms[8];
        // Without INCR a reply must fit in one request.
        long maxWords = XExtendedMaxRequestSize(dpy);
        if (maxWords == 0)
            maxWords = XMaxRequestSize(dpy);
        m_maxBytes = size_t(maxWords) * 4 - 256;
    }

    // Takes ownership with a real server time, as owners must.
    bool Own(const std::string& text)
    {
        m_current = text;
        m_ownedSince = ServerTime();
        XSetSelectionOwner(m_dpy, m_clipboard, m_window, m_ownedSince);
        m_owner = XGetSelectionOwner(m_dpy, m_clipboard) == m_window;
        return m_owner;
    }

    int Fd() const { return ConnectionNumber(m_dpy); }

    void Dispatch()
    {
        while (XPending(m_dpy)) {
            XEvent ev;
            XNextEvent(m_dpy, &ev);
            Handle(ev);
        }
    }

private:
    Time ServerTime()
    {
        XChangeProperty(m_dpy, m_window, m_stampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        for (;;) {
            XEvent ev;
            XNextEvent(m_dpy, &ev);
            if (ev.type == PropertyNotify && ev.xproperty.window == m_window
                && ev.xproperty.atom == m_stampProperty)
                return ev.xproperty.time;
            Handle(ev);
        }
    }

    void Handle(const XEvent& ev)
    {
        if (ev.type == SelectionClear && ev.xselectionclear.selection == m_clipboard) {
            m_owner = false;
        } else if (ev.type == SelectionRequest) {
            Answer(ev.xselectionrequest);
        }
    }

    void Answer(const XSelectionRequestEvent& req)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = req.display;
        reply.requestor = req.requestor;
        reply.selection = req.selection;
        reply.target = req.target;
        reply.time = req.time;
        // Obsolete requestors name no property: the target is the property.
        Atom property = req.property != None ? req.property : req.target;
        const bool ours = m_owner && req.selection == m_clipboard && req.owner == m_window;
        bool ok = false;
        if (ours) {
            if (req.target == m_multiple)
                ok = req.property != None && ConvertMultiple(req.requestor, req.property);
            else
                ok = Convert(req.target, req.requestor, property);
        }
        reply.property = ok ? property : None;
        XSendEvent(m_dpy, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(m_dpy);
    }

    bool Convert(Atom target, Window requestor, Atom property)
    {
        if (target == m_targets) {
            const Atom list[] = {m_targets, m_multiple, m_timestamp, m_utf8, m_text, XA_STRING, m_mimeUtf8};
            XChangeProperty(m_dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), int(std::size(list)));
            return true;
        }
        if (target == m_timestamp) {
            const long stamp = long(m_ownedSince);
            XChangeProperty(m_dpy, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&stamp), 1);
            return true;
        }
        std::string latin1;
        const bool isLatin1 = ToLatin1(m_current, latin1);
        const bool ascii = std::all_of(m_current.begin(), m_current.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        Atom type = None;
        const std::string* bytes = nullptr;
        if (target == m_utf8 || target == m_mimeUtf8) {
            type = target;
            bytes = &m_current;
        } else if (target == m_text) {
            // Plain ASCII is valid STRING; anything else goes out as UTF-8.
            type = ascii ? XA_STRING : m_utf8;
            bytes = &m_current;
        } else if (target == XA_STRING && isLatin1) {
            type = XA_STRING;
            bytes = &latin1;
        }
        if (!bytes || bytes->size() > m_maxBytes)
            return false;
        XChangeProperty(m_dpy, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes->data()), int(bytes->size()));
        return true;
    }

    // The requestor's property holds (target, property) pairs; a pair we
    // cannot convert gets None as its property, and the list is written back.
    bool ConvertMultiple(Window requestor, Atom property)
    {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_dpy, requestor, property, 0, 1024, False, AnyPropertyType, &actualType,
                               &actualFormat, &items, &after, &data)
                != Success
            || actualFormat != 32 || items % 2 != 0 || !data) {
            if (data)
                XFree(data);
            return false;
        }
        std::vector<Atom> pairs(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + items);
        XFree(data);
        for (size_t i = 0; i < pairs.size(); i += 2) {
            if (pairs[i] == m_multiple || pairs[i + 1] == None || !Convert(pairs[i], requestor, pairs[i + 1]))
                pairs[i + 1] = None;
        }
        XChangeProperty(m_dpy, requestor, property, m_atomPair, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
        return true;
    }

    Display* m_dpy;
    Window m_window = None;
    Atom m_clipboard, m_targets, m_multiple, m_timestamp, m_utf8, m_text, m_atomPair, m_mimeUtf8,
        m_stampProperty;
    size_t m_maxBytes = 0;
    std::string m_current;
    Time m_ownedSince = CurrentTime;
    bool m_owner = false;
};

// Serves requests until `until`; false when a stop signal came.
bool ServeUntil(Generator& gen, SteadyClock::time_point until)
{
    for (;;) {
        gen.Dispatch();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
        if (left <= 0)
            return true;
        pollfd fds[2] = {{gen.Fd(), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        // Sub-millisecond rests: poll's millisecond grain would blur the schedule.
        const int wait = left > 1 ? int(left - 1) : 0;
        if (poll(fds, 2, wait) > 0 && (fds[1].revents & POLLIN))
            return false;
        if (wait == 0) {
            while (SteadyClock::now() < until) {
                gen.Dispatch();
                if (poll(fds + 1, 1, 0) > 0)
                    return false;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options opt = ParseOptions(argc, argv);
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe2");
        return 1;
    }
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_clipboard_gen: cannot open display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    Generator gen(dpy);
    std::printf("ready\n");
    std::fflush(stdout);

    long lost = 0;
    long late = 0;
    double maxLateMs = 0;
    const auto start = SteadyClock::now();
    long sent = 0;
    bool stopped = false;
    for (long i = 1; i <= opt.count && !stopped; ++i) {
        const auto slot = start + std::chrono::milliseconds((i - 1) * opt.intervalMs);
        if (!ServeUntil(gen, slot)) {
            stopped = true;
            break;
        }
        const double lateMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - slot).count();
        maxLateMs = std::max(maxLateMs, lateMs);
        if (lateMs > std::max(0.5, opt.intervalMs / 2.0))
            ++late;
        if (!gen.Own(opt.prefix + " " + std::to_string(i)))
            ++lost;
        ++sent;
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    std::printf("done sent=%ld lost=%ld late=%ld max_late_ms=%.1f elapsed_ms=%.0f\n", sent, lost, late, maxLateMs,
                elapsedMs);
    std::fflush(stdout);
    if (!stopped)
        ServeUntil(gen, SteadyClock::now() + std::chrono::seconds(opt.lingerS));
    XCloseDisplay(dpy);
    return 0;
}
