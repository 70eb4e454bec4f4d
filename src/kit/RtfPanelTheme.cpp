#include "kit/RtfPanelTheme.h"

#include <wx/artprov.h>
#include <wx/ffile.h>
#include <wx/regex.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <cmath>

namespace rtfpanel {

wxFont InterfaceFont()
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

wxColour ControlBackground()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
}

wxColour SurfaceBackground()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
}

wxColour Text()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
}

wxColour DisabledText()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
}

wxColour WindowText()
{
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
}

namespace {

const char* IconName(Icon icon)
{
    switch (icon) {
    case Icon::Grow: return "go-up-symbolic";
    case Icon::Shrink: return "go-down-symbolic";
    case Icon::Bold: return "format-text-bold-symbolic";
    case Icon::Italic: return "format-text-italic-symbolic";
    case Icon::Underline: return "format-text-underline-symbolic";
    case Icon::TextColour: return "color-select-symbolic";
    case Icon::Highlight: return "document-edit-symbolic";
    case Icon::AlignLeft: return "format-justify-left-symbolic";
    case Icon::Center: return "format-justify-center-symbolic";
    case Icon::AlignRight: return "format-justify-right-symbolic";
    case Icon::Justify: return "format-justify-fill-symbolic";
    }
    return "image-missing";
}

} // namespace

wxBitmapBundle GetIcon(Icon icon, const wxColour& colour, int size)
{
    // The symbolic icons are single-colour SVGs: recolour them for the theme.
    const wxString path = wxString("/usr/share/icons/Adwaita/scalable/actions/") + IconName(icon) + ".svg";
    wxFFile file(path, "rb");
    wxString svg;
    if (file.IsOpened() && file.ReadAll(&svg, wxConvUTF8)) {
        wxRegEx fill("#[0-9a-fA-F]{6}");
        fill.ReplaceAll(&svg, colour.GetAsString(wxC2S_HTML_SYNTAX));
        wxBitmapBundle b = wxBitmapBundle::FromSVG(svg.utf8_str(), wxSize(size, size));
        if (b.IsOk())
            return b;
    }
    return wxArtProvider::GetBitmapBundle(IconName(icon), wxART_TOOLBAR, wxSize(size, size));
}

void SetToolTip(wxWindow* window, const wxString& text)
{
    window->SetToolTip(text);
}

namespace {

double Channel(unsigned char c)
{
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(const wxColour& c)
{
    return 0.2126 * Channel(c.Red()) + 0.7152 * Channel(c.Green()) + 0.0722 * Channel(c.Blue());
}

} // namespace

double ContrastRatio(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace rtfpanel
