/*
 * Resolves a tab's database file and backup folder from its own setting, the global default and
 * the start-up folders, and separates snippet tabs that would share a file. Portable and installed
 * mode read different global keys, but the same key in the tab's group.
 * GiveSnippetTabsTheirOwnFiles writes to the groups, so it has to run before the tabs open their
 * files; a second run finds the new paths as named and leaves those tabs alone.
 */
#include "core/shell/TabPaths.h"

#include "core/files/PrivateFiles.h"
#include "core/program/ShellPaths.h"
#include "core/shell/TabConfig.h"
#include "core/shell/TabKeys.h"

#include <wx/config.h>
#include <wx/filename.h>

#include <algorithm>

namespace {

wxString InsideProgramFolderWhenRelative(const TabPathContext& folders, const wxString& path)
{
    // The two strings are simply joined, which relies on programFolder ending in a separator. An
    // empty path stays empty instead of turning into the program folder.
    if (!folders.portable || path.empty() || wxFileName(path).IsAbsolute())
        return path;
    return folders.programFolder + path;
}

} // namespace

wxString GetPathToDBFileFromOptions(const wxConfigBase& config, const TabPathContext& folders,
                                    const wxString& group, long kind)
{
    const char* portableKey = nullptr;
    const char* portableDefault = nullptr;
    const char* key = nullptr;
    const char* fileName = nullptr;
    switch (kind) {
    case kTabHistory:
        portableKey = "/Options/PortableDBPath";
        portableDefault = "tovel.db";
        key = "/Options/DBPath";
        fileName = "tovel.db";
        break;
    case kTabSnippets:
        portableKey = "/Options/PortableSnippetsPath";
        portableDefault = "snippets.sdb";
        key = "/Options/SnippetsPath";
        fileName = "snippets.sdb";
        break;
    default:
        wxFAIL_MSG("???");
        return "_ERROR_";
    }
    if (folders.portable) {
        // The global value is only the default for the tab's own "DBPath", so changing it moves
        // just the tabs without one.
        const wxString global = config.Read(portableKey, wxString(portableDefault));
        return InsideProgramFolderWhenRelative(folders, tabkeys::ReadString(config, group, "DBPath", global));
    }
    const wxString global = config.Read(key, folders.dataFolder + fileName);
    return tabkeys::ReadString(config, group, "DBPath", global);
}

std::vector<wxString> GiveSnippetTabsTheirOwnFiles(wxConfigBase& config, const TabPathContext& folders,
                                                   const std::function<bool(const wxString& path)>& exists)
{
    // Brings paths to one comparable form as text, so that "/a/./x.sdb" and "/a/x.sdb" match.
    // Links are not followed.
    const auto same = [](const wxString& path) {
        wxFileName name(path);
        name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
        return name.GetFullPath();
    };
    std::vector<wxString> named, without;
    for (const TabGroup& tab : ReadTabGroups(config)) {
        if (tab.type != kTabSnippets)
            continue;
        // The presence of the key decides, not its value, and any letter case of it counts.
        if (tabkeys::Has(config, tab.group, "DBPath"))
            named.push_back(same(GetPathToDBFileFromOptions(config, folders, tab.group, kTabSnippets)));
        else
            without.push_back(tab.group);
    }
    std::vector<wxString> given;
    if (without.empty())
        return given;
    // These groups have no "DBPath", so they all resolve to this one file and any of them can
    // stand for the rest.
    const wxString fallback = GetPathToDBFileFromOptions(config, folders, without.front(), kTabSnippets);
    if (wxFileName(fallback).GetName().empty())
        return given;
    std::vector<wxString> used = named;
    size_t first = 0;
    // When no group names the default file, the first tab keeps it and the loop starts at the
    // second; otherwise every tab in `without` needs a new file.
    if (std::find(used.begin(), used.end(), same(fallback)) == used.end()) {
        used.push_back(same(fallback));
        first = 1;
    }
    const wxFileName base(fallback);
    int n = 1;
    for (size_t i = first; i < without.size(); ++i) {
        wxString path;
        // With default snippets.sdb the first try is snippets-2.sdb, as n is raised before use. A
        // name that is taken or exists moves on to snippets-3.sdb, and n carries over to the next
        // tab.
        do {
            wxFileName name(base);
            name.SetName(wxString::Format("%s-%d", base.GetName(), ++n));
            path = name.GetFullPath();
        } while (std::find(used.begin(), used.end(), same(path)) != used.end() || exists(path));
        // Reserved at once, because the file need not exist yet and `exists` would not stop the
        // next tab from taking it.
        used.push_back(same(path));
        // A bare name in the program folder stays relative to it, as the
        // options write it.
        const wxString portable = MakePathPortable(path, folders.portable, folders.programFolder);
        // Only a name without any folder part is stored in the portable form; anything else is
        // stored as the path built above.
        tabkeys::Write(config, without[i], "DBPath", wxFileName(portable).GetPath().empty() ? portable : path);
        given.push_back(without[i]);
    }
    return given;
}

wxString GetPathToBackupFolderFromOptions(const wxConfigBase& config, const TabPathContext& folders,
                                          const wxString& group)
{
    wxString path;
    if (folders.portable) {
        const wxString global = config.Read("/Options/Backup/PortableSnippetsBackupPath", wxString("Backup"));
        path = InsideProgramFolderWhenRelative(folders, tabkeys::ReadString(config, group, "BackupPath", global));
    } else {
        const wxString global = config.Read("/Options/Backup/SnippetsBackupPath", folders.dataFolder + "Backup");
        path = tabkeys::ReadString(config, group, "BackupPath", global);
    }
    // An empty setting creates nothing and is returned as it is.
    if (!path.empty())
        CreatePrivateFolder(path);
    return path;
}
