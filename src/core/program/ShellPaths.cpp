/*
 * Derives the program, data and resource locations from the program path and the portable flag.
 * ComputeShellFolders only computes; InitPathsAndConfig stores its result in the three globals, so
 * it must run before ConfigFilePath or other readers of them, which see empty strings until then.
 */
#include "core/program/ShellPaths.h"

#include "core/util/Version.h"
#include "core/files/PrivateFiles.h"
#include "core/program/ConfigFile.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/utils.h>

wxString g_programFolder;
wxString g_dataFolder;
wxString g_resourceArchiveUrl;

namespace {

wxString WithSlash(wxString folder)
{
    if (!folder.EndsWith("/"))
        folder += '/';
    return folder;
}

} // namespace

namespace {

wxString XdgHome(const char* variable, const char* underHome)
{
    wxString xdg;
    // The XDG rules call for absolute paths, so a relative or empty value is treated as unset.
    if (wxGetEnv(variable, &xdg) && xdg.StartsWith("/"))
        return xdg;
    return wxGetHomeDir() + underHome;
}

} // namespace

wxString UserDataHome()
{
    return XdgHome("XDG_DATA_HOME", "/.local/share");
}

wxString UserStateHome()
{
    return XdgHome("XDG_STATE_HOME", "/.local/state");
}

ShellFolders ComputeShellFolders(const wxString& programPath, bool portable)
{
    ShellFolders f;
    f.programFolder = WithSlash(wxFileName(programPath).GetPath());
    f.dataFolder = portable ? f.programFolder
                            : WithSlash(WithSlash(UserDataHome()) + AppDisplayName());
    f.resourceArchiveUrl = wxFileSystem::FileNameToURL(wxFileName(f.programFolder + "resource.bin"));
    return f;
}

bool IsPortableProgramName(const wxString& programPath)
{
    // Only the file name counts; a folder with "-portable" in its name does not.
    const wxString name = wxFileName(programPath).GetFullName();
    return name.Contains("-portable") || name.Contains("-Portable");
}

wxString MakePathPortable(const wxString& path, bool portable, const wxString& programFolder)
{
    // Relies on programFolder ending in '/': "/opt/app/a.wav" becomes "a.wav", while
    // "/opt/app2/a.wav" is not taken for a path inside "/opt/app/".
    if (portable && !programFolder.empty() && path.StartsWith(programFolder))
        return path.Mid(programFolder.length());
    return path;
}

wxString ConfigFilePath()
{
    return g_dataFolder + "kestrivon.cfg";
}

bool InitPathsAndConfig(const wxString& programPath, bool portable, ConfigOutcome* outcome,
                        wxString* error)
{
    const ShellFolders f = ComputeShellFolders(programPath, portable);
    g_programFolder = f.programFolder;
    g_dataFolder = f.dataFolder;
    g_resourceArchiveUrl = f.resourceArchiveUrl;
    // The globals are set by now, and ConfigFilePath below needs g_dataFolder. On failure they
    // keep their values, but no configuration is created and `outcome` is not touched.
    if (!portable && !EnsurePrivateFolder(g_dataFolder, error))
        return false;
    CreateConfig(ConfigFilePath(), outcome);
    return true;
}
