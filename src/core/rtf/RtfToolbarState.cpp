/*
 * Turns a selection's format into toolbar text and button states, and parses what is typed into
 * the size and font boxes. An empty optional stands for a mixed selection: face and size then get
 * a hint instead of text, and neither size step is enabled. No state is kept between calls.
 */
#include "core/rtf/RtfToolbarState.h"

#include <wx/intl.h>

#include <charconv>
#include <cmath>

namespace rtf {

namespace {

EffectTool EffectFor(const std::optional<bool>& value)
{
    return EffectTool{value.value_or(false), !value.has_value()};
}

} // namespace

wxString FormatPoints(double points)
{
    char buf[64];
    // to_chars writes no terminating null, so the length comes from the returned pointer.
    const auto res = std::to_chars(buf, buf + sizeof buf, points);
    return wxString::FromAscii(buf, size_t(res.ptr - buf));
}

std::optional<double> GrownSize(const std::optional<double>& points)
{
    // 99 still grows to 100, but 99.5 is refused.
    if (!points || *points > 99)
        return std::nullopt;
    return *points + 1;
}

std::optional<double> ShrunkSize(const std::optional<double>& points)
{
    // 6 shrinks to 5, which is kMinPoints; 5.5 would fall below it and is refused.
    if (!points || *points < 6)
        return std::nullopt;
    return *points - 1;
}

ToolbarView ToolbarViewFor(const SelectionFormat& f)
{
    ToolbarView v;
    if (f.face)
        v.faceText = *f.face;
    else
        v.faceHint = _("Mixed");
    if (f.points)
        v.sizeText = FormatPoints(*f.points);
    else
        v.sizeHint = wxString(wxUniChar(0x2014));
    v.growEnabled = GrownSize(f.points).has_value();
    v.shrinkEnabled = ShrunkSize(f.points).has_value();
    v.bold = EffectFor(f.bold);
    v.italic = EffectFor(f.italic);
    v.underline = EffectFor(f.underline);
    v.pressedAlign = f.align;
    return v;
}

std::optional<double> ParseSizeBox(const wxString& text)
{
    double value = 0;
    const wxString t = text.Strip(wxString::both);
    if (t.empty() || !(t.ToCDouble(&value) || t.ToDouble(&value)) || !std::isfinite(value))
        return std::nullopt;
    if (value < kMinPoints || value > kMaxPoints)
        return std::nullopt;
    return value;
}

std::optional<wxString> ParseFontBox(const wxString& text)
{
    if (text.empty())
        return std::nullopt;
    return text.Left(31);
}

} // namespace rtf
