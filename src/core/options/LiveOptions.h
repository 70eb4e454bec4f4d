#pragma once

// The live options: read once at start into one record that every part of
// the program consults while it runs. Until the main frame has loaded the
// configuration (or while it does not exist) they are the defaults below;
// the main frame hands over its own record with SetLiveOptions once it has
// one. Each member is named after the last part of its key under
// "/Options/" (AutoExpandSNTreeCount lives under "/Stat/"); misspelt keys
// keep their spelling because existing configuration files use it.

#include <wx/string.h>

#include <cstdint>

class wxConfigBase;

// The address the web-search command opens; "{SelectedText}" is replaced.
inline constexpr const char* kDefaultSearchString = "https://search.example.org/search?q={SelectedText}";
inline constexpr const char* kDefaultShortcutList = "1234567890QWERTYUIOPSFGHJKLXBM";

struct LiveOptions
{
    bool MinimizeOnClose = true;          // the close box hides the window
    bool MonitorClipBoard = true;         // clipboard changes are captured
    bool RestoreClipboard = true;         // the clipboard is put back after a paste
    bool HideWindowAfter = true;          // the window stays hidden after a paste or copy
    bool CollapseTreeAfterPasting = true; // snippet tree collapsed after a paste or copy
    bool PasteWithCtrlV = false;          // paste with Ctrl+V instead of Shift+Insert
    bool CopyWithCtrlC = true;            // Smart Capture copies with Ctrl+C instead of Ctrl+Insert
    // Marker formats are added when a clip is written for pasting, copying,
    // or putting the kept clipboard back.
    bool AddClipboardViewerIgnoreFormatWhenPasting = true;
    bool AddClipboardViewerIgnoreFormatWhenCopying = false;
    bool AddClipboardViewerIgnoreFormatWhenRestoring = true;
    bool AutomaticalyPasteClipAtQuickCopy = true; // previous/next-clip hotkeys also paste
    bool ShowTooltipInMainWindow = true;
    bool ShowTooltipOnHover = true;
    bool ShowStarsInList = true;
    bool PastingClipIsDefaultAction = true; // Enter or a double click pastes
    int32_t TreeSelectionStyle = 1;         // 0 or 1
    int32_t PastedItemsHighlightStyle = 3;  // 0..3
    bool AlwaysMoveFocusToNewCatchedClip = false;
    bool AutomaticallyShowTooltipWhenOpen = true;
    bool AdvancedSearch = false;
    bool SearchOtherKeyboardLayouts = false;
    bool ShowAtActiveMonitor = false;
    bool AutoShowSmartCaptureMenu = true;
    bool ExitConfirmation = true;
    int64_t IncrementalSearchDelay = 200; // ms between typing and searching, at least 1
    int64_t Sleep = 200;                  // paste delay, ms
    int64_t CatchSleep = 20;              // capture delay, ms
    // Text limit in KiB; 0 switches it off.
    int64_t FilterOutBigTextClips = 100;
    // Per-format limit in MiB; 0 reads nothing.
    int64_t optFilterOutBigClips = 40;
    // Data the program copies itself: 0 always captured, 1 captured with the
    // duplicate check, 2 never (listening is suspended during the write).
    int64_t CatchDataCopiedFromKestrivon = 1;
    int64_t CatchBufferDelayCompensator = 0; // ms taken off the suppress tick (low 32 bits)
    int64_t TypeInDelay = 3;                 // ms after each typed character
    int64_t MenuSnippetsMode = 2;
    int64_t MenuCountCHItem = 10;
    int64_t MenuShowPosition = 1;
    wxString SearchString = kDefaultSearchString;
    wxString ShortcutList = kDefaultShortcutList; // upper case
    int64_t ToolbarSettings2 = 5;                 // 0, 1, 2, 5, 6 or 7
    int64_t AutoExpandSNTreeCount = 25;
    int32_t MouseMode = 0; // 0 off, 1 middle, 2 right, 3 left, 4 and 5 the extra buttons
    int32_t MouseDelay = 1000;
    int32_t MouseCornerDelay = 300;
    int32_t MouseMoveDelta = 15;
    bool MouseSendKeyUp = true;
    bool MouseCorner1 = false; // top left
    bool MouseCorner2 = false; // top right
    bool MouseCorner3 = false; // bottom left
    bool MouseCorner4 = false; // bottom right
    bool UseShortcutsSN = true;
    bool UseShortcutsCH = true;
    bool PasteAfterShrortcutSN = true;
    bool PasteAfterShrortcutCH = true;
    bool ShowShortcutLabelsOnRight = false;
    bool ShowShortcutLabelsOnlyWithCtrl = false;
    bool GodMode = false;

    // Reads every key above. A missing or unreadable value takes the
    // default; a value out of range is corrected (see LiveOptions.cpp).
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

// "/Options/useShiftReturnForTypeIn": typing a line feed sends Shift+Enter
// instead of Enter.
extern bool g_useShiftReturnForTypeIn;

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
