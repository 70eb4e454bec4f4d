#pragma once

// Runs the real program in folders of its own: a data home whose settings
// already hold a language (so no first-start question appears) and a
// private runtime folder for the instance lock and socket.

#include "support/Process.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace testsupport {

inline constexpr char kSettledConfig[] = "[Options]\nConfigOK=1\n[Options/Localization]\nLanguageStr=en\n";

class AppTestEnv
{
public:
    AppTestEnv()
    {
        std::filesystem::create_directories(DataFolder());
        std::ofstream(ConfigFile()) << kSettledConfig;
        mkdir(RuntimeDir().c_str(), 0700);
    }

    std::string DataHome() const { return m_dir.File("share"); }
    std::string DataFolder() const { return DataHome() + "/Kestrivon"; }
    std::string ConfigFile() const { return DataFolder() + "/kestrivon.cfg"; }
    std::string RuntimeDir() const { return m_dir.File("runtime"); }
    std::string InstanceFolder() const { return RuntimeDir() + "/Kestrivon"; }

    // The program's command line under `env`, with these folders.
    std::vector<std::string> Command(const std::vector<std::string>& extraEnv = {}) const
    {
        std::vector<std::string> argv = {"env", "XDG_DATA_HOME=" + DataHome(),
                                         "XDG_RUNTIME_DIR=" + RuntimeDir()};
        argv.insert(argv.end(), extraEnv.begin(), extraEnv.end());
        argv.push_back(KESTRIVON_BINARY);
        return argv;
    }

private:
    TempDir m_dir;
};

// The visible windows of a process, one X id a line.
inline std::string VisibleWindows(pid_t pid)
{
    return Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, {},
               std::chrono::seconds(5))
        .out;
}

} // namespace testsupport
