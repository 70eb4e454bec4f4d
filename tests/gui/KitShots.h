/*
 * Lets a parameterised test show a frame in a chosen theme and scale, copy pixels off the screen
 * and count colours among them. A test calls MakeFrame, adds its controls, then ShowFrame; a
 * capture comes after that, since it reads the screen and not the window. Pixel queries take
 * screen coordinates, so a rectangle from ScreenRectOf serves both Capture and the counts. SetUp
 * applies theme and scale before the test makes its frame.
 */
#pragma once

// Shared pieces of the kit's control tests: the theme and interface scale
// of a run, a themed frame in front, screen pixels and screenshots.

#include "core/theme/UiTheme.h"
#include "kit/UiThemeSetup.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kittest {

struct Shot
{
    platform::ScreenRect rect;
    std::vector<std::uint8_t> rgb;
    bool Ok() const { return !rgb.empty(); }
    ThemeColour At(int screenX, int screenY) const
    {
        // Rows are packed from the top left of rect, three bytes a pixel: with rect at (60, 60)
        // and 100 wide, the point (62, 61) gives (1 * 100 + 2) * 3 = 306. The point must lie
        // inside rect and Ok() must hold, or the index leaves the buffer.
        const size_t i = (size_t(screenY - rect.y) * rect.width + size_t(screenX - rect.x)) * 3;
        return ThemeColour(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    // Pixels in a screen rectangle that differ from `c`.
    int CountOther(const platform::ScreenRect& r, const ThemeColour& c) const
    {
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                n += At(x, y) == c ? 0 : 1;
        return n;
    }
    int Count(const platform::ScreenRect& r, const ThemeColour& c) const
    {
        return r.width * r.height - CountOther(r, c);
    }
    void Save(const wxString& name) const
    {
        EXPECT_TRUE(testsupport::SaveScreenshot(name, rgb, rect.width, rect.height));
    }
};

inline Shot Capture(const platform::ScreenRect& r) { return Shot{r, platform::CaptureScreen(r)}; }

inline platform::ScreenRect ScreenRectOf(const wxWindow* w, int grow = 0)
{
    const wxPoint p = w->GetScreenPosition();
    const wxSize s = w->GetSize();
    // The margin is added on both sides: a 100 by 30 control with grow 2 gives 104 by 34.
    return {p.x - grow, p.y - grow, s.x + 2 * grow, s.y + 2 * grow};
}

inline ThemeColour C(const wxColour& c) { return FromWx(c); }

// Runs with the dark or light built-in theme and an interface scale.
struct ThemeScale
{
    bool dark;
    double scale;
};

inline std::string ShotName(const char* control, const ThemeScale& p)
{
    // Scales on the same side of 1.0 share a suffix; "button" at 1.5 in dark gives
    // "button-150-dark".
    std::string s = std::string(control) + (p.scale == 1.0 ? "" : p.scale < 1.0 ? "-075" : "-150") +
                    (p.dark ? "-dark" : "-light");
    return s;
}

inline std::string ParamName(const ::testing::TestParamInfo<ThemeScale>& info)
{
    return std::string(info.param.dark ? "Dark" : "Light") +
           (info.param.scale == 1.0 ? "100" : info.param.scale < 1.0 ? "075" : "150");
}

class KitTest : public ::testing::TestWithParam<ThemeScale>
{
protected:
    void SetUp() override
    {
        SetCurrentUiTheme(UiTheme(GetParam().dark));
        SetInterfaceFontScale(GetParam().scale);
    }
    void TearDown() override
    {
        // The frame goes before the theme and scale change under it.
        testsupport::DestroyAndWait(frame);
        frame = nullptr;
        SetInterfaceFontScale(0);
        SetCurrentUiTheme(UiTheme(false));
    }
    // A themed frame on the screen, in front and painted.
    wxFrame* MakeFrame(const wxSize& size, const wxString& title = "Kit")
    {
        frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(60, 60), size);
        frame->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        frame->SetFont(GetInterfaceFont());
        return frame;
    }
    void ShowFrame()
    {
        frame->Show();
        frame->Raise();
        // Read anew at each poll, as the window id may still be 0 at first.
        const auto own = [&] { return platform::WindowIdOfNativeHandle(frame->GetHandle()); };
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            return frame->IsShownOnScreen() && own() != 0 &&
                   platform::TopLevelWindow(platform::ForegroundWindow()) == platform::TopLevelWindow(own());
        })) << "the test frame never came to the front";
    }
    // Holds the last frame made, the one TearDown destroys.
    wxFrame* frame = nullptr;
};

} // namespace kittest
