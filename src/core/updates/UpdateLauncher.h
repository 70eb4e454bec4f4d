#pragma once

// Starting a staged portable update: the update script that the program
// carries is written beside the package and run by /bin/sh in a session of
// its own, holding one end of a socket pair as descriptor 3. That socket is
// the only way the program takes the request to save and close for an
// update; no other process can reach it. Also: the clean-up of the package
// started last, and the command line of the Windows installer, which is not
// run on this system but keeps its fixed form.

#include <wx/string.h>

#include <optional>
#include <string>
#include <sys/types.h>

class wxConfigBase;

namespace AppUpdate {

// The text of the update script (POSIX sh), byte for byte.
const std::string& PortableUpdateScript();

// The program folder without its trailing separators; "/" stays "/".
std::string UpdateTargetFolder(const std::string& programFolder);

// One argument quoted for the Windows command-line parser.
std::string QuoteArgument(const std::string& text);
// The installer's parameters: "/S /UPDATEPID=<pid> /UPDATEHWND=<window> /D=<folder>".
std::string InstallerArguments(unsigned long pid, unsigned long long window, const std::string& targetFolder);

// When process `pid` started (clock ticks since boot, /proc/PID/stat field
// 22), empty when it cannot be read. The script waits for this exact
// process, not for any that has its number later.
std::string ProcessStartTime(pid_t pid);

struct LaunchRequest
{
    std::string package;     // the verified zip in the Updates folder
    std::string targetFolder;
    std::string executableName;
    std::string transaction; // the staged transaction folder
    std::string shell = "/bin/sh";
};

struct LaunchedUpdate
{
    pid_t pid = -1;
    int channel = -1; // the program's end of the socket pair (non-blocking)
    std::string script;
};

// Writes the script to package + ".sh" (only when no such file exists yet)
// and starts it. On failure the script written is deleted and `error` says
// why.
bool LaunchPortableUpdate(const LaunchRequest& request, LaunchedUpdate& launched, std::string& error);

// The program's end of the script's socket. Reads at most one short
// request without blocking; anything else closes it.
class UpdateChannel
{
public:
    UpdateChannel() = default;
    explicit UpdateChannel(int fd) : m_fd(fd) {}
    ~UpdateChannel();
    UpdateChannel(const UpdateChannel&) = delete;
    UpdateChannel& operator=(const UpdateChannel&) = delete;

    // Takes `fd` in place of the one held.
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
        m_buffer.clear();
    }
    bool IsOpen() const { return m_fd >= 0; }
    // True once, when the script's whole "prepare-for-update" request is in.
    bool PollRequest();
    // Sends "1" (accepted) or "0" back.
    void Answer(bool accepted);
    void Close();

private:
    int m_fd = -1;
    std::string m_buffer;
};

// The started script's state, from the program that started it: false
// while it runs. Reaps it once it has ended.
bool ProcessEnded(pid_t pid);

// A portable copy started by the update script, which keeps the old files
// until this program reports that it runs.
bool StartedByUpdate();
// Reports the start to that script (once; later calls do nothing). Only a
// "started" file in one of `programFolder`'s update transactions is made.
void ReportStartedToUpdate(const std::string& programFolder);

// The clean-up of the package started last ("/updates/PendingPackage"):
// only a "tvu*.tmp.zip" or "tvu*.tmp.exe" directly in `updatesFolder`
// (ending in '/') is deleted, with its script; the key goes once the
// package is gone. The log stays. Returns the error the script logged for
// its last run when that run failed (and the key went), else nullopt.
std::optional<wxString> CleanupPendingPackage(wxConfigBase& config, const wxString& updatesFolder);

// The error of the last run logged in `logPath` when that run failed.
std::optional<wxString> ReadUpdateFailure(const wxString& logPath);

} // namespace AppUpdate
