#include "core/theme/ThemeCss.h"

#include <charconv>
#include <cmath>
#include <cstdio>

int MenuMetric(int n, double scale)
{
    const long v = std::lround(n * scale);
    return v < 1 ? 1 : int(v);
}

namespace {

std::string Css(const ThemeColour& c)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

std::string Px(int n, double scale) { return std::to_string(MenuMetric(n, scale)) + "px"; }

} // namespace

std::string BuildThemeCss(const UiTheme& t, double scale, double fontPoints, bool highContrast)
{
    const auto S = [scale](int n) { return Px(n, scale); };
    std::string css;
    if (fontPoints > 0) {
        // GTK reads a decimal point whatever the interface language.
        char size[64];
        const auto end = std::to_chars(size, size + sizeof size, fontPoints, std::chars_format::fixed, 2).ptr;
        // Tooltips are windows of the toolkit's own, in its default font
        // unless told.
        css += "menubar, menu, tooltip { font-size: " + std::string(size, end) + "pt; }\n";
    }
    // Geometry: items at least 24 high (GTK's own item content already
    // adds the room around the text); popup text inset for check marks and
    // icons, room for the submenu chevron on the right; separators indented
    // like the text.
    css += "menubar > menuitem { min-height: " + S(24) + "; padding: 0 " + S(8) + "; }\n"
           "menu menuitem { min-height: " + S(24) + "; padding: 0 " + S(20) + " 0 " + S(8) + "; }\n"
           "menu separator { min-height: 1px; margin: " + S(4) + " " + S(8) + " " + S(3) + " " + S(28) + "; }\n"
           "menu menuitem arrow { min-width: " + S(16) + "; min-height: " + S(16) + "; }\n"
           // The boxes of check and radio buttons (their marks are drawn
           // to fill them), and the room around a tooltip's text.
           "check, radio { min-width: " + S(14) + "; min-height: " + S(14) + "; }\n"
           "tooltip, tooltip * { padding: " + S(4) + "; }\n";
    if (highContrast)
        return css;

    const std::string surface = Css(t.SurfaceBackground), text = Css(t.Text), hover = Css(t.Hover),
                      border = Css(t.Border), disabled = Css(t.DisabledText), window = Css(t.WindowBackground);
    css += "window.background:not(.popup):not(.tooltip) { background-color: " + window + "; color: " + text + "; }\n"
           "menubar { background-color: " + surface + "; background-image: none; color: " + text +
           "; box-shadow: none; border: none; }\n"
           "menubar > menuitem { color: " + text + "; box-shadow: none; border: none; }\n"
           "menubar > menuitem:hover { background-color: " + hover + "; color: " + text +
           "; box-shadow: none; border: none; }\n"
           "menubar > menuitem:disabled { color: " + disabled + "; }\n"
           "window.popup, window.popup.background { background-color: " + surface + "; }\n"
           "window.popup decoration { border-radius: 0; box-shadow: none; border: none; }\n"
           "menu, .menu, .context-menu { background-color: " + surface + "; background-image: none; color: " + text +
           "; border: 1px solid " + border + "; border-radius: 0; margin: 0; padding: " + S(4) + " 0; }\n"
           "menu menuitem { color: " + text + "; background-color: transparent; background-image: none; "
           "box-shadow: none; text-shadow: none; }\n"
           "menu menuitem:hover { background-color: " + hover + "; color: " + text + "; }\n"
           "menu menuitem label, menu menuitem accelerator, menu menuitem arrow, menu menuitem check, "
           "menu menuitem radio { color: " + text + "; }\n"
           "menu menuitem:disabled, menu menuitem:disabled label, menu menuitem:disabled accelerator, "
           "menu menuitem:disabled arrow { color: " + disabled + "; }\n"
           "menu menuitem check, menu menuitem radio { background-color: transparent; background-image: none; "
           "border-color: " + text + "; box-shadow: none; }\n"
           "menu separator { background-color: " + border + "; }\n"
           "menu > arrow { background-color: " + surface + "; color: " + text + "; border: none; }\n"
           // Toolbars sit on the panel colour; GTK's toolbar node would
           // otherwise paint the desktop theme's window colour over it.
           "toolbar { background-color: " + surface + "; background-image: none; color: " + text + "; }\n";
    // The desktop theme's lines for frames, troughs and a slider's filled
    // part nearly vanish on the program's dark backgrounds: the field
    // underline colour keeps a visible contrast on both sides.
    const std::string line = Css(t.ControlUnderline), accent = Css(t.Accent);
    css += "frame > border { border: 1px solid " + line + "; }\n"
           "progressbar trough { background-color: " + border + "; background-image: none; border: 1px solid " +
           line + "; }\n"
           "progressbar progress { background-color: " + accent + "; background-image: none; border-color: " +
           accent + "; }\n"
           "scale trough { background-color: " + line + "; background-image: none; border-color: " + line + "; }\n"
           "scale highlight { background-color: " + accent + "; background-image: none; border-color: " + accent +
           "; }\n";
    return css;
}

std::string BuildWidgetStateCss(const UiTheme& t, bool highContrast)
{
    if (highContrast)
        return std::string();
    const std::string disabled = Css(t.DisabledText);
    // The mark of a disabled box loses the desktop theme's accent fill, which
    // looks the same enabled or not.
    // Buttons and labels in a disabled row likewise keep the text
    // colour their window handed down.
    return "checkbutton:disabled, checkbutton:disabled label, radiobutton:disabled, "
           "radiobutton:disabled label, button:disabled, "
           "button:disabled label, label:disabled { color: " + disabled + "; }\n"
           "checkbutton:disabled check, radiobutton:disabled radio { background-color: " + Css(t.Hover) +
           "; background-image: none; border-color: " + disabled + "; color: " + disabled +
           "; box-shadow: none; }\n";
}
