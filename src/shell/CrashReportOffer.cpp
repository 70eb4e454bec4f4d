#include "shell/CrashReportOffer.h"

#include "core/program/ConfigFile.h"
#include "core/program/ShellPaths.h"
#include "kit/MessageBox.h"

#include <wx/app.h>
#include <wx/debugrpt.h>
#include <wx/utils.h>

#include <sys/stat.h>

void OfferCrashReport(const std::string& reportPath, const wxString& folder)
{
    // The archive and the report's working copies hold the settings:
    // private whatever the umask, and the copies go with the report.
    const mode_t oldMask = umask(0077);
    {
        wxDebugReportCompress report;
        report.SetCompressedFileDirectory(folder);
        report.AddFile(wxString::FromUTF8(reportPath), "crash report with backtrace");
        // A pipe in the settings file's place would hold the copy.
        if (!IsNotRegularFile(ConfigFilePath()))
            report.AddFile(ConfigFilePath(), "program settings");
        wxDebugReportPreviewStd preview;
        if (preview.Show(report) && report.Process()) {
            chmod(report.GetCompressedFileName().fn_str(), 0600);
            wxLaunchDefaultApplication(folder);
            ShowMessageBox("Please, send us this archive file with crash report. Thanks in advance.",
                           wxTheApp->GetAppName(), wxOK | wxCENTRE, nullptr);
        }
    }
    umask(oldMask);
}
