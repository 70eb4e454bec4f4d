#pragma once

// The decisions of the option pages that need no window: slider positions,
// the number-of-clips text, the shortcut list, the sound list selection,
// the autostart command and the rounding of the live rescale.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace options {

// Mouse page: 11 positions; position 0 stands for 20 ms, p for p x 200 ms.
int MouseSliderFromDelay(int delayMs);
int MouseDelayFromSlider(int position);

// Paste page: the slider runs 0..1000 ms; a longer delay puts it at the end.
int PasteSliderFromDelay(int64_t delayMs);

// Hotkeys page: a whole decimal number (leading blanks and a sign allowed,
// nothing after the digits) from 0 to 30; anything else is no value.
std::optional<int> ParseMenuCount(const wxString& text);
// Upper case; empty gives the default list.
wxString NormaliseShortcutList(const wxString& text);

// General page: the entry a stored sound name selects (ignoring case), the
// entry "sound1.wav" when the name is empty, else none (-1).
int SoundEntryIndex(const std::vector<wxString>& entries, const wxString& stored);
// Combo box and play button of the sound row.
struct SoundControls
{
    bool comboEnabled;
    bool playEnabled;
};
SoundControls SoundControlState(bool playSound, size_t entries, bool selected);

// The command an autostart entry runs: the program, and --portable in
// portable mode.
std::vector<wxString> AutostartCommand(const wxString& program, bool portable);

// Advanced page: a whole decimal number (leading blanks, optional sign);
// anything else is no value.
std::optional<int64_t> ParseWholeNumber(const wxString& text);

// The web-search address for `selected`: every "{SelectedText}" in the
// template replaced by the text percent-encoded (PercentEncode), so the
// selection cannot change the address.
wxString WebSearchAddress(const wxString& addressTemplate, const wxString& selected);

// Live rescale: n(x), the nearest integer with halves away from zero, of a
// length times r; -1 (no minimum) stays -1.
int ScaleLength(int length, double ratio);

} // namespace options
