#include "kit/UiThemeSetup.h"

#include "kit/FitDialogToDisplay.h"
#include "kit/ThemedMenus.h"
#include "platform/GtkTheme.h"

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/window.h>

bool IsHighContrast() { return platform::gtk::ThemeName().rfind("HighContrast", 0) == 0; }

ThemeColour GetSystemAccentColour(const UiTheme& theme)
{
    std::vector<ThemeColour> candidates;
    if (auto c = platform::gtk::ThemeSelectedBackground())
        candidates.emplace_back(c->r, c->g, c->b);
    return FitAccentColour(theme, candidates);
}

UiTheme MakeSystemUiTheme(bool dark)
{
    UiTheme theme(dark);
    theme.Accent = GetSystemAccentColour(theme);
    return theme;
}

bool IsSystemAppearanceDark()
{
    if (platform::gtk::PreferDarkTheme())
        return true;
    wxString name = wxString::FromUTF8(platform::gtk::ThemeName()).Lower();
    if (name.EndsWith("-dark") || name.EndsWith(":dark"))
        return true;
    return wxSystemSettings::GetAppearance().IsDark();
}

void ApplyUiThemeAtStartup()
{
    const int appearance = GetConfiguredAppearance();
    // The accent below is read from the variant the program will show.
    if (appearance != 0)
        platform::gtk::SetProgramThemeVariant(appearance == 2);
    const bool dark = appearance == 2 || (appearance == 0 && IsSystemAppearanceDark());
    UiTheme builtIn(dark);
    SetCurrentUiTheme(SelectStartupTheme(dark, GetSystemAccentColour(builtIn)));
    ApplyThemeToToolkit();
}

wxFont ScaleInterfaceFont(const wxFont& font)
{
    wxFont f = font.IsOk() ? font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    f.SetFractionalPointSize(f.GetFractionalPointSize() * GetInterfaceFontScale());
    return f;
}

wxFont GetInterfaceFont() { return ScaleInterfaceFont(wxFont()); }

namespace {

// GTK draws every control without a font of its own in the window's font;
// wx measures it in the font it holds.
void HandDownFont(wxWindow* window, const wxFont& from, const wxFont& to)
{
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (child->GetFont() == from)
            child->SetFont(to);
        HandDownFont(child, from, to);
    }
}

} // namespace

void ApplyInterfaceFontToNewWindow(wxWindow* window)
{
    if (!window || !window->IsTopLevel() || !wxConfigBase::Get(false))
        return;
    const wxFont font = GetInterfaceFont();
    window->SetFont(font);
    HandDownFont(window, wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT), font);
    // Laid out before: in the default font, or before the font it was given.
    // Grown now, as it is realized for its first showing and before GTK lays
    // it out, so that no layout at the old size squeezes a control below
    // what it needs; and once more on the screen.
    if (auto* dialog = wxDynamicCast(window, wxDialog)) {
        GrowDialogToContents(dialog, false);
        GrowDialogToContentsWhenShown(dialog);
    }
}

int FromDIPScaled(const wxWindow* window, int length)
{
    const int scaled = ScaleLength(length, GetInterfaceFontScale());
    return scaled == -1 ? -1 : wxWindow::FromDIP(scaled, window);
}
