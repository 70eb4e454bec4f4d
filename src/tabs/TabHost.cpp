/*
 * Supplies the defaults of a tab's host: a capture service made on demand, and paths and options
 * taken from the program's globals. Paths are worked out from the configuration at each call, so a
 * changed setting shows at the next one.
 */
#include "tabs/TabHost.h"

#include "core/options/LiveOptions.h"
#include "core/capture/CaptureService.h"
#include "core/capture/ClipboardClipSource.h"
#include "core/program/ShellPaths.h"
#include "core/shell/SyntheticInput.h"
#include "core/shell/TabPaths.h"

#include <wx/config.h>

std::shared_ptr<capture::CaptureService> TabHost::Capture()
{
    if (std::shared_ptr<capture::CaptureService> service = m_ownCapture.lock())
        return service;
    // The callback holds this host, which must therefore outlive the service. Only a weak pointer
    // is kept, so the service ends with its last holder and a later call makes a new one.
    auto service = capture::MakeClipboardCaptureService([this]() -> const LiveOptions& { return Live(); });
    m_ownCapture = service;
    return service;
}

NullTabHost& NullTabHost::Instance()
{
    // Tabs without a window share this one object, and so its capture service too.
    static NullTabHost host;
    return host;
}

void NullTabHost::SendPasteKeystroke()
{
    shell::SendPasteKeystroke(false);
}

const LiveOptions& NullTabHost::Live() const
{
    return GetLiveOptions();
}

LiveOptions& NullTabHost::LiveForChange()
{
    // The program's record; its owner keeps it writable.
    return const_cast<LiveOptions&>(GetLiveOptions());
}

wxString NullTabHost::DatabasePathOf(const wxString& group, long kind) const
{
    return GetPathToDBFileFromOptions(*wxConfigBase::Get(), TabPathContext{g_programFolder, g_dataFolder, false},
                                      group, kind);
}

wxString TabHost::DataFolder() const
{
    return g_dataFolder;
}

wxString TabHost::BackupFolderOf(const wxString& group) const
{
    return GetPathToBackupFolderFromOptions(*wxConfigBase::Get(), TabPathContext{g_programFolder, g_dataFolder, false},
                                            group);
}
