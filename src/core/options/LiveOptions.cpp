/*
 * Fills a LiveOptions record from the configuration by walking one table that ties each key to a
 * member and, for numbers, to a correction. Load reads through that table, and SetLiveOptions then
 * publishes a record through a plain pointer that GetLiveOptions follows, falling back to a
 * constant default record. Title length and the capture filter settings are read by their own
 * functions, outside the table.
 */
#include "core/options/LiveOptions.h"

#include <wx/config.h>

#include <limits>
#include <variant>

namespace {

const LiveOptions kDefaults;
// Not owned; null means that GetLiveOptions answers with kDefaults.
const LiveOptions* g_liveOptions = nullptr;

using Member = std::variant<bool LiveOptions::*, int32_t LiveOptions::*, int64_t LiveOptions::*,
                            wxString LiveOptions::*>;
// Maps a value read from the file to the value used; gets the default too.
using Correct = int64_t (*)(int64_t value, int64_t fallback);

int64_t AsIs(int64_t v, int64_t) { return v; }
int64_t NonZeroIsOne(int64_t v, int64_t) { return v != 0 ? 1 : 0; }
int64_t AtLeastOne(int64_t v, int64_t) { return v < 1 ? 1 : v; }
// Negative waits and counts would turn into huge unsigned ones downstream.
int64_t NotNegative(int64_t v, int64_t) { return v < 0 ? 0 : v; }
// This and the next three replace an out-of-range value with the default, not with the nearest
// limit: a PastedItemsHighlightStyle of -1 becomes 3, not 0.
int64_t ZeroToTwo(int64_t v, int64_t d) { return v >= 0 && v <= 2 ? v : d; }
int64_t ZeroToThree(int64_t v, int64_t d) { return v >= 0 && v <= 3 ? v : d; }
int64_t ZeroToFive(int64_t v, int64_t d) { return v >= 0 && v <= 5 ? v : d; }
// The valid styles have a gap: 3 and 4 lie between the two ranges and give the default, 5.
int64_t ToolbarStyle(int64_t v, int64_t d)
{
    return (v >= 0 && v <= 2) || (v >= 5 && v <= 7) ? v : d;
}

// The correction runs for the two integer member types only; on a bool or wxString row it would be
// ignored.
struct OptionSpec
{
    const char* key;
    Member member;
    Correct correct = AsIs;
};

// Key and member come from the same word, so OPT(Sleep) gives "/Options/Sleep" and
// &LiveOptions::Sleep. Renaming a member therefore changes the key that is read, and values stored
// under the old key are no longer found.
#define OPT(name) "/Options/" #name, &LiveOptions::name

// Load touches only members that have a row here; a new member without one keeps the value it
// already has. A key outside "/Options/" has to be written out in full, as AutoExpandSNTreeCount
// is.
const OptionSpec kOptionTable[] = {
    {OPT(MinimizeOnClose)},
    {OPT(MonitorClipBoard)},
    {OPT(RestoreClipboard)},
    {OPT(HideWindowAfter)},
    {OPT(CollapseTreeAfterPasting)},
    {OPT(PasteWithCtrlV)},
    {OPT(CopyWithCtrlC)},
    {OPT(AddClipboardViewerIgnoreFormatWhenPasting)},
    {OPT(AddClipboardViewerIgnoreFormatWhenCopying)},
    {OPT(AddClipboardViewerIgnoreFormatWhenRestoring)},
    {OPT(AutomaticalyPasteClipAtQuickCopy)},
    {OPT(ShowTooltipInMainWindow)},
    {OPT(ShowTooltipOnHover)},
    {OPT(ShowStarsInList)},
    {OPT(PastingClipIsDefaultAction)},
    {OPT(TreeSelectionStyle), NonZeroIsOne},
    {OPT(PastedItemsHighlightStyle), ZeroToThree},
    {OPT(AlwaysMoveFocusToNewCatchedClip)},
    {OPT(AutomaticallyShowTooltipWhenOpen)},
    {OPT(AdvancedSearch)},
    {OPT(SearchOtherKeyboardLayouts)},
    {OPT(ShowAtActiveMonitor)},
    {OPT(AutoShowSmartCaptureMenu)},
    {OPT(ExitConfirmation)},
    {OPT(IncrementalSearchDelay), AtLeastOne},
    {OPT(Sleep), NotNegative},
    {OPT(CatchSleep), NotNegative},
    {OPT(FilterOutBigTextClips)},
    {OPT(optFilterOutBigClips)},
    {OPT(CatchDataCopiedFromKestrivon), ZeroToTwo},
    {OPT(CatchBufferDelayCompensator)},
    {OPT(TypeInDelay), NotNegative},
    {OPT(MenuSnippetsMode)},
    {OPT(MenuCountCHItem), NotNegative},
    {OPT(MenuShowPosition)},
    {OPT(SearchString)},
    {OPT(ShortcutList)},
    {OPT(ToolbarSettings2), ToolbarStyle},
    {"/Stat/AutoExpandSNTreeCount", &LiveOptions::AutoExpandSNTreeCount},
    {OPT(MouseMode), ZeroToFive},
    {OPT(MouseDelay), NotNegative},
    {OPT(MouseCornerDelay), NotNegative},
    {OPT(MouseMoveDelta), NotNegative},
    {OPT(MouseSendKeyUp)},
    {OPT(MouseCorner1)},
    {OPT(MouseCorner2)},
    {OPT(MouseCorner3)},
    {OPT(MouseCorner4)},
    {OPT(UseShortcutsSN)},
    {OPT(UseShortcutsCH)},
    {OPT(PasteAfterShrortcutSN)},
    {OPT(PasteAfterShrortcutCH)},
    {OPT(ShowShortcutLabelsOnRight)},
    {OPT(ShowShortcutLabelsOnlyWithCtrl)},
    {OPT(GodMode)},
};

#undef OPT

// A number that does not parse, or a 32-bit option beyond 32 bits, counts
// as missing.
int64_t ReadNumber(const wxConfigBase& config, const char* key, int64_t fallback, bool narrow)
{
    // Read as text so that an unparsable value can be told from a stored 0.
    wxString text;
    if (!config.Read(key, &text))
        return fallback;
    wxLongLong_t value = 0;
    if (!text.Trim().Trim(false).ToLongLong(&value))
        return fallback;
    // Checked while the value is still 64 bits wide: 4294967297 cast to int32_t would come out as
    // 1 and look valid.
    if (narrow && (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()))
        return fallback;
    return value;
}

} // namespace

int64_t g_titleLength = 50;
bool g_useShiftReturnForTypeIn = true;

void LiveOptions::Load(const wxConfigBase& config)
{
    // Defaults come from a fresh record, so loading again into a filled one falls back to the
    // defaults and not to earlier values.
    const LiveOptions d;
    for (const OptionSpec& spec : kOptionTable) {
        // The lambda is compiled once for each member type in the variant, and if constexpr keeps
        // only the branch that fits. T is the member's plain type, without the reference.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    this->*member = config.ReadBool(spec.key, d.*member);
                } else if constexpr (std::is_same_v<T, wxString>) {
                    this->*member = config.Read(spec.key, d.*member);
                } else {
                    const int64_t fallback = d.*member;
                    const int64_t raw = ReadNumber(config, spec.key, fallback, std::is_same_v<T, int32_t>);
                    // For Sleep, "-5" parses and is corrected to 0, while "abc" does not parse and
                    // gives the default 200. The cast to T loses nothing, since ReadNumber has
                    // already limited 32-bit members and the corrections stay within that range.
                    this->*member = T(spec.correct(raw, fallback));
                }
            },
            spec.member);
    }
    // Has to follow the loop, which stores the text in the case it was read.
    ShortcutList.MakeUpper();
}

const LiveOptions& GetLiveOptions()
{
    // A reference taken earlier still points to the former record after SetLiveOptions, so it must
    // not outlive that record.
    return g_liveOptions ? *g_liveOptions : kDefaults;
}

void SetLiveOptions(const LiveOptions* options)
{
    g_liveOptions = options;
}

void LoadTitleLength(const wxConfigBase& config)
{
    g_titleLength = config.ReadLongLong("/Options/TitleLength", 70);
}

void CaptureFilterOptions::Load(const wxConfigBase& config)
{
    ProblemApps = config.Read("/Options/Filters/ProblemApps", wxString());
    // The default list applies only when the key is missing. A list emptied on purpose is stored
    // as "\n" by JoinFormatList and stays empty.
    ProblemFormats = config.Read("/Options/Filters/ProblemFormats", DefaultProblemFormats());
    DontCatchDataWithCVIF = config.ReadBool("/Options/DontCatchDataWithCVIF", true);
    optSaveTEXTOEMLOCALE = config.ReadBool("/Options/optSaveTEXTOEMLOCALE", false);
}

wxString DefaultProblemFormats()
{
    static const char* const kNames[] = {
        "AsyncFlag", "BIFF", "BIFF12", "BIFF5", "BIFF8", "CF_ENHMETAFILE", "CF_METAFILEPICT", "CF_SYLK",
        "Chromium Source tag Format", "DataObject", "DataObjectAttributes",
        "DataObjectAttributesRequiringElevation", "DropDescription", "Embed Source", "FileName", "FileNameW",
        "GDIMetaFile", "HTML (HyperText Markup Language)", "HyperlinkWordBkmk", "image/jpeg", "image/png",
        "image/tiff", "image/x-bmp", "image/x-bmp", "image/x-ico", "image/x-icon", "image/x-MS-bmp",
        "image/x-win-bitmap", "Link", "Link Source", "Link Source Descriptor", "Native", "Object Descriptor",
        "ObjectLink", "Ole Private Data", "OwnerLink", "Preferred DropEffect", "Shell IDList Array",
        "Shell Object Offsets", "Star Embed Source (XML)", "Star Object Descriptor (XML)",
        "text/_moz_htmlcontext", "text/_moz_htmlinfo", "text/x-moz-url-priv", "UIDisplayed",
        "WebKit Smart Paste Format", "Windows Bitmap"};
    // No line feed stands in front here, unlike in JoinFormatList; ParseFormatList skips empty
    // pieces and so reads both forms alike.
    wxString out;
    for (const char* name : kNames)
        out << name << "\n";
    return out;
}
