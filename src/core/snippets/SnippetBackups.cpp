#include "core/snippets/SnippetBackups.h"

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>

namespace snbackup {

wxString BackupPath(const wxString& folder, const wxString& databasePath, int64_t localTime)
{
    const wxFileName file(databasePath);
    const wxString time = wxDateTime(static_cast<time_t>(localTime)).Format("%Y-%m-%d %H-%M-%S");
    wxString path = folder;
    if (!path.empty() && !wxFileName::IsPathSeparator(path.Last()))
        path += wxFileName::GetPathSeparator();
    return path + file.GetName() + " backup " + time + "." + file.GetExt();
}

wxString BackupWildcard(const wxString& databasePath)
{
    const wxFileName file(databasePath);
    return file.GetName() + " backup *." + file.GetExt();
}

bool IsBackupOf(const wxString& fileName, const wxString& databasePath)
{
    const wxFileName file(databasePath);
    const wxString head = file.GetName() + " backup ";
    const wxString tail = "." + file.GetExt();
    return fileName.length() >= head.length() + tail.length() && fileName.StartsWith(head) &&
           fileName.EndsWith(tail);
}

bool BackupDue(int64_t now, int64_t lastBackup, int64_t periodDays)
{
    if (periodDays <= 0)
        return false;
    if (lastBackup < 0 || now < lastBackup)
        return true;
    // Days to seconds cannot overflow for any period a user can type.
    const int64_t period = periodDays > INT64_MAX / 86400 ? INT64_MAX : periodDays * 86400;
    return now - lastBackup >= period;
}

std::vector<wxString> PruneBackups(const wxString& folder, const wxString& databasePath, int64_t keep)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return {};
    wxString name;
    for (bool more = dir.GetFirst(&name, BackupWildcard(databasePath), wxDIR_FILES); more; more = dir.GetNext(&name))
        if (IsBackupOf(name, databasePath))
            names.push_back(name);
    std::sort(names.begin(), names.end(), [](const wxString& a, const wxString& b) { return a > b; });
    std::vector<wxString> deleted;
    for (size_t i = size_t(BackupsToKeep(keep)); i < names.size(); ++i)
        if (wxRemoveFile(wxFileName(folder, names[i]).GetFullPath()))
            deleted.push_back(names[i]);
    return deleted;
}

} // namespace snbackup
