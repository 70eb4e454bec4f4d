/*
 * Edits the numbered tab groups in the settings store and answers the questions that come before
 * an edit: may this tab go, is this database file taken, can it be used. Swapping and deleting
 * first test every group they will touch, then rename through a TabFolder, which records each
 * rename so that a failing step can be rolled back. Both park one group under kTempGroup, because
 * a number must be free before another group can take it. The path checks only look at the file
 * system and return a message or a yes or no.
 */
#include "core/shell/TabGroupEdit.h"

#include "core/program/ShellPaths.h"
#include "core/shell/TabKeys.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tabedit {

namespace {

bool Exists(const wxConfigBase& config, const wxString& group)
{
    return config.HasGroup(group) || config.HasEntry(group);
}

// A group the store can rename: a group and nothing else by that name.
bool PlainGroup(const wxConfigBase& config, const wxString& group)
{
    return config.HasGroup(group) && !config.HasEntry(group);
}

// Renames below "/Tab/" with the store's path put back afterwards.
class TabFolder
{
public:
    // The store renames only direct children of its current path, so the path is set to "/Tab" and
    // Move gets bare names such as "2". m_old takes the caller's path in the initializer list,
    // before the body changes it.
    explicit TabFolder(wxConfigBase& config) : m_config(config), m_old(config.GetPath()) { config.SetPath("/Tab"); }
    ~TabFolder() { m_config.SetPath(m_old); }
    bool Move(const wxString& from, const wxString& to)
    {
        if (!m_config.RenameGroup(from, to))
            return false;
        m_done.push_back({from, to});
        return true;
    }
    // Undoes the renames of this change, last first.
    void Undo()
    {
        // Backwards, because a later rename may occupy the name that an earlier one has to return
        // to.
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
            m_config.RenameGroup(it->to, it->from);
        m_done.clear();
    }

private:
    wxConfigBase& m_config;
    wxString m_old;
    std::vector<Rename> m_done;
};

wxString Num(int n)
{
    return wxString::Format("%i", n);
}

} // namespace

int TabNumber(const wxString& group)
{
    wxString rest;
    long n = 0;
    // "/Tab/3" gives 3; "/Tab/", "/Tab/x", "/Tab/3/type" and "/Tab/0" give 0, which is free to
    // mean no tab because numbering starts at 1.
    if (!group.StartsWith("/Tab/", &rest) || rest.empty() || !rest.IsNumber() || !rest.ToLong(&n) || n < 1)
        return 0;
    return int(n);
}

int FirstFreeTabNumber(const wxConfigBase& config)
{
    int n = 1;
    while (Exists(config, TabGroupName(n)))
        ++n;
    return n;
}

wxString AddSnippetTab(wxConfigBase& config, const wxString& dbPath, const wxString& name)
{
    // Taken before the first write: once an entry is written the group exists, and the same search
    // would return the next number.
    const wxString group = TabGroupName(FirstFreeTabNumber(config));
    tabkeys::Write(config, group, "type", long(kTabSnippets));
    tabkeys::Write(config, group, "active", true);
    tabkeys::Write(config, group, "TabName", name);
    tabkeys::Write(config, group, "DBPath", dbPath);
    tabkeys::Write(config, group, "ReadOnly", false);
    return group;
}

Outcome SwapTabGroups(wxConfigBase& config, int a, int b)
{
    Outcome out;
    const wxString ga = TabGroupName(a), gb = TabGroupName(b);
    if (a == b || a < 1 || b < 1 || !PlainGroup(config, ga) || !PlainGroup(config, gb)) {
        out.why = _("The tabs could not be reordered: their settings are not where they should be.");
        return out;
    }
    // Parking a group under a name already in use would fail or mix two tabs' settings, so a
    // leftover stops the change before the first rename.
    if (Exists(config, wxString("/Tab/") + kTempGroup)) {
        out.why = wxString::Format(_("The tabs could not be reordered: the settings hold a group \"%s\" "
                                     "left from an earlier run. Remove it from the settings file first."),
                                   kTempGroup);
        return out;
    }
    TabFolder folder(config);
    // For a = 1 and b = 2: 2 goes to the temporary name, 1 to 2, the temporary name to 1. The ||
    // chain stops at the first failure, so Undo reverses just the steps that succeeded.
    if (!folder.Move(Num(b), kTempGroup) || !folder.Move(Num(a), Num(b)) || !folder.Move(kTempGroup, Num(a))) {
        folder.Undo();
        out.why = _("The tabs could not be reordered: the settings could not be changed.");
        return out;
    }
    out.done = true;
    // Both pairs describe the state before the swap and apply together; applied one after the
    // other they would send a tab to the new number and back.
    out.renames = {{ga, gb}, {gb, ga}};
    return out;
}

wxString DeleteProblem(const wxConfigBase& config, int n)
{
    if (n < 1 || !PlainGroup(config, TabGroupName(n)))
        return _("The tab could not be deleted: its settings are not where they should be.");
    // Every later group will be renamed, so one that is not plain is found here, while nothing has
    // changed yet.
    for (int m = n + 1; Exists(config, TabGroupName(m)); ++m)
        if (!PlainGroup(config, TabGroupName(m)))
            return _("The tab could not be deleted: the settings of a later tab are not where they should be.");
    // The group is only renamed aside until the others have moved, so a
    // failure part way can still put everything back.
    if (Exists(config, wxString("/Tab/") + kTempGroup))
        return wxString::Format(_("The tab could not be deleted: the settings hold a group \"%s\" left from an "
                                  "earlier run. Remove it from the settings file first."),
                                kTempGroup);
    return wxString();
}

Outcome DeleteTabGroup(wxConfigBase& config, int n)
{
    Outcome out;
    out.why = DeleteProblem(config, n);
    if (!out.why.empty())
        return out;
    // The run ends at the first missing number, the same end that ReadTabGroups finds.
    int last = n;
    while (Exists(config, TabGroupName(last + 1)))
        ++last;
    {
        TabFolder folder(config);
        bool ok = folder.Move(Num(n), kTempGroup);
        // Ascending, so each target was vacated by the step before: deleting 1 of 3 moves 1 aside,
        // then 2 to 1, then 3 to 2. Once a move fails, `ok` ends the loop.
        for (int m = n + 1; ok && m <= last; ++m)
            ok = folder.Move(Num(m), Num(m - 1));
        if (!ok) {
            folder.Undo();
            out.why = _("The tab could not be deleted: the settings could not be changed.");
            return out;
        }
    }
    // The first step that cannot be undone, which is why it waits until every rename has
    // succeeded.
    config.DeleteGroup(wxString("/Tab/") + kTempGroup);
    for (int m = n + 1; m <= last; ++m)
        out.renames.push_back({TabGroupName(m), TabGroupName(m - 1)});
    out.done = true;
    return out;
}

bool WouldLeaveNoActiveTab(const std::vector<TabGroup>& groups, const wxString& group,
                           const TabKindAvailable& available)
{
    // One other page is enough to answer no. With no pages at all the answer is true, whatever
    // `group` is.
    for (const TabGroup& g : TabsToLoad(groups, available))
        if (g.group != group)
            return false;
    return true;
}

namespace {

// A file not there yet: its folder as the system resolves it (links and
// "..") and its name as written.
std::string ResolvedPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a/b.db" gives folder "/a". For "/b.db" the slash is at 0, and the minimum length of 1
    // keeps "/" instead of an empty folder; a bare name is looked up in the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // realpath needs an existing path, so it gets the folder and not the file. It allocates the
    // result, which has to be freed here.
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out == "/" ? out + name : out + "/" + name;
    }
    // The folder cannot be resolved either, so only the text is made absolute and freed of dots;
    // links stay as written.
    wxFileName lexical(wxString::FromUTF8(path));
    lexical.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return lexical.GetFullPath().utf8_string();
}

} // namespace

bool IsSameFile(const wxString& a, const wxString& b)
{
    const std::string first = a.utf8_string(), second = b.utf8_string();
    struct stat sa{}, sb{};
    // Device and inode together identify a file, so hard links count as the same file too. If
    // either path cannot be examined, both are compared as resolved text.
    if (::stat(first.c_str(), &sa) == 0 && ::stat(second.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return ResolvedPath(first) == ResolvedPath(second);
}

bool IsDatabaseUsedByOtherTab(const wxConfigBase& config, const TabPathContext& folders,
                              const wxString& portablePath)
{
    // Stored relative to the program folder in portable mode.
    const wxString full = folders.portable && !wxFileName(portablePath).IsAbsolute()
                              ? folders.programFolder + portablePath
                              : portablePath;
    // Inactive tabs count as well, since ReadTabGroups returns them and they keep their database.
    for (const TabGroup& g : ReadTabGroups(config))
        if (IsSameFile(GetPathToDBFileFromOptions(config, folders, g.group, g.type), full))
            return true;
    return false;
}

wxString DatabasePathProblem(const wxString& path, bool needWrite)
{
    const wxFileName name(path);
    if (path.empty() || !name.IsAbsolute())
        return _("The database path must be a full path.");
    if (wxFileName::DirExists(path))
        return wxString::Format(_("\"%s\" is a folder, not a database file."), path);
    const wxString folder = name.GetPath();
    // Tested before the missing folder case, which would otherwise report a file in the folder's
    // place as a folder that does not exist.
    if (wxFileName::FileExists(folder))
        return wxString::Format(_("\"%s\" is a file, not a folder."), folder);
    if (!wxFileName::DirExists(folder))
        return wxString::Format(_("The folder \"%s\" does not exist."), folder);
    if (wxFileName::FileExists(path)) {
        if (access(path.fn_str(), needWrite ? R_OK | W_OK : R_OK) != 0)
            return wxString::Format(needWrite ? _("The file \"%s\" cannot be read and written.")
                                              : _("The file \"%s\" cannot be read."),
                                    path);
    } else if (access(folder.fn_str(), W_OK | X_OK) != 0) {
        // Creating a file takes both write and search permission on its folder; for an existing
        // file the folder's rights are not tested.
        return wxString::Format(_("The folder \"%s\" is not writable."), folder);
    }
    return wxString();
}

} // namespace tabedit
