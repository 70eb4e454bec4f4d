#pragma once

// Where the single-instance lock and socket live: a private (0700) folder
// under $XDG_RUNTIME_DIR, else in the data folder, else under /tmp; each
// must be this user's own and short enough for a socket address.

#include <wx/string.h>

struct InstancePlaces
{
    wxString folder;     // ends in '/'
    wxString lockName;   // "Kestrivon_<user>", a file in `folder`
    wxString socketPath; // folder + lockName + "_server"
};

// "Kestrivon_<login name>".
wxString InstanceName();

// Picks and prepares the folder; false with `error` when no candidate is a
// private folder of this user.
bool PrepareInstancePlaces(const wxString& dataFolder, InstancePlaces& places, wxString* error);

// A socket path must fit sockaddr_un (107 bytes and the terminating zero).
bool FitsSocketAddress(const wxString& path);
