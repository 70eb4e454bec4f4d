#pragma once

// The live options the clip model and the clipboard reader consult. Until
// the main frame has loaded the configuration (or while it does not exist)
// they are the documented defaults; the main frame hands over its own record
// with SetLiveOptions once it has one.

#include <wx/string.h>

#include <cstdint>

class wxConfigBase;

struct LiveOptions
{
    // "/Options/AddClipboardViewerIgnoreFormatWhen...": marker formats are
    // added when a clip is written for pasting, copying, or putting the kept
    // clipboard back.
    bool AddClipboardViewerIgnoreFormatWhenPasting = true;
    bool AddClipboardViewerIgnoreFormatWhenCopying = false;
    bool AddClipboardViewerIgnoreFormatWhenRestoring = true;
    // "/Options/FilterOutBigTextClips": text limit in KiB; 0 switches it off.
    int64_t FilterOutBigTextClips = 100;
    // "/Options/optFilterOutBigClips": per-format limit in MiB; 0 reads nothing.
    int64_t optFilterOutBigClips = 40;

    // Reads the keys above with these defaults.
    void Load(const wxConfigBase& config);
};

// The main frame's record when it has handed one over, else the defaults.
const LiveOptions& GetLiveOptions();
// `options` must outlive its use; nullptr goes back to the defaults.
void SetLiveOptions(const LiveOptions* options);

// "/Options/TitleLength": characters of a clip title. 50 until the options
// are loaded; LoadTitleLength sets it (default 70).
extern int64_t g_titleLength;
void LoadTitleLength(const wxConfigBase& config);

// The default list of formats never captured, each name followed by a line break.
wxString DefaultProblemFormats();

// Capture settings the history tab and the main frame read from the
// configuration where they configure their capture filters.
struct CaptureFilterOptions
{
    wxString ProblemApps;             // "/Options/Filters/ProblemApps", programs separated by '*'
    wxString ProblemFormats = DefaultProblemFormats(); // "/Options/Filters/ProblemFormats", one name a line
    bool DontCatchDataWithCVIF = true; // honour other programs' privacy markers
    bool optSaveTEXTOEMLOCALE = false; // keep the 8-bit texts and their locale

    // Reads the four keys with these defaults.
    void Load(const wxConfigBase& config);
};

