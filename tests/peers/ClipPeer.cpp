// A clipboard owner the tests control, with no toolkit in between.
//   clip_peer serve TARGET=FILE...  owns CLIPBOARD and serves those targets;
//                                   data too large for one request goes
//                                   incrementally, announcing its size
//   clip_peer serve-incr TARGET=FILE...  serves every target incrementally
//                                   in 64 KiB chunks, announcing no size
//   clip_peer hang                  owns CLIPBOARD and never answers
//   clip_peer slow-targets MILLIS TARGET=FILE...  serves as "serve" does,
//                                   but works MILLIS ms (on the CPU, as a
//                                   program on a busy machine) before its
//                                   first answer to TARGETS; prints "asked"
//                                   when that request comes and "answered"
//                                   once the answer is sent
//   clip_peer many COUNT TEXT       serves UTF8_STRING TEXT followed by
//                                   COUNT made-up targets (each "-")
//   clip_peer burst COUNT MICROS    takes CLIPBOARD COUNT times, MICROS
//                                   apart, serving UTF8_STRING "change N";
//                                   prints "done" after the last one
//   clip_peer trickle BYTES MILLIS TOTAL  serves UTF8_STRING of TOTAL bytes
//                                   incrementally, BYTES per chunk, each
//                                   chunk MILLIS after it was asked for;
//                                   prints "trickling" with the first chunk
//                                   and "ended" when a transfer ends or it
//                                   exits; TARGET=FILE instead of TOTAL
//                                   serves that file so (a picture)
//   clip_peer retake EVERY BYTES MILLIS TOTAL  serves as "trickle" does, but
//                                   announces no size (as xclip) and takes
//                                   CLIPBOARD again every EVERY ms, from
//                                   each of two windows in turn, until it
//                                   is ended; every transfer it began goes
//                                   on; prints "retook" after each taking
//   clip_peer pace BYTES MILLIS TARGET=FILE...  serves those targets
//                                   incrementally, announcing no size (as
//                                   xclip), BYTES per chunk, each chunk
//                                   MILLIS after it was asked for; prints
//                                   "trickling" with the first chunk, "chunk"
//                                   with each, "lost" when another client
//                                   takes CLIPBOARD and "ended" when a
//                                   transfer ends; a transfer
//                                   begun goes on after the clipboard is
//                                   lost, and the peer exits once none is
//                                   under way then (as xclip)
//   clip_peer give-away MILLIS TEXT TARGET=FILE...  serves as "serve"
//                                   does, but when first asked for its
//                                   TARGETS waits MILLIS ms, takes CLIPBOARD
//                                   with a second window of its own that
//                                   serves UTF8_STRING TEXT (another copy),
//                                   then answers; prints "given away"
//   clip_peer windows COUNT         no owner: a program showing COUNT
//                                   windows titled "window N"; prints
//                                   "shown" once they are mapped
//   clip_peer read TARGET MILLIS    no owner: a second program reading the
//                                   next copy, taking each chunk MILLIS ms
//                                   after it came; prints "watching", then
//                                   "reading" with its first answer and
//                                   "read BYTES" at the end
//   clip_peer watch                 no owner: prints "change SERVER_MS OWNER"
//                                   for every change of CLIPBOARD's owner as
//                                   the server reports it to clipboard
//                                   programs (OWNER 0x0: nobody owns it now),
//                                   after "watching"
//   clip_peer offer [OPTION...] TARGET=FILE...  an owner as programs on a
//                                   desktop are: data too large for one
//                                   request goes in chunks of 256 KiB,
//                                   announcing its size, and a transfer begun
//                                   goes on after the clipboard was taken
//                                   from it; it exits once it lost the
//                                   clipboard and no transfer is under way.
//                                   Options:
//     --rate BYTES_PER_S            chunks no faster than this
//     --work MILLIS                 works on the CPU before its first answer
//     --stall-at BYTES              stops answering (and stays) once it sent
//                                   that many bytes of a format (0: before
//                                   any answer)
//     --die-at BYTES                ends abruptly once it sent that many
//     --on-signal                   prints "armed" and takes the clipboard
//                                   at SIGUSR1
//     --fork busy|idle|free         connects, forks and lets the process
//                                   that connected end (the server names
//                                   its process id as the owner's); that id
//                                   goes to a busy loop ("yes"), an idle
//                                   process ("sleep") or nobody. The child
//                                   owns, armed as with --on-signal, and the
//                                   process started stays beside it,
//                                   handing it SIGUSR1, until it ends
//                                   Lines, with CLOCK_MONOTONIC milliseconds:
//                                   "ready WINDOW MS", "asked TARGET MS" (also
//                                   TARGETS; nothing once it stalled),
//                                   "answered TARGETS MS" after its work,
//                                   "served TARGET BYTES MS", "lost MS",
//                                   "stalled MS", "dying MS", and "abandoned
//                                   BYTES MS" when a requestor's window went
//                                   away in the middle of a transfer (a
//                                   plain Xlib owner dies of that)
// TIMESTAMP is answered as a 32-bit INTEGER: the number of the taking
// (1 for the first).
// Prints "ready" on stderr once it owns the selection; exits when another
// client takes the selection or after 60 s.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <linux/sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Served
{
    Atom target;
    std::string owned;
    // A file's bytes mapped, not read: the peer owns the clipboard at once,
    // however large the file.
    const char* mapped = nullptr;
    std::size_t mappedSize = 0;

    std::string_view Data() const { return mapped ? std::string_view(mapped, mappedSize) : std::string_view(owned); }
};

// An incremental transfer in progress: the next chunk goes when the
// requestor deletes the property.
struct Incremental
{
    Window requestor;
    Atom property;
    const Served* served;
    std::size_t offset = 0;
    bool finished = false;
    long dueMs = -1;  // trickle: when the asked-for chunk goes
};

std::vector<Incremental> g_incremental;
std::size_t g_singleLimit = 0;  // larger data goes incrementally
std::size_t g_chunk = 0;
bool g_announceSize = true;
long g_chunkDelayMs = 0;  // trickle: how long each asked-for chunk waits
long g_taking = 0;  // how many times the selection was taken
long g_targetsWorkMs = 0;  // slow-targets: the work before the first TARGETS answer

long NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;  // a requestor that gave up and destroyed its window
}

bool g_tellChunks = false;  // pace: "chunk" with each one sent
bool g_giveAwayPending = true;  // give-away: not yet taken by the second window

void SendChunk(Display* d, Incremental& t)
{
    const std::size_t n = std::min(g_chunk, t.served->Data().size() - t.offset);
    XChangeProperty(d, t.requestor, t.property, t.served->target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.served->Data().data() + t.offset), int(n));
    t.offset += n;
    t.finished = n == 0;  // the empty chunk ends the transfer
    XFlush(d);
    if (g_tellChunks) {
        std::fprintf(stderr, "chunk\n");
        std::fflush(stderr);
    }
}

// Tells the requestor its answer is in `property` (None: refused).
void Reply(Display* d, const XSelectionRequestEvent& req, Atom property)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.property = property;
    reply.xselection.time = req.time;
    XSendEvent(d, req.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

void Answer(Display* d, const XSelectionRequestEvent& req, const std::vector<Served>& served,
            Atom targetsAtom)
{
    Atom property = req.property != None ? req.property : req.target;
    bool ok = false;
    const bool worked = req.target == targetsAtom && g_targetsWorkMs > 0;
    if (worked) {
        std::fprintf(stderr, "asked\n");
        std::fflush(stderr);
        const long until = NowMs() + std::exchange(g_targetsWorkMs, 0);
        for (volatile unsigned spin = 0; NowMs() < until;)
            spin = spin + 1;
    }
    if (req.target == targetsAtom) {
        std::vector<Atom> atoms{targetsAtom};
        for (const Served& s : served)
            atoms.push_back(s.target);
        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
        ok = true;
    } else if (req.target == XInternAtom(d, "TIMESTAMP", False)) {
        XChangeProperty(d, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&g_taking), 1);
        ok = true;
    } else {
        for (const Served& s : served) {
            if (s.target != req.target)
                continue;
            if (s.Data().size() > g_singleLimit) {
                XSelectInput(d, req.requestor, PropertyChangeMask);
                long atLeast = g_announceSize ? long(s.Data().size()) : 0;
                XChangeProperty(d, req.requestor, property, XInternAtom(d, "INCR", False), 32,
                                PropModeReplace, reinterpret_cast<unsigned char*>(&atLeast), 1);
                g_incremental.push_back(Incremental{req.requestor, property, &s});
            } else {
                XChangeProperty(d, req.requestor, property, s.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(s.Data().data()),
                                int(s.Data().size()));
            }
            ok = true;
            break;
        }
    }
    Reply(d, req, ok ? property : None);
    if (worked) {
        std::fprintf(stderr, "answered\n");
        std::fflush(stderr);
    }
}

// Many changes in a row, as some programs produce when they copy: two
// windows take the selection in turn, so that every change has a new owner.
int Burst(int count, long micros)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    XSetErrorHandler(IgnoreErrors);
    g_singleLimit = 1 << 20;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom targetsAtom = XInternAtom(d, "TARGETS", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Window windows[2];
    for (Window& w : windows)
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    std::vector<Served> served{{utf8, {}}};
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    auto serve = [&](int timeoutMs) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        if (!XPending(d) && poll(&p, 1, timeoutMs) <= 0)
            return;
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == SelectionRequest)
                Answer(d, ev.xselectionrequest, served, targetsAtom);
        }
    };
    for (int i = 0; i < count; ++i) {
        served[0].owned = "change " + std::to_string(i + 1);
        XSetSelectionOwner(d, clipboard, windows[i % 2], CurrentTime);
        ++g_taking;
        XFlush(d);
        next.tv_nsec += micros * 1000;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        for (;;) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long leftMs = (next.tv_sec - now.tv_sec) * 1000 + (next.tv_nsec - now.tv_nsec) / 1000000;
            if (leftMs <= 0)
                break;
            serve(int(leftMs));
        }
    }
    XSync(d, False);
    std::fprintf(stderr, "done\n");
    std::fflush(stderr);
    const time_t end = time(nullptr) + 60;
    while (time(nullptr) < end)
        serve(200);
    XCloseDisplay(d);
    return 0;
}

// Waits for the next owner of CLIPBOARD and reads TARGET of it as a program
// on a busy machine would: each chunk a while after it came.
int Read(const char* target, long millis)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    XSetErrorHandler(IgnoreErrors);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom property = XInternAtom(d, "CLIP_PEER_READ", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    const Window before = XGetSelectionOwner(d, clipboard);
    std::fprintf(stderr, "watching\n");
    std::fflush(stderr);
    const long end = NowMs() + 60000;
    while (XGetSelectionOwner(d, clipboard) == before) {
        if (NowMs() > end)
            return 1;
        poll(nullptr, 0, 1);
    }
    XConvertSelection(d, clipboard, XInternAtom(d, target, False), property, w, CurrentTime);
    XFlush(d);
    bool incremental = false;
    unsigned long bytes = 0;
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (ev.type == SelectionNotify) {
            if (ev.xselection.property == None)
                break;
            XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
            if (data)
                XFree(data);
            std::fprintf(stderr, "reading\n");
            std::fflush(stderr);
            incremental = type == incr;
            if (!incremental)
                bytes = after;
            XDeleteProperty(d, w, property);
            XFlush(d);
            if (!incremental)
                break;
            continue;
        }
        if (ev.type != PropertyNotify || !incremental || ev.xproperty.state != PropertyNewValue)
            continue;
        XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
        if (data)
            XFree(data);
        if (type == None)
            continue;
        poll(nullptr, 0, int(millis));
        XDeleteProperty(d, w, property);
        XFlush(d);
        bytes += after;
        if (after == 0)
            break;
    }
    std::fprintf(stderr, "read %lu\n", bytes);
    std::fflush(stderr);
    XCloseDisplay(d);
    return 0;
}

// Shows `count` titled windows until it is ended.
int Windows(int count)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    XSetErrorHandler(IgnoreErrors);
    for (int i = 1; i <= count; ++i) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
        XStoreName(d, w, ("window " + std::to_string(i)).c_str());
        XMapWindow(d, w);
    }
    XSync(d, False);
    std::fprintf(stderr, "shown\n");
    std::fflush(stderr);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
    }
}

// Prints every change of CLIPBOARD's owner as the server tells clipboard
// programs of it: the same events, with the same times, that the program
// under test gets.
int Watch()
{
    Display* d = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0;
    if (!d || !XFixesQueryExtension(d, &eventBase, &errorBase))
        return 1;
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), XInternAtom(d, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XSync(d, False);
    std::fprintf(stderr, "watching\n");
    std::fflush(stderr);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != eventBase + XFixesSelectionNotify)
            continue;
        const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev);
        std::fprintf(stderr, "change %lu 0x%lx\n", static_cast<unsigned long>(change.timestamp),
                     static_cast<unsigned long>(change.owner));
        std::fflush(stderr);
    }
}

struct OfferOptions
{
    long rate = 0;  // bytes a second; 0: as fast as they are asked for
    long workMs = 0;
    long stallAt = -1;
    long dieAt = -1;
    bool onSignal = false;
    std::string fork;  // busy, idle, free; empty: no fork
};

// One transfer of an offer's: the next chunk goes when the requestor has
// deleted the last one and the pace allows.
struct Transfer
{
    Window requestor;
    Atom property;
    const Served* served;
    bool incremental = false;
    std::size_t offset = 0;
    bool asked = false;  // the requestor deleted the last chunk
    long dueMs = 0;
    bool finished = false;
};

std::vector<Window> g_badWindows;

int NoteBadWindows(Display*, XErrorEvent* e)
{
    if (e->error_code == BadWindow)
        g_badWindows.push_back(e->resourceid);
    return 0;
}

void Say(const char* what)
{
    std::fprintf(stderr, "%s %ld\n", what, NowMs());
    std::fflush(stderr);
}

void WaitForSignal(int sig)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    int got = 0;
    sigwait(&set, &got);
}

// A format of an offer: its target's name and the file's bytes, mapped.
struct OfferedFormat
{
    std::string target;
    const char* bytes = nullptr;
    std::size_t size = 0;
};

// Owns CLIPBOARD on `d` and serves `formats` as OfferOptions say.
int ServeOffer(Display* d, const std::vector<OfferedFormat>& formats, const OfferOptions& o)
{
    XSetErrorHandler(NoteBadWindows);
    std::vector<Served> served;
    for (const OfferedFormat& f : formats) {
        served.push_back(Served{XInternAtom(d, f.target.c_str(), False), {}});
        served.back().mapped = f.bytes;
        served.back().mappedSize = f.size;
    }
    const long maxRequest = XExtendedMaxRequestSize(d) ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    const std::size_t chunk = 256 * 1024;
    // Larger data goes in chunks, as xclip and GTK send it.
    const std::size_t singleLimit = std::min(std::size_t(maxRequest) * 4 - 1024, chunk);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom targetsAtom = XInternAtom(d, "TARGETS", False);
    const Atom timestampAtom = XInternAtom(d, "TIMESTAMP", False);
    const Atom incrAtom = XInternAtom(d, "INCR", False);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSync(d, False);
    if (o.onSignal) {
        std::fprintf(stderr, "armed\n");
        std::fflush(stderr);
        WaitForSignal(SIGUSR1);
    }
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != w) {
        std::fprintf(stderr, "could not own the clipboard\n");
        return 1;
    }
    std::fprintf(stderr, "ready 0x%lx %ld\n", static_cast<unsigned long>(w), NowMs());
    std::fflush(stderr);

    std::vector<Transfer> transfers;
    std::size_t sent = 0;  // bytes of formats sent, over all transfers
    bool lost = false, stalled = o.stallAt == 0, worked = false;
    long paceMs = 0;  // when the next chunk may go
    const long chunkMs = o.rate > 0 ? long(chunk * 1000 / std::size_t(o.rate)) : 0;
    auto count = [&](std::size_t n) {
        sent += n;
        if (o.dieAt >= 0 && sent >= std::size_t(o.dieAt)) {
            Say("dying");
            _exit(0);  // no goodbye to the server: as a crash
        }
        if (o.stallAt > 0 && sent >= std::size_t(o.stallAt) && !stalled) {
            stalled = true;
            Say("stalled");
        }
    };
    auto finish = [&](Transfer& t) {
        t.finished = true;
        std::fprintf(stderr, "served %s %zu %ld\n", formats[std::size_t(t.served - served.data())].target.c_str(),
                     t.served->Data().size(), NowMs());
        std::fflush(stderr);
    };
    auto sendChunk = [&](Transfer& t) {
        const std::size_t n = std::min(chunk, t.served->Data().size() - t.offset);
        XChangeProperty(d, t.requestor, t.property, t.served->target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.served->Data().data() + t.offset), int(n));
        XFlush(d);
        t.offset += n;
        t.asked = false;
        paceMs = NowMs() + chunkMs;
        if (n == 0)
            finish(t);
        else
            count(n);
    };
    auto answer = [&](const XSelectionRequestEvent& req) {
        const Atom property = req.property != None ? req.property : req.target;
        bool ok = true;
        if (req.target == targetsAtom) {
            if (!std::exchange(worked, true) && o.workMs > 0) {
                const long until = NowMs() + o.workMs;
                for (volatile unsigned spin = 0; NowMs() < until;)
                    spin = spin + 1;
                Say("answered TARGETS");
            }
            std::vector<Atom> atoms{targetsAtom, timestampAtom};
            for (const Served& s : served)
                atoms.push_back(s.target);
            XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
        } else if (req.target == timestampAtom) {
            long taking = 1;
            XChangeProperty(d, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&taking), 1);
        } else {
            const auto s = std::find_if(served.begin(), served.end(),
                                        [&](const Served& s) { return s.target == req.target; });
            ok = s != served.end();
            if (ok) {
                Transfer t{req.requestor, property, &*s};
                if (s->Data().size() > singleLimit) {
                    // Told of the requestor's deletions, and of its window going.
                    XSelectInput(d, req.requestor, PropertyChangeMask | StructureNotifyMask);
                    long size = long(s->Data().size());
                    XChangeProperty(d, req.requestor, property, incrAtom, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(&size), 1);
                    t.incremental = true;
                    transfers.push_back(t);
                } else {
                    XChangeProperty(d, req.requestor, property, s->target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(s->Data().data()),
                                    int(s->Data().size()));
                    finish(t);
                }
            }
        }
        Reply(d, req, ok ? property : None);
    };
    auto abandon = [&](Window requestor) {
        for (Transfer& t : transfers)
            if (!t.finished && t.requestor == requestor) {
                t.finished = true;
                std::fprintf(stderr, "abandoned %zu %ld\n", t.offset, NowMs());
                std::fflush(stderr);
            }
    };
    const pollfd connection{ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        if (!stalled) {
            for (Transfer& t : transfers)
                if (!t.finished && t.asked && NowMs() >= paceMs)
                    sendChunk(t);
        }
        for (Window gone : std::exchange(g_badWindows, {}))
            abandon(gone);
        std::erase_if(transfers, [](const Transfer& t) { return t.finished; });
        if (lost && transfers.empty() && !stalled)
            break;
        if (!XPending(d)) {
            int wait = 1000;
            for (const Transfer& t : transfers)
                if (t.asked && !stalled)
                    wait = int(std::max(0L, std::min(long(wait), paceMs - NowMs())));
            pollfd p = connection;
            poll(&p, 1, wait);
            if (!XPending(d))
                continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == SelectionClear && ev.xselectionclear.window == w) {
            lost = true;
            Say("lost");
        } else if (ev.type == SelectionRequest && stalled) {
            // Not a word: a program that hangs writes nothing either, and
            // a write is work its requestor may see.
        } else if (ev.type == SelectionRequest) {
            const auto& req = ev.xselectionrequest;
            const auto s = std::find_if(served.begin(), served.end(),
                                        [&](const Served& s) { return s.target == req.target; });
            std::fprintf(stderr, "asked %s %ld\n",
                         req.target == targetsAtom ? "TARGETS"
                         : s != served.end()       ? formats[std::size_t(s - served.begin())].target.c_str()
                                                   : "another target",
                         NowMs());
            std::fflush(stderr);
            answer(req);
        } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
            for (Transfer& t : transfers)
                if (!t.finished && t.requestor == ev.xproperty.window && t.property == ev.xproperty.atom)
                    t.asked = true;
        } else if (ev.type == DestroyNotify) {
            abandon(ev.xdestroywindow.window);
        }
    }
    XCloseDisplay(d);
    return 0;
}

// The process that connected ends and its id is handed to `taker`; the
// child that keeps the connection owns the clipboard. This process stays,
// handing the child SIGUSR1, and ends with it.
int ForkedOffer(const std::vector<OfferedFormat>& served, OfferOptions o)
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t self = getpid();
    int childPid[2];
    if (pipe(childPid) != 0)
        return 1;
    const pid_t connected = fork();
    if (connected < 0)
        return 1;
    if (connected == 0) {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            _exit(1);
        const pid_t connecting = getpid();
        const pid_t child = fork();
        if (child == 0) {
            // Once the process that connected has gone: ended with the one
            // that stays.
            while (getppid() == connecting)
                poll(nullptr, 0, 1);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != self)
                _exit(1);
            o.onSignal = true;
            _exit(ServeOffer(d, served, o));
        }
        const ssize_t written = write(childPid[1], &child, sizeof child);
        _exit(written == sizeof child ? 0 : 1);
    }
    pid_t child = -1;
    if (read(childPid[0], &child, sizeof child) != sizeof child || child <= 0)
        return 1;
    waitpid(connected, nullptr, 0);
    pid_t taker = -1;
    if (o.fork != "free") {
        clone_args args{};
        pid_t wanted = connected;
        args.exit_signal = SIGCHLD;
        args.set_tid = reinterpret_cast<std::uintptr_t>(&wanted);
        args.set_tid_size = 1;
        taker = pid_t(syscall(SYS_clone3, &args, sizeof args));
        if (taker == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (o.fork == "busy")
                execlp("yes", "yes", nullptr);
            else
                execlp("sleep", "sleep", "600", nullptr);
            _exit(127);
        }
    }
    if (taker > 0)
        std::fprintf(stderr, "pid %d taken by %s\n", int(connected), o.fork == "busy" ? "yes" : "sleep");
    else if (o.fork == "free")
        std::fprintf(stderr, "pid %d left free\n", int(connected));
    else
        std::fprintf(stderr, "pid %d not taken: %s\n", int(connected), std::strerror(errno));
    std::fflush(stderr);
    int status = 1;
    for (;;) {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGUSR1, SIGCHLD, SIGTERM})
            sigaddset(&set, sig);
        int sig = 0;
        sigwait(&set, &sig);
        if (sig == SIGUSR1) {
            kill(child, SIGUSR1);
        } else if (sig == SIGTERM) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            break;
        } else {
            int st = 0;
            bool childEnded = false;
            for (pid_t ended; (ended = waitpid(-1, &st, WNOHANG)) > 0;)
                if (ended == child) {
                    childEnded = true;
                    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                }
            if (childEnded)
                break;
        }
    }
    if (taker > 0) {
        kill(taker, SIGKILL);
        waitpid(taker, nullptr, 0);
    }
    return status;
}

int Offer(int argc, char** argv)
{
    // Handed on by the one that stays, or waited for, never acted on.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : {SIGUSR1, SIGCHLD, SIGTERM})
        sigaddset(&blocked, sig);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    OfferOptions o;
    int i = 2;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--on-signal") {
            o.onSignal = true;
            continue;
        }
        if (i + 1 >= argc)
            return 2;
        const char* value = argv[++i];
        if (option == "--rate")
            o.rate = std::atol(value);
        else if (option == "--work")
            o.workMs = std::atol(value);
        else if (option == "--stall-at")
            o.stallAt = std::atol(value);
        else if (option == "--die-at")
            o.dieAt = std::atol(value);
        else if (option == "--fork")
            o.fork = value;
        else
            return 2;
    }
    std::vector<OfferedFormat> served;
    for (; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        const int fd = eq ? open(eq + 1, O_RDONLY | O_CLOEXEC) : -1;
        struct stat st{};
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0)
            return 2;
        void* bytes = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (bytes == MAP_FAILED)
            return 2;
        served.push_back(OfferedFormat{std::string(argv[i], std::size_t(eq - argv[i])),
                                       static_cast<const char*>(bytes), std::size_t(st.st_size)});
    }
    if (served.empty())
        return 2;
    if (!o.fork.empty())
        return ForkedOffer(served, o);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    return ServeOffer(d, served, o);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode != "serve" && mode != "serve-incr" && mode != "hang" && mode != "burst" && mode != "trickle" &&
        mode != "many" && mode != "slow-targets" && mode != "retake" && mode != "read" && mode != "windows" &&
        mode != "pace" && mode != "give-away" && mode != "watch" && mode != "offer") {
        std::fprintf(stderr, "usage: clip_peer serve|serve-incr TARGET=FILE... | clip_peer hang"
                             " | clip_peer slow-targets MILLIS TARGET=FILE..."
                             " | clip_peer burst COUNT MICROS | clip_peer trickle BYTES MILLIS TOTAL"
                             " | clip_peer retake EVERY BYTES MILLIS TOTAL | clip_peer read TARGET MILLIS"
                             " | clip_peer windows COUNT | clip_peer pace BYTES MILLIS TARGET=FILE..."
                             " | clip_peer give-away MILLIS TEXT TARGET=FILE..."
                             " | clip_peer windows COUNT | clip_peer watch"
                             " | clip_peer offer [--rate B/S] [--work MS] [--stall-at B] [--die-at B] [--on-signal]"
                             " [--fork busy|idle|free] TARGET=FILE..."
                             " | clip_peer many COUNT TEXT\n");
        return 2;
    }
    if ((mode == "trickle" && argc != 5) || (mode == "many" && argc != 4) || (mode == "slow-targets" && argc < 3) ||
        (mode == "retake" && argc != 6) || (mode == "pace" && argc < 5) || (mode == "give-away" && argc < 5))
        return 2;
    if (mode == "read")
        return argc == 4 ? Read(argv[2], std::atol(argv[3])) : 2;
    if (mode == "watch")
        return Watch();
    if (mode == "offer")
        return Offer(argc, argv);
    if (mode == "windows")
        return argc == 3 ? Windows(std::atoi(argv[2])) : 2;
    // A retaking owner trickles as "trickle" does, from argv[3] on.
    const bool retake = mode == "retake";
    const long retakeEvery = retake ? std::atol(argv[2]) : 0;
    if (retake) {
        ++argv;
        --argc;
    }
    const bool trickle = mode == "trickle" || retake;
    const bool pace = mode == "pace";
    if (mode == "burst")
        return argc == 4 ? Burst(std::atoi(argv[2]), std::atol(argv[3])) : 2;
    const bool hang = mode == "hang";
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const long maxRequest = XExtendedMaxRequestSize(d) ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    g_chunk = 64 * 1024;
    if (mode == "serve-incr") {
        g_announceSize = false;
    } else if (trickle || pace) {
        g_chunk = std::size_t(std::atol(argv[2]));
        g_chunkDelayMs = std::atol(argv[3]);
        g_singleLimit = 0;
        g_announceSize = !retake && !pace;
        g_tellChunks = pace;
    } else {
        g_singleLimit = std::size_t(maxRequest) * 4 - 1024;
        g_chunk = 256 * 1024;
    }
    std::vector<Served> served;
    if (trickle) {
        const char* eq = std::strchr(argv[4], '=');
        if (!eq) {
            served.push_back(
                Served{XInternAtom(d, "UTF8_STRING", False), std::string(std::size_t(std::atol(argv[4])), 'x')});
        } else {
            Served one{XInternAtom(d, std::string(argv[4], std::size_t(eq - argv[4])).c_str(), False), {}};
            FILE* in = std::fopen(eq + 1, "rb");
            if (!in)
                return 2;
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                one.owned.append(buffer, n);
            std::fclose(in);
            served.push_back(std::move(one));
        }
    }
    if (mode == "many") {
        served.push_back(Served{XInternAtom(d, "UTF8_STRING", False), argv[3]});
        const int count = std::atoi(argv[2]);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("application/x-made-up-" + std::to_string(i));
        std::vector<char*> pointers;
        for (std::string& n : names)
            pointers.push_back(n.data());
        std::vector<Atom> atoms(names.size());
        // One batch: the peer owns the clipboard at once.
        if (count > 0)
            XInternAtoms(d, pointers.data(), count, False, atoms.data());
        for (Atom a : atoms)
            served.push_back(Served{a, "-"});
    }
    int firstTarget = 2;
    if (mode == "slow-targets") {
        g_targetsWorkMs = std::atol(argv[2]);
        firstTarget = 3;
    }
    const bool giveAway = mode == "give-away";
    if (pace || giveAway)
        firstTarget = 4;
    // give-away: what the second window serves, and when it takes over.
    const std::vector<Served> given{{XInternAtom(d, "UTF8_STRING", False), giveAway ? argv[3] : ""}};
    const long giveAwayAfterMs = giveAway ? std::atol(argv[2]) : -1;
    for (int i = firstTarget; i < argc && !trickle && mode != "many"; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq)
            return 2;
        const int fd = open(eq + 1, O_RDONLY | O_CLOEXEC);
        struct stat st{};
        if (fd < 0 || fstat(fd, &st) != 0)
            return 2;
        Served one{XInternAtom(d, std::string(argv[i], std::size_t(eq - argv[i])).c_str(), False), {}};
        if (st.st_size > 0) {
            void* bytes = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (bytes == MAP_FAILED)
                return 2;
            one.mapped = static_cast<const char*>(bytes);
            one.mappedSize = std::size_t(st.st_size);
        }
        close(fd);
        served.push_back(std::move(one));
    }
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom targetsAtom = XInternAtom(d, "TARGETS", False);
    Window windows[2];
    for (Window& w : windows)
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, windows[0], CurrentTime);
    ++g_taking;
    if (XGetSelectionOwner(d, clipboard) != windows[0]) {
        std::fprintf(stderr, "could not own the clipboard\n");
        return 1;
    }
    std::fprintf(stderr, "ready\n");
    std::fflush(stderr);

    const time_t end = time(nullptr) + (retake ? 600 : 60);
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    bool trickling = false;
    bool lost = false;
    long nextTaking = NowMs() + retakeEvery;
    while (time(nullptr) < end) {
        if (lost && g_incremental.empty())
            break;
        if (retake && NowMs() >= nextTaking) {
            XSetSelectionOwner(d, clipboard, windows[g_taking % 2], CurrentTime);
            ++g_taking;
            XFlush(d);
            nextTaking += retakeEvery;
            std::fprintf(stderr, "retook\n");
            std::fflush(stderr);
        }
        if (g_chunkDelayMs > 0) {
            const long now = NowMs();
            for (Incremental& t : g_incremental)
                if (!t.finished && t.dueMs >= 0 && t.dueMs <= now) {
                    t.dueMs = -1;
                    SendChunk(d, t);
                    if (t.finished) {
                        std::fprintf(stderr, "ended\n");
                        std::fflush(stderr);
                    }
                    if (!trickling) {
                        trickling = true;
                        std::fprintf(stderr, "trickling\n");
                        std::fflush(stderr);
                    }
                }
            std::erase_if(g_incremental, [](const Incremental& t) { return t.finished; });
        }
        if (!XPending(d)) {
            long wait = retake ? std::max(0L, nextTaking - NowMs()) : 200;
            for (const Incremental& t : g_incremental)
                if (t.dueMs >= 0)
                    wait = std::max(0L, std::min(wait, t.dueMs - NowMs()));
            poll(&p, 1, int(wait));
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == SelectionClear && giveAway && ev.xselectionclear.window == windows[0])
            continue;  // taken by its own second window
        if (ev.type == SelectionClear && pace) {
            lost = true;
            std::fprintf(stderr, "lost\n");
            std::fflush(stderr);
            continue;
        }
        // A trickling owner goes on sending to a reader that started
        // before it lost the clipboard.
        if (ev.type == SelectionClear && !trickle)
            break;
        if (ev.type == SelectionRequest && giveAway) {
            const XSelectionRequestEvent& req = ev.xselectionrequest;
            if (req.owner == windows[1]) {
                Answer(d, req, given, targetsAtom);
                continue;
            }
            if (req.target == targetsAtom && std::exchange(g_giveAwayPending, false)) {
                poll(nullptr, 0, int(giveAwayAfterMs));
                XSetSelectionOwner(d, clipboard, windows[1], CurrentTime);
                ++g_taking;
                XSync(d, False);
                std::fprintf(stderr, "given away\n");
                std::fflush(stderr);
            }
        }
        if (ev.type == SelectionRequest && !hang)
            Answer(d, ev.xselectionrequest, served, targetsAtom);
        if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
            for (Incremental& t : g_incremental)
                if (!t.finished && t.requestor == ev.xproperty.window && t.property == ev.xproperty.atom) {
                    if (g_chunkDelayMs > 0)
                        t.dueMs = NowMs() + g_chunkDelayMs;
                    else
                        SendChunk(d, t);
                }
            std::erase_if(g_incremental, [](const Incremental& t) { return t.finished; });
        }
    }
    if (g_chunkDelayMs > 0)
        std::fprintf(stderr, "ended\n");
    XCloseDisplay(d);
    return 0;
}
