#pragma once
// What the rich-text editor's formatting toolbar shows for a selection, and
// how it reads the font and size boxes. Decided here, without a window.

#include "core/rtf/RtfModel.h"

#include <optional>

namespace rtf {

// The selection's character and paragraph format; nullopt where the
// selection mixes values.
struct SelectionFormat
{
    std::optional<wxString> face;
    std::optional<double> points;
    std::optional<bool> bold, italic, underline;
    std::optional<Align> align;
};

struct EffectTool
{
    bool pressed = false;
    bool mixed = false;
};

struct ToolbarView
{
    wxString faceText, faceHint;
    wxString sizeText, sizeHint;
    bool growEnabled = false;
    bool shrinkEnabled = false;
    EffectTool bold, italic, underline;
    std::optional<Align> pressedAlign;
};

ToolbarView ToolbarViewFor(const SelectionFormat& format);

// Shortest decimal form of a point size: "11", "10.5".
wxString FormatPoints(double points);

// The size box's text as a point size, or nullopt when it is no number or
// outside the sizes the editor can draw.
inline constexpr double kMinPoints = 5;
inline constexpr double kMaxPoints = 1638; // \fs3276, the largest RTF size writers produce
std::optional<double> ParseSizeBox(const wxString& text);

// The font box's text as a face name: nullopt when empty, else cut to 31
// characters (the longest face name RTF readers keep).
std::optional<wxString> ParseFontBox(const wxString& text);

// Grow and shrink: the next size, or nullopt when the step is not allowed.
std::optional<double> GrownSize(const std::optional<double>& points);
std::optional<double> ShrunkSize(const std::optional<double>& points);

} // namespace rtf
