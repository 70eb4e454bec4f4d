#include "core/shell/TabPaths.h"

#include "core/files/PrivateFiles.h"
#include "core/shell/TabConfig.h"
#include "core/shell/TabKeys.h"

#include <wx/config.h>
#include <wx/filename.h>

namespace {

wxString InsideProgramFolderWhenRelative(const TabPathContext& folders, const wxString& path)
{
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
        const wxString global = config.Read(portableKey, wxString(portableDefault));
        return InsideProgramFolderWhenRelative(folders, tabkeys::ReadString(config, group, "DBPath", global));
    }
    const wxString global = config.Read(key, folders.dataFolder + fileName);
    return tabkeys::ReadString(config, group, "DBPath", global);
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
    if (!path.empty())
        CreatePrivateFolder(path);
    return path;
}
