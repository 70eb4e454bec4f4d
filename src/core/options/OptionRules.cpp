/*
 * Converts between stored option values and what the option pages show or accept, without touching
 * a window. The functions share no state and do not call each other. Out-of-range delays are
 * clamped, while text that is not an acceptable number comes back as nullopt, so the caller can
 * tell it from a real 0.
 */
#include "core/options/OptionRules.h"

#include "core/options/LiveOptions.h"
#include "core/util/PercentEncoding.h"

#include <cmath>
#include <cstdint>

namespace options {

// Integer division rounds down to a step: 450 ms gives position 2, which reads back as 400 ms.
// From 2000 ms on the slider stays at 10.
int MouseSliderFromDelay(int delayMs)
{
    if (delayMs < 200)
        return 0;
    return std::min(10, delayMs / 200);
}

int MouseDelayFromSlider(int position)
{
    return position <= 0 ? 20 : position * 200;
}

int PasteSliderFromDelay(int64_t delayMs)
{
    if (delayMs < 0)
        return 0;
    // Clamped before the cast, so a large 64-bit delay cannot be cut to a wrong int.
    return delayMs > 1000 ? 1000 : int(delayMs);
}

std::optional<int> ParseMenuCount(const wxString& text)
{
    size_t i = 0;
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.length())
        return std::nullopt;
    long value = 0;
    for (; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stops inside the loop so that a long run of digits cannot overflow; the real limit of 30
        // is checked after the sign is applied, so "-0" gives 0 and "-1" nothing.
        if (value > 1000)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < 0 || value > 30)
        return std::nullopt;
    return int(value);
}

wxString NormaliseShortcutList(const wxString& text)
{
    wxString upper = text.Upper();
    // Only empty text gets the default; blanks alone are kept.
    return upper.empty() ? wxString(kDefaultShortcutList) : upper;
}

int SoundEntryIndex(const std::vector<wxString>& entries, const wxString& stored)
{
    const wxString wanted = stored.empty() ? wxString("sound1.wav") : stored;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].CmpNoCase(wanted) == 0)
            return int(i);
    // Also reached for an empty name when the list has no "sound1.wav".
    return -1;
}

SoundControls SoundControlState(bool playSound, size_t entries, bool selected)
{
    // Play depends on the combo box: with no entries both are off, whatever `selected` says.
    const bool combo = playSound && entries > 0;
    return {combo, combo && selected};
}

std::vector<wxString> AutostartCommand(const wxString& program, bool portable)
{
    // Each argument is its own element, so a program path with spaces needs no quoting here.
    std::vector<wxString> argv{program};
    if (portable)
        argv.push_back("--portable");
    return argv;
}

std::optional<int64_t> ParseWholeNumber(const wxString& text)
{
    size_t i = 0;
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.length())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // Checked before the multiplication, leaving room for any last digit, so neither this step
        // nor the later negation can overflow.
        if (value > (INT64_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

wxString WebSearchAddress(const wxString& addressTemplate, const wxString& selected)
{
    wxString out = addressTemplate;
    out.Replace("{SelectedText}", PercentEncode(selected));
    return out;
}

int ScaleLength(int length, double ratio)
{
    // Tested first because -1 is a marker, not a length: at ratio 1.5 it would otherwise become
    // -2.
    if (length == -1)
        return -1;
    return int(std::lround(double(length) * ratio));
}

} // namespace options
