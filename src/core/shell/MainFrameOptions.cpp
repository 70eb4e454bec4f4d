/*
 * Load fills the run's options from the configuration and publishes a pointer to Live; Save writes
 * a part of them back once. The object must stay in place while that pointer is published, and the
 * destructor withdraws it.
 */
#include "core/shell/MainFrameOptions.h"

#include "core/util/Version.h"

#include <wx/config.h>

bool IsUpgradeFrom(double storedVersion)
{
    return storedVersion > 0 && storedVersion < kVersionNumber;
}

MainFrameOptions::~MainFrameOptions()
{
    // An object that was never loaded must not clear a pointer it did not set.
    if (m_handedOver)
        SetLiveOptions(nullptr);
}

void MainFrameOptions::Load(wxConfigBase& config)
{
    // Read before the write below, or the previous version would be lost and IsUpgradeFrom could
    // not see an upgrade.
    PreviousVersion = config.ReadDouble("/updates/version", 0.0);
    config.Write("/updates/version", kVersionNumber);

    Live.Load(config);
    LoadTitleLength(config);
    g_useShiftReturnForTypeIn = config.ReadBool("/Options/useShiftReturnForTypeIn", true);
    AlwaysOnTop = config.ReadBool("/Options/AlwaysOnTop", false);
    CountCopy = config.ReadLongLong("/Stat/CountCopy", 0);
    CountPaste = config.ReadLongLong("/Stat/CountPaste", 0);
    LocateForExTime = config.Read("/Macros/LocateForExTime", wxString());

    LoadFilters(config);
    SetLiveOptions(&Live);
    m_handedOver = true;
}

void MainFrameOptions::LoadFilters(const wxConfigBase& config)
{
    CaptureFilterOptions capture;
    capture.Load(config);
    // Created once and then reconfigured, so pointers to the filter stay valid when the options
    // are loaded again.
    if (!FormatFilter)
        FormatFilter = std::make_unique<MyClipboardBaseFormatFilter>();
    FormatFilter->Configure(capture.ProblemApps, capture.ProblemFormats);
}

bool MainFrameOptions::Save(wxConfigBase* config, const FrameStateToSave& frame)
{
    // A null config returns before m_saved is set, so a later call with a real one can still
    // write.
    if (m_saved || !config)
        return false;
    m_saved = true;
    config->Write("/Options/AlwaysOnTop", frame.alwaysOnTop);
    config->Write("/Options/HideWindowAfter", Live.HideWindowAfter);
    config->Write("/Options/CollapseTreeAfterPasting", Live.CollapseTreeAfterPasting);
    config->Write("/Options/UseShortcutsSN", Live.UseShortcutsSN);
    config->Write("/Options/UseShortcutsCH", Live.UseShortcutsCH);
    config->Write("/Stat/CountCopy", static_cast<wxLongLong_t>(CountCopy));
    config->Write("/Stat/CountPaste", static_cast<wxLongLong_t>(CountPaste));
    config->Write("/Options/CurrentTabNumber", frame.currentTab);
    config->Flush();
    return true;
}
