#include "platform/EventSound.h"

#include <canberra.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace platform::sound {

namespace {

ca_context* g_context = nullptr;
bool g_openFailed = false;

ca_context* Context()
{
    if (g_context || g_openFailed)
        return g_context;
    if (ca_context_create(&g_context) != CA_SUCCESS) {
        g_context = nullptr;
        g_openFailed = true;
        return nullptr;
    }
    ca_context_change_props(g_context, CA_PROP_APPLICATION_NAME, "Kestrivon", CA_PROP_APPLICATION_ID,
                            "org.example.Kestrivon", nullptr);
    if (ca_context_open(g_context) != CA_SUCCESS) {
        ca_context_destroy(g_context);
        g_context = nullptr;
        // A sound server may come later (a session that starts it on demand):
        // try again at the next sound rather than giving up for the run.
        return nullptr;
    }
    return g_context;
}

// A sound server of the session (PulseAudio or PipeWire) or an ALSA
// playback device. Without one the library still accepts a sound and
// drops it later, so the user would hear nothing and learn nothing.
bool OutputPresent()
{
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string dir(runtime);
        if (access((dir + "/pulse/native").c_str(), F_OK) == 0 || access((dir + "/pipewire-0").c_str(), F_OK) == 0)
            return true;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p')
            return true;
    }
    return false;
}

} // namespace

PlayResult PlayFile(const std::string& path)
{
    if (path.empty() || access(path.c_str(), R_OK) != 0)
        return PlayResult::MissingFile;
    if (!OutputPresent())
        return PlayResult::NoDevice;
    ca_context* c = Context();
    if (!c)
        return PlayResult::NoDevice;
    const int rc = ca_context_play(c, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_EVENT_DESCRIPTION,
                                   "Clip captured", nullptr);
    switch (rc) {
    case CA_SUCCESS:
        return PlayResult::Started;
    case CA_ERROR_DISABLED:
        return PlayResult::Disabled;
    case CA_ERROR_NODRIVER:
    case CA_ERROR_NOTAVAILABLE:
    case CA_ERROR_STATE:
    case CA_ERROR_DISCONNECTED:
        return PlayResult::NoDevice;
    case CA_ERROR_NOTFOUND:
    case CA_ERROR_ACCESS:
        return PlayResult::MissingFile;
    default:
        return PlayResult::Failed;
    }
}

bool Available()
{
    return OutputPresent() && Context() != nullptr;
}

void Shutdown()
{
    if (g_context)
        ca_context_destroy(g_context);
    g_context = nullptr;
    g_openFailed = false;
}

} // namespace platform::sound
