/*
 * Wraps a toggle's label, measures the control, and places and colours its track and knob.
 * ToggleWrappedHeight relies on WrapWords for the line count, so the label has to be drawn with
 * the same wrapping and font to fit the height.
 */
#include "core/kit/ToggleLayout.h"

#include <algorithm>

std::vector<wxString> WrapWords(const wxString& text, int width, const TextWidthFn& measure)
{
    std::vector<wxString> lines;
    wxString line;
    // True once the current line holds a word; it decides whether a blank goes before the next
    // one.
    bool any = false;
    const auto flush = [&] {
        lines.push_back(line);
        line.clear();
        any = false;
    };
    wxString word;
    const auto addWord = [&] {
        if (word.empty())
            return;
        const wxString candidate = any ? line + ' ' + word : word;
        // The first word of a line is accepted whatever its width, so an overlong word stands
        // unbroken on its own line.
        if (any && measure(candidate) > width) {
            flush();
            line = word;
        } else {
            line = candidate;
        }
        any = true;
        word.clear();
    };
    for (wxUniChar c : text) {
        if (c == '\n') {
            addWord();
            flush();
        } else if (c == ' ') {
            addWord();
        } else {
            word += c;
        }
    }
    addWord();
    // An empty text still gives one empty line, while a trailing line feed adds no further line.
    if (any || lines.empty())
        lines.push_back(line);
    return lines;
}

int ToggleWrappedHeight(const wxString& label, int controlWidth, int lineHeight, const TextWidthFn& measure,
                        const DipFn& s)
{
    // Slightly narrower than the label area in LayoutToggle: at scale 1 and a width of 300 the
    // text wraps at 228, and the label gets 235.
    const int textWidth = std::max(controlWidth - s(72), s(80));
    const int textHeight = int(WrapWords(label, textWidth, measure).size()) * lineHeight;
    return std::max(s(20) + textHeight, s(48));
}

int ToggleBestWidth(int labelWidth, const DipFn& s) { return s(72) + std::min(labelWidth, s(360)); }

ToggleParts LayoutToggle(int w, int h, bool checked, bool pressed, const DipFn& s)
{
    const int W = s(44), H = s(24), i = s(3), g = s(4);
    ToggleParts p;
    p.track = {w - W - g - 1, (h - H) / 2, W, H};
    const int d = H - 2 * i;
    // At scale 1 the knob is 18 wide and sits 3 from the track's left end, or 23 when checked,
    // which leaves 3 at the right.
    p.knob = {checked ? p.track.x + W - i - d : p.track.x + i, p.track.y + i, d, d};
    if (pressed)
        p.knob = p.knob.Deflated(s(1), s(1));
    p.label = {0, 0, p.track.x - s(16), h};
    // A negative inset grows the rectangle, so the focus ring runs outside the track.
    p.focus = p.track.Deflated(-s(3), -s(3));
    return p;
}

ToggleColours ToggleColoursFor(const UiTheme& theme, bool enabled, bool checked, bool pressed, bool hovered)
{
    ToggleColours c;
    if (!enabled) {
        // The colours are the same checked or not here; the knob's position still shows the value.
        c.track = {theme.Border, 100};
        c.knob = theme.SecondaryText;
        return c;
    }
    c.track.colour = checked ? theme.Accent : theme.ToggleOff;
    // Pressed takes precedence over hovered, and only the hover value depends on the checked
    // state.
    c.track.lightness = pressed ? 85 : hovered ? (checked ? 110 : 115) : 100;
    c.knob = checked ? theme.TextOnAccent() : theme.ToggleKnob;
    return c;
}
