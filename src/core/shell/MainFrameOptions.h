#pragma once

// What the main frame keeps for the run besides its windows: the live
// options, the version record, the copy and paste counters and the base
// capture filter. Read once at start, partly written back once at exit.

#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

class wxConfigBase;

// A stored version above 0 and below this run's is an upgrade; 0 means the
// key was never written.
bool IsUpgradeFrom(double storedVersion);

// The frame's state that is written with the options at exit.
struct FrameStateToSave
{
    bool alwaysOnTop = false;
    int currentTab = 0; // the selected page index
};

class MainFrameOptions
{
public:
    MainFrameOptions() = default;
    ~MainFrameOptions();
    MainFrameOptions(const MainFrameOptions&) = delete;
    MainFrameOptions& operator=(const MainFrameOptions&) = delete;

    // Reads the previous version and records this one, reads every live
    // option, the title length, the type-in line-feed key, the counters and
    // "/Macros/LocateForExTime", builds the filters, and hands the live
    // options over to the clip reader.
    void Load(wxConfigBase& config);
    // Configures the base capture filter; again after the options dialog.
    void LoadFilters(const wxConfigBase& config);

    void CountCopyOrPaste(bool copy) { ++(copy ? CountCopy : CountPaste); }

    // Writes the options the frame's menus toggle, the counters and the
    // current tab, then flushes. Only the first call of a run writes (the
    // session end and the close that follows both ask); false when nothing
    // was written. A null config writes nothing.
    bool Save(wxConfigBase* config, const FrameStateToSave& frame);

    LiveOptions Live;
    double PreviousVersion = 0;   // "/updates/version" as found at start
    bool AlwaysOnTop = false;     // "/Options/AlwaysOnTop"
    int64_t CountCopy = 0;        // "/Stat/CountCopy" plus this run's copies
    int64_t CountPaste = 0;       // "/Stat/CountPaste" plus this run's pastes
    wxString LocateForExTime;     // "/Macros/LocateForExTime"
    // The base capture filter, for the paste and snippet code.
    std::unique_ptr<MyClipboardBaseFormatFilter> FormatFilter;

private:
    bool m_saved = false;
    bool m_handedOver = false;
};
