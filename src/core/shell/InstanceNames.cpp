/*
 * Chooses the paths of the lock and the socket from the data folder alone, so that copies started
 * on the same folder arrive at the same two paths. Each path is decided separately: with a
 * writable folder of mode 0755 the lock stays there while the socket moves to the fallback folder.
 * Names in the fallback folder carry a hash of the data folder, which keeps different data folders
 * apart.
 */
#include "core/shell/InstanceNames.h"

#include "core/util/Version.h"
#include "core/files/PrivateFiles.h"

#include <wx/utils.h>

#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kLockFile[] = "kestrivon.lock";
const char kSocketFile[] = "kestrivon.sock";

// Stable across runs and builds (not std::hash).
wxString FolderTag(const wxString& folder)
{
    // Both constants are part of the file names: changing one would make an old and a new copy
    // look in different places. The multiplication wraps at 64 bits.
    std::uint64_t h = 1469598103934665603ull;
    for (const char* p = folder.utf8_str(); *p; ++p) {
        h ^= std::uint8_t(*p);
        h *= 1099511628211ull;
    }
    return wxString::Format("%016llx", (unsigned long long)h);
}

bool IsPrivateFolderOfOurs(const wxString& folder)
{
    struct stat st{};
    return lstat(folder.fn_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0 && access(folder.fn_str(), W_OK) == 0;
}

} // namespace

wxString InstanceName()
{
    return wxString::Format("%s_%s", AppDisplayName(), wxGetUserId());
}

// The comparison is strict to leave a byte for the terminating zero.
bool FitsSocketAddress(const wxString& path)
{
    return std::strlen(path.fn_str()) < sizeof(sockaddr_un::sun_path);
}

wxString InstanceFallbackFolder()
{
    return wxString::Format("/tmp/%s-%u/", AppDisplayName(), unsigned(geteuid()));
}

bool PrepareInstancePlaces(const wxString& dataFolder, InstancePlaces& places, wxString* error)
{
    wxString folder = dataFolder;
    if (!folder.empty() && !folder.EndsWith("/"))
        folder += "/";
    // Taken after the slash is added, so "/data" and "/data/" get the same tag.
    const wxString tag = FolderTag(folder);
    bool fallbackReady = false;
    wxString fallbackError;
    // Makes the folder only when a place needs it; an empty result means it could not be made.
    auto fallback = [&](const wxString& name) -> wxString {
        if (!fallbackReady)
            fallbackReady = EnsurePrivateFolder(InstanceFallbackFolder(), &fallbackError);
        return fallbackReady ? InstanceFallbackFolder() + name : wxString();
    };

    const wxString lock = folder + kLockFile;
    struct stat st{};
    // An existing regular lock file will do even in a read-only folder; a missing one needs a
    // folder it can be created in.
    const bool lockUsable = !folder.empty() && (lstat(lock.fn_str(), &st) == 0 ? S_ISREG(st.st_mode)
                                                : access(folder.fn_str(), W_OK) == 0);
    places.lockPath = lockUsable ? lock : fallback("kestrivon-" + tag + ".lock");

    const wxString socket = folder + kSocketFile;
    places.socketPath = !folder.empty() && FitsSocketAddress(socket) && IsPrivateFolderOfOurs(folder)
                            ? socket
                            : fallback("kestrivon-" + tag + ".sock");
    if (places.lockPath.empty() || places.socketPath.empty()) {
        if (error)
            *error = fallbackError.empty() ? wxString("No private folder for the instance check.") : fallbackError;
        return false;
    }
    return true;
}
