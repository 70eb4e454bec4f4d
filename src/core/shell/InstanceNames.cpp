#include "core/shell/InstanceNames.h"

#include "core/Version.h"
#include "core/files/PrivateFiles.h"

#include <wx/utils.h>

#include <cstring>

#include <sys/un.h>
#include <unistd.h>

wxString InstanceName()
{
    return wxString::Format("%s_%s", AppDisplayName(), wxGetUserId());
}

bool FitsSocketAddress(const wxString& path)
{
    return std::strlen(path.fn_str()) < sizeof(sockaddr_un::sun_path);
}

bool PrepareInstancePlaces(const wxString& dataFolder, InstancePlaces& places, wxString* error)
{
    const wxString name = InstanceName();
    wxArrayString candidates;
    wxString runtime;
    if (wxGetEnv("XDG_RUNTIME_DIR", &runtime) && runtime.StartsWith("/"))
        candidates.push_back(runtime + (runtime.EndsWith("/") ? "" : "/") + AppDisplayName() + "/");
    if (!dataFolder.empty())
        candidates.push_back(dataFolder);
    candidates.push_back(wxString::Format("/tmp/%s-%u/", AppDisplayName(), unsigned(geteuid())));

    wxString firstError;
    for (const wxString& folder : candidates) {
        const wxString socket = folder + name + "_server";
        if (!FitsSocketAddress(socket))
            continue;
        wxString why;
        if (!EnsurePrivateFolder(folder, &why)) {
            if (firstError.empty())
                firstError = why;
            continue;
        }
        places.folder = folder;
        places.lockName = name;
        places.socketPath = socket;
        return true;
    }
    if (error)
        *error = firstError.empty() ? wxString("No private folder for the instance check.") : firstError;
    return false;
}
