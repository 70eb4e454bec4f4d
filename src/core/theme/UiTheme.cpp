/*
 * Keeps the one current theme, builds the light and dark sets, and moves user themes and the font
 * scale between memory and the configuration. A stored theme starts as a built-in set and has its
 * stored colours laid over it, so an absent colour falls back to the preset. The role table links
 * each configuration key to a UiTheme member, and loading and saving both walk it. Readers call
 * wxConfigBase::Get(false) and return defaults when there is no configuration object. The current
 * theme and the font scale override are the only state that changes here; user themes are read
 * again for each lookup.
 */
#include "core/theme/UiTheme.h"

#include "core/util/AsciiCase.h"

#include <wx/config.h>
#include <wx/intl.h>

#include <charconv>
#include <cmath>

namespace {

using C = ThemeColour;

// The static is built on the first call, so code that runs before any theme is set still gets the
// light set.
UiTheme& CurrentTheme()
{
    static UiTheme theme(false);
    return theme;
}

// 0.0 means "no override"; it lies outside the range ScaleInRange accepts, so it cannot be
// mistaken for a real scale.
double g_scaleOverride = 0.0;

// A NaN fails both comparisons and so counts as out of range.
bool ScaleInRange(double v) { return v >= 0.75 && v <= 1.5; }

// Undoes the sRGB transfer curve, giving linear light from 0 to 1. Dark channels use the straight
// segment: 10 is 0.039 and is divided by 12.92, while 11 is 0.043 and takes the power branch.
double Linear(std::uint8_t channel)
{
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

// Both branches assign all 23 roles. A role added to the struct needs a line in each of them, and
// a row in GetUiThemeRoles to be loaded and saved.
UiTheme::UiTheme(bool darkSet) : dark(darkSet)
{
    if (darkSet) {
        WindowBackground = C::Grey(32);
        SurfaceBackground = C::Grey(39);
        SecondarySurfaceBackground = C::Grey(44);
        ControlBackground = C::Grey(31);
        Border = C::Grey(58);
        ControlUnderline = C::Grey(96);
        Text = C::Grey(255);
        SecondaryText = C::Grey(200);
        Accent = C(96, 205, 255);
        Selection = C::Grey(58);
        Hover = C::Grey(49);
        Pressed = C::Grey(58);
        DisabledText = C::Grey(119);
        ClipFolder = C(242, 207, 126);
        ClipImage = C(227, 178, 240);
        ClipRichText = C(201, 184, 255);
        ClipStar = C(255, 209, 102);
        NavigationSelection = C(0x30, 0x4F, 0x6E);
        NavigationSelectionText = C::Grey(255);
        ToggleOff = C(0x59, 0x59, 0x59);
        ToggleKnob = C::Grey(255);
        CheckerLight = C::Grey(72);
        CheckerDark = C::Grey(60);
    } else {
        WindowBackground = C::Grey(243);
        SurfaceBackground = C::Grey(251);
        SecondarySurfaceBackground = C::Grey(243);
        ControlBackground = C::Grey(255);
        Border = C::Grey(224);
        ControlUnderline = C::Grey(176);
        Text = C::Grey(27);
        SecondaryText = C::Grey(90);
        Accent = C(0, 95, 184);
        Selection = C::Grey(230);
        Hover = C::Grey(239);
        Pressed = C::Grey(229);
        DisabledText = C::Grey(160);
        ClipFolder = C(122, 75, 0);
        ClipImage = C(106, 31, 138);
        ClipRichText = C(74, 47, 154);
        ClipStar = C(168, 100, 0);
        NavigationSelection = C(0xDC, 0xEB, 0xFA);
        // Copies the value assigned above, so Text must be set first; a later change of Text does
        // not carry over.
        NavigationSelectionText = Text;
        ToggleOff = C(0x85, 0x85, 0x85);
        ToggleKnob = C::Grey(255);
        CheckerLight = C::Grey(245);
        CheckerDark = C::Grey(225);
    }
}

// For the light set's accent (0, 95, 184) the contrast is about 3.3 with black and 6.3 with white,
// so the text becomes white.
ThemeColour UiTheme::TextOnAccent() const
{
    const C black(0, 0, 0), white(255, 255, 255);
    return ContrastRatio(black, Accent) >= ContrastRatio(white, Accent) ? black : white;
}

ThemeColour UiTheme::StateColour(const ThemeColour& base, bool pressed) const
{
    // The field background uses the theme's own Hover and Pressed; for other bases the shade is
    // computed below.
    if (base == ControlBackground)
        return pressed ? Pressed : Hover;
    // Weighted brightness from 0 to 1: a base under one half is lightened, the others are
    // darkened.
    const bool darkBase = (0.299 * base.r + 0.587 * base.g + 0.114 * base.b) / 255.0 < 0.5;
    // Percentages in integer arithmetic: hover keeps 92 % of the channel, pressed 86 %. On a dark
    // base the missing 8 or 14 % is filled with white (8 x 255 = 2040, 14 x 255 = 3570), so 255
    // stays 255 and the byte cannot overflow. Grey 32 hovered gives (2944 + 2040) / 100 = 49; grey
    // 243 hovered gives 223.
    const int keep = pressed ? 86 : 92;
    const int add = darkBase ? (pressed ? 3570 : 2040) : 0;
    auto shade = [&](std::uint8_t c) { return std::uint8_t((c * keep + add) / 100); };
    return C(shade(base.r), shade(base.g), shade(base.b), 255);
}

const std::vector<UiThemeRole>& GetUiThemeRoles()
{
    // The lambda runs once. wxTRANSLATE only marks the strings for the message catalogue, so
    // whoever shows a label or group has to translate it then. The keys are also the stored names:
    // after renaming one, colours saved under the old key are no longer found.
    static const std::vector<UiThemeRole> roles = [] {
        const char *backgrounds = wxTRANSLATE("Backgrounds"), *text = wxTRANSLATE("Text"),
                       *states = wxTRANSLATE("Selection and states"), *controls = wxTRANSLATE("Controls"),
                       *clipIcons = wxTRANSLATE("Clip icons");
        return std::vector<UiThemeRole>{
            {"WindowBackground", wxTRANSLATE("Window background"), backgrounds, &UiTheme::WindowBackground},
            {"SurfaceBackground", wxTRANSLATE("Panel background"), backgrounds, &UiTheme::SurfaceBackground},
            {"SecondarySurfaceBackground", wxTRANSLATE("Secondary panel background"), backgrounds,
             &UiTheme::SecondarySurfaceBackground},
            {"ControlBackground", wxTRANSLATE("Field and list background"), backgrounds, &UiTheme::ControlBackground},
            {"Text", wxTRANSLATE("Text"), text, &UiTheme::Text},
            {"SecondaryText", wxTRANSLATE("Secondary text and icons"), text, &UiTheme::SecondaryText},
            {"DisabledText", wxTRANSLATE("Disabled text and icons"), text, &UiTheme::DisabledText},
            {"Accent", wxTRANSLATE("Accent"), states, &UiTheme::Accent},
            {"Selection", wxTRANSLATE("Selected item background"), states, &UiTheme::Selection},
            {"Hover", wxTRANSLATE("Mouse hover"), states, &UiTheme::Hover},
            {"Pressed", wxTRANSLATE("Pressed control"), states, &UiTheme::Pressed},
            {"NavigationSelection", wxTRANSLATE("Selected settings page"), states, &UiTheme::NavigationSelection},
            {"NavigationSelectionText", wxTRANSLATE("Selected settings page text"), states,
             &UiTheme::NavigationSelectionText},
            {"Border", wxTRANSLATE("Borders"), controls, &UiTheme::Border},
            {"ControlUnderline", wxTRANSLATE("Field underline"), controls, &UiTheme::ControlUnderline},
            {"ToggleOff", wxTRANSLATE("Switch background when off"), controls, &UiTheme::ToggleOff},
            {"ToggleKnob", wxTRANSLATE("Switch knob when off"), controls, &UiTheme::ToggleKnob},
            {"CheckerLight", wxTRANSLATE("Image transparency: light square"), controls, &UiTheme::CheckerLight},
            {"CheckerDark", wxTRANSLATE("Image transparency: dark square"), controls, &UiTheme::CheckerDark},
            {"ClipFolder", wxTRANSLATE("Folder icon"), clipIcons, &UiTheme::ClipFolder},
            {"ClipImage", wxTRANSLATE("Image icon"), clipIcons, &UiTheme::ClipImage},
            {"ClipRichText", wxTRANSLATE("Formatted text icon"), clipIcons, &UiTheme::ClipRichText},
            {"ClipStar", wxTRANSLATE("Star icon"), clipIcons, &UiTheme::ClipStar},
        };
    }();
    return roles;
}

// The weights add up to 1, so black gives 0 and white gives 1.
double RelativeLuminance(const ThemeColour& c)
{
    return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

double ContrastRatio(const ThemeColour& a, const ThemeColour& b)
{
    // Putting the lighter colour on top makes the argument order irrelevant. The result runs from
    // 1 for equal luminance to 1.05 / 0.05 = 21 for black and white.
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

bool AccentHasContrast(const UiTheme& theme, const ThemeColour& c)
{
    for (const ThemeColour* bg : {&theme.WindowBackground, &theme.SurfaceBackground,
                                  &theme.ControlBackground, &theme.Selection})
        if (ContrastRatio(c, *bg) < 4.5)
            return false;
    return true;
}

ThemeColour FitAccentColour(const UiTheme& theme, const std::vector<ThemeColour>& candidates)
{
    for (const ThemeColour& c : candidates) {
        // The contrast test ignores alpha, so the candidate is made opaque before it is tested and
        // returned.
        const ThemeColour opaque(c.r, c.g, c.b, 255);
        if (AccentHasContrast(theme, opaque))
            return opaque;
    }
    if (!candidates.empty()) {
        const ThemeColour last = candidates.back();
        const int t = theme.dark ? 255 : 0;
        // Moves toward white or black in steps of one percent and stops at the first blend that
        // passes, which keeps as much of the hue as possible. Step 0 would be the candidate
        // already rejected; step 100 is pure white or black. At step 10 toward white a channel of
        // 100 becomes (2550 + 9000) / 100 = 115.
        for (int i = 1; i <= 100; ++i) {
            auto mix = [&](std::uint8_t c) { return std::uint8_t((t * i + c * (100 - i)) / 100); };
            const ThemeColour blend(mix(last.r), mix(last.g), mix(last.b), 255);
            if (AccentHasContrast(theme, blend))
                return blend;
        }
    }
    // Reached with no candidates, or when even pure white or black fails on one of the
    // backgrounds. This accent is returned without a contrast test.
    return theme.Accent;
}

const UiTheme& GetUiTheme() { return CurrentTheme(); }

// Assigns into the existing object, so references obtained earlier from GetUiTheme stay valid and
// show the new colours.
void SetCurrentUiTheme(const UiTheme& theme) { CurrentTheme() = theme; }

wxString GetCustomThemeId()
{
    wxConfigBase* cfg = wxConfigBase::Get(false);
    return cfg ? cfg->Read("/Options/CustomTheme", wxString()) : wxString();
}

namespace {

// The result points into `themes`, so the caller must keep that vector alive and unchanged while
// using it; null when no id matches.
const UserUiTheme* FindTheme(const std::vector<UserUiTheme>& themes, const wxString& id)
{
    for (const UserUiTheme& t : themes)
        if (SameIgnoringAsciiCase(t.id, id)) // as the configuration's groups
            return &t;
    return nullptr;
}

} // namespace

int GetConfiguredAppearance()
{
    wxConfigBase* cfg = wxConfigBase::Get(false);
    if (!cfg)
        return 0;
    const wxString custom = GetCustomThemeId();
    if (!custom.empty()) {
        const auto themes = LoadUserThemes();
        const UserUiTheme* t = FindTheme(themes, custom);
        // A chosen id without a stored theme yields 0 here; "/Options/Theme" is not consulted in
        // that case.
        return t ? (t->colours.dark ? 2 : 1) : 0;
    }
    const long v = cfg->ReadLong("/Options/Theme", 0);
    return v == 1 || v == 2 ? int(v) : 0;
}

UiTheme SelectStartupTheme(bool dark, const ThemeColour& accent)
{
    UiTheme theme(dark);
    theme.Accent = accent;
    const wxString custom = GetCustomThemeId();
    if (!custom.empty()) {
        const auto themes = LoadUserThemes();
        // Replaces the whole theme, so `dark` and `accent` no longer have any effect. If the id is
        // not found, the built-in set with the given accent remains.
        if (const UserUiTheme* t = FindTheme(themes, custom))
            theme = t->colours;
    }
    return theme;
}

namespace {

// Restores the configuration's current path when it goes out of scope.
class PathKeeper
{
public:
    // `cfg` must not be null and has to outlive this object, as the destructor uses it again.
    explicit PathKeeper(wxConfigBase* cfg) : m_cfg(cfg), m_path(cfg->GetPath()) {}
    ~PathKeeper() { m_cfg->SetPath(m_path); }

private:
    wxConfigBase* m_cfg;
    wxString m_path;
};

// Overwrites only the roles that have a usable stored colour, so `theme` must already hold the set
// to fall back on. `prefix` has to end in a slash because the key is appended directly.
void ReadRoles(wxConfigBase* cfg, const wxString& prefix, UiTheme& theme)
{
    for (const UiThemeRole& role : GetUiThemeRoles()) {
        const wxString text = cfg->Read(prefix + role.key, wxString());
        // No colour text is longer; a longer value is not copied further.
        constexpr size_t kMaxColourText = 64;
        if (text.length() > kMaxColourText)
            continue;
        if (auto c = ParseColour(text.utf8_string()))
            theme.*role.member = *c;
    }
}

} // namespace

std::vector<UserUiTheme> LoadUserThemes()
{
    std::vector<UserUiTheme> out;
    wxConfigBase* cfg = wxConfigBase::Get(false);
    if (!cfg || !cfg->HasGroup("/UserThemes"))
        return out;
    PathKeeper keep(cfg);
    // Group enumeration works on the current path, so it is moved here first. The ids are gathered
    // before any theme is read, and the reads below use absolute paths.
    cfg->SetPath("/UserThemes");
    std::vector<wxString> ids;
    wxString group;
    long cookie = 0;
    for (bool more = cfg->GetFirstGroup(group, cookie); more; more = cfg->GetNextGroup(group, cookie))
        ids.push_back(group);
    for (const wxString& id : ids) {
        const wxString base = "/UserThemes/" + id + "/";
        UserUiTheme t;
        t.id = id;
        t.name = cfg->Read(base + "Name", wxString());
        const bool dark = cfg->ReadBool(base + "Dark", false);
        t.colours = UiTheme(dark);
        // Without its own flag the original takes the dark flag of the edited colours, so both
        // start from the same built-in set.
        t.original = UiTheme(cfg->ReadBool(base + "OriginalDark", dark));
        ReadRoles(cfg, base + "Colours/", t.colours);
        ReadRoles(cfg, base + "Original/", t.original);
        // A group without a name is left out, and saving the resulting list then removes it from
        // the configuration.
        if (!t.name.empty())
            out.push_back(std::move(t));
    }
    return out;
}

void SaveUserThemes(const std::vector<UserUiTheme>& themes)
{
    // Unlike the readers, this call may create the configuration object; it can still return null.
    wxConfigBase* cfg = wxConfigBase::Get();
    if (!cfg)
        return;
    PathKeeper keep(cfg);
    // Leaves any path inside the group before that group is deleted. Deleting it first is what
    // makes themes missing from `themes` disappear.
    cfg->SetPath("/");
    cfg->DeleteGroup("/UserThemes");
    for (const UserUiTheme& t : themes) {
        const wxString base = "/UserThemes/" + t.id + "/";
        cfg->Write(base + "Name", t.name);
        cfg->Write(base + "Dark", t.colours.dark);
        cfg->Write(base + "OriginalDark", t.original.dark);
        for (const UiThemeRole& role : GetUiThemeRoles()) {
            cfg->Write(base + "Colours/" + role.key, wxString(ToHtml(t.colours.*role.member)));
            cfg->Write(base + "Original/" + role.key, wxString(ToHtml(t.original.*role.member)));
        }
    }
}

double GetInterfaceFontScale()
{
    // The exact comparison works because SetInterfaceFontScale stores either 0.0 or a value within
    // the range.
    if (g_scaleOverride != 0.0)
        return g_scaleOverride;
    wxConfigBase* cfg = wxConfigBase::Get(false);
    if (!cfg)
        return 1.0;
    // Written with a decimal point; a German run before wrote a comma.
    wxString text;
    double v = 1.0;
    if (!cfg->Read("/Options/InterfaceFontScale", &text))
        return 1.0;
    // from_chars knows only the decimal point, whatever the locale, so "1,25" becomes "1.25"
    // first.
    text.Trim(true).Trim(false).Replace(",", ".");
    const std::string digits = text.utf8_string();
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The whole text must be a number: "1.2x" stops at the x and gives 1.0 rather than 1.2.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return 1.0;
    return ScaleInRange(v) ? v : 1.0;
}

void SetInterfaceFontScale(double scale) { g_scaleOverride = ScaleInRange(scale) ? scale : 0.0; }

void WriteInterfaceFontScale(wxConfigBase& config, double scale)
{
    // to_chars writes the shortest text that reads back as the same double, with a point in every
    // locale; 32 characters are enough for that. The range is not checked here but on reading.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, scale).ptr;
    config.Write("/Options/InterfaceFontScale", wxString::FromAscii(text, size_t(end - text)));
}

int ScaleLength(int length, double scale, double dpiFactor)
{
    if (length == -1)
        return -1;
    // Rounding happens twice, so the result can differ from a single rounding: length 3 at scale
    // 1.5 and factor 1.5 gives 4.5, then 5, then 7.5, then 8, whereas 6.75 rounded once would be
    // 7.
    const long scaled = std::lround(length * scale); // lround rounds halves away from zero
    return int(std::lround(scaled * dpiFactor));
}
