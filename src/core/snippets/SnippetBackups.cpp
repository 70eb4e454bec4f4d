#include "core/snippets/SnippetBackups.h"

#include <wx/datetime.h>
#include <wx/filename.h>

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

} // namespace snbackup
