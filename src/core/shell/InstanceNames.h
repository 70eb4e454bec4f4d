#pragma once

// Where the single-instance lock and socket live. Both follow the data
// folder, never the environment of a start (a start from ssh, cron or a
// desktop with another $XDG_RUNTIME_DIR finds the same copy): the lock is a
// file in the data folder and the socket sits beside it when that folder is
// this user's private folder. Otherwise (a shared portable folder, a
// read-only one, a path too long for a socket address) they go to a
// private folder of this user under /tmp, named after the data folder.

#include <wx/string.h>

struct InstancePlaces
{
    wxString lockPath;
    wxString socketPath;
};

// "Kestrivon_<login name>".
wxString InstanceName();

// Picks the places for `dataFolder` (ending in '/', existing or not) and
// makes the fallback folder when one is needed; false with `error` when no
// place can be had.
bool PrepareInstancePlaces(const wxString& dataFolder, InstancePlaces& places, wxString* error);

// The fallback folder, "/tmp/Kestrivon-<uid>/".
wxString InstanceFallbackFolder();

// A socket path must fit sockaddr_un (107 bytes and the terminating zero).
bool FitsSocketAddress(const wxString& path);
