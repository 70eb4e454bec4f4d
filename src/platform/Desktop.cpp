/*
 * Manages the user's autostart entry and launches other programs through GLib. SetAutostart turns
 * an argument vector into an Exec value with MakeExecLine and writes the entry; IsAutostartEnabled
 * reads it back, undoes that encoding with ParseExecLine and compares the vectors. The two
 * encoders must therefore stay exact inverses, or an entry just written would read as disabled.
 * OpenWithDesktop and StartProgram share Spawn, except when the caller wants to hear of a later
 * failure, which needs a child watch and a running main loop.
 */
#include "platform/Desktop.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::desktop {
namespace {

namespace fs = std::filesystem;

// The id becomes a file name, so without '/' and a leading '.' it cannot leave the autostart
// folder. At 200 characters, the name with ".desktop.tmp" added has 212, below the usual limit of
// 255.
bool IsValidAppId(std::string_view id)
{
    if (id.empty() || id.front() == '.' || id.size() > 200)
        return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string ConfigHome()
{
    // A relative path counts as unset in both variables. The password database is asked last, and
    // an empty result means that no home was found.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.config" : std::string();
}

// Characters that force an argument into double quotes.
bool IsReserved(char c)
{
    return std::string_view(" \t\n\"'\\><~|&;$*?#`()").find(c) != std::string_view::npos;
}

// The line's string-value escapes (\s \n \t \r \\), undone.
std::string UnescapeValue(std::string_view v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char n = v[++i];
        switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += n; break; // leave unknown escapes alone
        }
    }
    return out;
}

// The defaults describe a missing entry. `found` is set by the group header, so a file that opens
// but lacks the header still counts as no entry.
struct EntryFields
{
    bool found = false;
    std::string exec;
    bool hidden = false;
    bool switchedOff = false;
};

std::string Trim(std::string s)
{
    // isspace is undefined for negative values, so the parameter is unsigned char to make bytes
    // above 127 valid.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    // base() of the reverse iterator points just past the last non-space character, so the erase
    // removes the tail alone. For blank text the string is already empty here.
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

EntryFields ReadEntry(const std::string& path)
{
    EntryFields f;
    std::ifstream in(path);
    if (!in)
        return f;
    bool inGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Any other header ends the group, so an Exec line under a later group does not
            // replace the main one. The |= below keeps `found` set when more groups follow.
            inGroup = line == "[Desktop Entry]";
            f.found |= inGroup;
            continue;
        }
        // Splits at the first '=', so the value may contain more of them. When a key is repeated,
        // the last one wins.
        auto eq = line.find('=');
        if (!inGroup || eq == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "Exec")
            f.exec = value;
        else if (key == "Hidden")
            f.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            f.switchedOff = value == "false";
    }
    return f;
}

bool Spawn(const std::vector<std::string>& argv, std::string_view workingDir)
{
    if (argv.empty() || argv[0].empty())
        return false;
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until g_spawn_async
    // returns. The cast only satisfies its parameter type.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::string dir(workingDir);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib double-forks: no zombie.
    gboolean ok = g_spawn_async(dir.empty() ? nullptr : dir.c_str(), args.data(), nullptr,
                                G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    return ok;
}

} // namespace

// An empty result stands for both a refused id and a missing home folder; the callers here treat
// it as failure.
std::string AutostartFilePath(std::string_view appId)
{
    std::string home = ConfigHome();
    if (!IsValidAppId(appId) || home.empty())
        return {};
    return home + "/autostart/" + std::string(appId) + ".desktop";
}

// Encodes in two layers, which ParseExecLine undoes in reverse order. The argument a$b is first
// quoted as "a\$b", then the backslash is doubled, giving "a\\$b" in the file.
std::string MakeExecLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty())
            line += ' ';
        // An empty argument needs quotes or it would vanish between the spaces. '%' does not call
        // for quotes but is doubled either way, so 50% becomes 50%%.
        bool quote = arg.empty() || std::any_of(arg.begin(), arg.end(), IsReserved);
        std::string a;
        for (char c : arg) {
            if (c == '%')
                a += "%%";
            else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
                a += std::string("\\") + c;
            else
                a += c;
        }
        line += quote ? "\"" + a + "\"" : a;
    }
    // The value's own escapes come on top of the quoting.
    std::string value;
    for (char c : line) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c; break;
        }
    }
    return value;
}

std::vector<std::string> ParseExecLine(std::string_view value)
{
    std::string line = UnescapeValue(value);
    std::vector<std::string> argv;
    std::string cur;
    // `inArg` tells an empty quoted argument from no argument at all: a "" b gives three
    // arguments. Quotes may also open in mid-argument, so x"y z" gives the single argument xy z.
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            cur += '%'; // a literal percent sign, in and out of quotes
            inArg = true;
            ++i;
        } else if (quoted) {
            if (c == '"') {
                // Closing the quote does not end the argument; only a blank or the end of the line
                // does.
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size() &&
                       std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) {
                // Inside quotes a backslash is dropped only before one of these four characters;
                // before anything else it stays as text.
                cur += line[++i];
            } else {
                cur += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg)
                argv.push_back(cur);
            cur.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    // An unclosed quote rejects the whole line, including arguments already collected.
    if (quoted)
        return {};
    if (inArg)
        argv.push_back(cur);
    return argv;
}

bool IsAutostartEnabled(std::string_view appId, const std::vector<std::string>& command)
{
    std::string path = AutostartFilePath(appId);
    if (path.empty())
        return false;
    EntryFields f = ReadEntry(path);
    if (!f.found || f.hidden || f.switchedOff)
        return false;
    std::vector<std::string> argv = ParseExecLine(f.exec);
    // The empty check matters because a malformed line parses to an empty vector, which would
    // otherwise equal an empty `command`.
    return !argv.empty() && argv == command;
}

bool SetAutostart(bool enable, std::string_view appId, const std::vector<std::string>& command,
                  std::string_view displayName)
{
    std::string path = AutostartFilePath(appId);
    if (path.empty())
        return false;
    std::error_code ec;
    if (!enable) {
        // Removing a file that does not exist sets no error, so switching off twice succeeds.
        // `command` is not needed on this path and is checked only afterwards.
        fs::remove(path, ec);
        return !ec;
    }
    if (command.empty() || command[0].empty())
        return false;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        return false;
    // A line break in the name would start a new line in the entry, which could then be read as
    // another key.
    std::string name;
    for (char c : displayName)
        name += (c == '\n' || c == '\r') ? ' ' : c;
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << name << "\n"
         << "Exec=" << MakeExecLine(command) << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    // The temporary file lies in the same folder, so the rename below stays on one file system and
    // replaces the old entry in a single step. A reader sees the old or the new entry, not half of
    // one.
    std::string tmp = path + ".tmp";
    {
        // The entry names the program the session starts: private to the user.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string data = text.str();
        // The mode given to open applies only to a newly created file. A leftover temporary file
        // would keep its old mode without this call.
        bool ok = ::fchmod(fd, 0600) == 0;
        for (size_t done = 0; ok && done < data.size();) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A write of zero bytes counts as failure, which keeps the loop from spinning.
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
        // close comes first in the expression so that the descriptor is released even after a
        // failed write. Its own error also counts as a failed write.
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return false;
    }
    return true;
}

bool OpenWithDesktop(std::string_view urlOrPath, std::function<void()> failedLater)
{
    if (urlOrPath.empty())
        return false;
    std::string target(urlOrPath);
    // xdg-open would read a leading '-' as an option.
    if (target[0] == '-')
        target = "./" + target;
    // With nobody to tell, the exit status is of no interest and Spawn leaves the reaping to GLib.
    if (!failedLater)
        return Spawn({"xdg-open", target}, {});
    std::string program = "xdg-open";
    char* args[] = {program.data(), target.data(), nullptr};
    GPid pid = 0;
    // The flag keeps the child's process id valid for the watch below, which then has to reap it.
    // If the start fails, the caller gets false and `failedLater` is not called.
    if (!g_spawn_async(nullptr, args, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr))
        return false;
    // The handler's end is told by the main loop, which also reaps it.
    auto* callback = new std::function<void()>(std::move(failedLater));
    // The watch owns the heap copy of the callback and frees it through the last argument, whether
    // or not the callback was called. It runs in the default main context.
    g_child_watch_add_full(
        G_PRIORITY_DEFAULT, pid,
        [](GPid child, gint status, gpointer data) {
            g_spawn_close_pid(child);
            // A handler killed by a signal has no exit code, so it is a failure just like a
            // non-zero code.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                (*static_cast<std::function<void()>*>(data))();
        },
        callback, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
}

// Success means that the program was started; its exit status is not reported.
bool StartProgram(const std::vector<std::string>& argv, std::string_view workingDir)
{
    return Spawn(argv, workingDir);
}

} // namespace platform::desktop
