// Stands in for the program in the update tests. Run from a portable folder
// as the old program, it stages a package, starts the update script and
// answers its request on the script's socket the way the test asks; run by
// the script with --portable, it notes which copy started (the tag appended
// to its file) in the file named by KESTRIVON_STANDIN_REPORT and reports its
// start to the script, unless its tag says it fails to start.

#include "core/updates/PortablePackage.h"
#include "core/updates/UpdateJob.h"
#include "core/updates/UpdateLauncher.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string OwnTag()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.rfind("TAG=");
    return at == std::string::npos ? "none" : bytes.substr(at + 4, bytes.find('\n', at) - at - 4);
}

void Report(const std::string& line)
{
    if (const char* path = std::getenv("KESTRIVON_STANDIN_REPORT")) {
        std::ofstream out(path, std::ios::app);
        out << line << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    std::string zip, folder, answer = "accept";
    std::string args;
    for (int i = 1; i < argc; ++i) {
        args += (i > 1 ? " " : "") + std::string(argv[i]);
        if (!std::strcmp(argv[i], "--apply") && i + 1 < argc)
            zip = argv[++i];
        else if (!std::strcmp(argv[i], "--folder") && i + 1 < argc)
            folder = argv[++i];
        else if (!std::strcmp(argv[i], "--answer") && i + 1 < argc)
            answer = argv[++i];
    }
    if (zip.empty()) {
        char cwd[4096];
        const std::string tag = OwnTag();
        const bool inFolder = getcwd(cwd, sizeof cwd) != nullptr;
        Report("started tag=" + tag + " args=" + args + " cwd=" + (inFolder ? cwd : "?"));
        // "exits" ends before it runs, "hangs" never gets there.
        if (tag == "exits")
            return 1;
        if (tag == "hangs")
            for (;;)
                ::pause();
        if (inFolder)
            AppUpdate::ReportStartedToUpdate(cwd);
        return 0;
    }

    AppUpdate::StagedUpdate staged;
    std::string error;
    if (!AppUpdate::StagePortablePackage(zip, folder, AppUpdate::ProgramFileName(), staged, error)) {
        std::printf("refused: %s\n", error.c_str());
        return 2;
    }
    AppUpdate::LaunchRequest request;
    request.package = zip;
    request.targetFolder = folder;
    request.executableName = AppUpdate::ProgramFileName();
    request.transaction = staged.root;
    AppUpdate::LaunchedUpdate launched;
    if (!AppUpdate::LaunchPortableUpdate(request, launched, error)) {
        std::printf("launch failed: %s\n", error.c_str());
        return 3;
    }
    std::printf("launched %d\n", int(launched.pid));
    std::fflush(stdout);
    AppUpdate::UpdateChannel channel(launched.channel);
    // Readable once the script has ended, so the loop wakes on a request or
    // on that end, never after a set time.
    const int scriptEnd = static_cast<int>(::syscall(SYS_pidfd_open, launched.pid, 0));
    bool accepted = false;
    for (;;) {
        pollfd fds[2] = {{channel.IsOpen() ? launched.channel : -1, POLLIN, 0}, {scriptEnd, POLLIN, 0}};
        ::poll(fds, 2, scriptEnd < 0 ? 100 : 1000);
        if (channel.PollRequest()) {
            if (answer == "sabotage") {
                // A folder the package fills becomes a file: the swap
                // cannot go on halfway through.
                std::ofstream(folder + "/sounds") << "in the way\n";
            } else if (answer == "unstage") {
                // A staged file vanishes: its move fails after its old file
                // was linked into the backup.
                std::remove((staged.root + "/stage/Languages/de/messages.mo").c_str());
            }
            accepted = answer != "refuse";
            if (answer == "unstage")
                answer = "accept";
            channel.Answer(accepted);
            Report(std::string("asked; answered ") + (accepted ? "1" : "0"));
            if (accepted && answer != "linger")
                return 0;
        }
        if (AppUpdate::ProcessEnded(launched.pid)) {
            Report("script ended while running");
            return 0;
        }
    }
}
