// A clipboard owner the tests control, with no toolkit in between.
//   clip_peer serve TARGET=FILE...  owns CLIPBOARD and serves those targets
//   clip_peer hang                  owns CLIPBOARD and never answers
// Prints "ready" on stderr once it owns the selection; exits when another
// client takes the selection or after 60 s.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <time.h>
#include <vector>

namespace {

struct Served
{
    Atom target;
    std::string data;
};

void Answer(Display* d, const XSelectionRequestEvent& req, const std::vector<Served>& served,
            Atom targetsAtom)
{
    Atom property = req.property != None ? req.property : req.target;
    bool ok = false;
    if (req.target == targetsAtom) {
        std::vector<Atom> atoms{targetsAtom};
        for (const Served& s : served)
            atoms.push_back(s.target);
        XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
        ok = true;
    } else {
        for (const Served& s : served) {
            if (s.target == req.target) {
                XChangeProperty(d, req.requestor, property, s.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(s.data.data()),
                                int(s.data.size()));
                ok = true;
                break;
            }
        }
    }
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.property = ok ? property : None;
    reply.xselection.time = req.time;
    XSendEvent(d, req.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "serve") != 0 && std::strcmp(argv[1], "hang") != 0)) {
        std::fprintf(stderr, "usage: clip_peer serve TARGET=FILE... | clip_peer hang\n");
        return 2;
    }
    const bool hang = std::strcmp(argv[1], "hang") == 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    std::vector<Served> served;
    for (int i = 2; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq)
            return 2;
        std::ifstream in(eq + 1, std::ios::binary);
        if (!in)
            return 2;
        std::string name(argv[i], std::size_t(eq - argv[i]));
        served.push_back(Served{XInternAtom(d, name.c_str(), False),
                                std::string(std::istreambuf_iterator<char>(in), {})});
    }
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom targetsAtom = XInternAtom(d, "TARGETS", False);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != w) {
        std::fprintf(stderr, "could not own the clipboard\n");
        return 1;
    }
    std::fprintf(stderr, "ready\n");
    std::fflush(stderr);

    const time_t end = time(nullptr) + 60;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    while (time(nullptr) < end) {
        if (!XPending(d)) {
            poll(&p, 1, 200);
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == SelectionClear)
            break;
        if (ev.type == SelectionRequest && !hang)
            Answer(d, ev.xselectionrequest, served, targetsAtom);
    }
    XCloseDisplay(d);
    return 0;
}
