#pragma once

// Desktop services: starting with the session (XDG autostart), opening
// links and files with the user's handler, starting programs. Programs are
// always started from an argument vector, never through a shell, so no
// text from outside can turn into a command. Toolkit-free.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {

// Autostart entries are $XDG_CONFIG_HOME/autostart/<appId>.desktop
// (~/.config when XDG_CONFIG_HOME is unset or not absolute). `appId` is a
// plain file name stem: letters, digits, '.', '_' and '-', not starting
// with '.'; anything else is refused.
std::string AutostartFilePath(std::string_view appId);

// True when the entry exists, is not hidden or switched off
// (Hidden=true, X-GNOME-Autostart-enabled=false) and its command line is
// exactly `command` (program path first). Paths compare case-sensitively.
bool IsAutostartEnabled(std::string_view appId, const std::vector<std::string>& command);

// Enabling writes the entry (atomically; the folder is created when
// missing); disabling removes it. `displayName` is the entry's Name.
// False when the file could not be written or removed.
bool SetAutostart(bool enable, std::string_view appId, const std::vector<std::string>& command,
                  std::string_view displayName);

// The Exec value of a desktop entry for an argument vector, and back
// (quoting and escaping as the Desktop Entry Specification defines them).
// ParseExecLine gives an empty vector for a malformed line.
std::string MakeExecLine(const std::vector<std::string>& argv);
std::vector<std::string> ParseExecLine(std::string_view value);

// Opens a URL or a file with the desktop's handler (xdg-open). Returns
// once the handler has been started; false when it could not be. When
// `failedLater` is given it is called from the main loop if the handler
// ends with a failure (no browser, no handler for the address).
bool OpenWithDesktop(std::string_view urlOrPath, std::function<void()> failedLater = {});

// Starts a program (argv[0] is looked up in PATH when it has no '/') and
// does not wait for it; it is not left behind as a zombie. An empty
// `workingDir` keeps the current folder.
bool StartProgram(const std::vector<std::string>& argv, std::string_view workingDir = {});

} // namespace platform::desktop
