/*
 * Asks the X server for its client list, then for the process id behind each client, and counts
 * those equal to pid. The query opens a connection of its own, which is counted too when pid is
 * the calling process.
 */
#include "support/XClients.h"

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <vector>

namespace testsupport {

std::size_t XConnectionsOf(pid_t pid)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    int clientCount = 0;
    XResClient* clients = nullptr;
    std::size_t found = 0;
    // Status: nonzero is success here, unlike the ids' query.
    if (XResQueryClients(d, &clientCount, &clients) && clients) {
        std::vector<XResClientIdSpec> specs(static_cast<std::size_t>(clientCount));
        // resource_base identifies the client, and the mask asks for its process id alone.
        for (int i = 0; i < clientCount; ++i)
            specs[std::size_t(i)] = {clients[i].resource_base, XRES_CLIENT_ID_PID_MASK};
        long idCount = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds(d, clientCount, specs.data(), &idCount, &ids) == Success) {
            for (long i = 0; i < idCount; ++i)
                if (XResGetClientPid(&ids[i]) == pid)
                    ++found;
        }
        if (ids)
            XResClientIdsDestroy(idCount, ids);
        XFree(clients);
    }
    XCloseDisplay(d);
    return found;
}

} // namespace testsupport
