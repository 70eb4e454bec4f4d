#pragma once

// A test of the program's windows run in a look the user may have: the
// language, the interface scale and the colour theme in a private
// configuration file, and the size of the screen (a 1366 x 768 laptop runs
// on an X server of its own). The light theme and English are put back
// afterwards.

#include "core/program/Languages.h"
#include "core/theme/UiTheme.h"
#include "gui/OwnScreenRun.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/intl.h>

#include <memory>
#include <string>

struct ScreenLook
{
    const char* language;
    double scale;
    bool dark;
    int screenWidth = 0, screenHeight = 0; // 0: the session's screen
};

// "de-150-dark-1366x768", as the pictures are named.
inline std::string ScreenLookName(const ScreenLook& look)
{
    std::string name = std::string(look.language) + "-" + std::to_string(int(look.scale * 100 + 0.5)) +
                       (look.dark ? "-dark" : "-light");
    if (look.screenWidth > 0)
        name += "-" + std::to_string(look.screenWidth) + "x" + std::to_string(look.screenHeight);
    return name;
}

// English at 100 % in both themes, German at 150 % on the laptop screen in both.
inline auto UsersLooks()
{
    return ::testing::Values(ScreenLook{"en", 1.0, false}, ScreenLook{"en", 1.0, true},
                             ScreenLook{"de", 1.5, false, 1366, 768}, ScreenLook{"de", 1.5, true, 1366, 768});
}

inline std::string ScreenLookTestName(const ::testing::TestParamInfo<ScreenLook>& info)
{
    std::string name = ScreenLookName(info.param);
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

class LookedConfigTest : public ::testing::TestWithParam<ScreenLook>
{
protected:
    void SetUp() override
    {
        const ScreenLook& look = GetParam();
        if (testsupport::WantsOwnScreen(look.screenWidth, look.screenHeight)) {
            elsewhere = true;
            return;
        }
        m_cfg.reset(testsupport::InstallSettings(m_dir.File("kestrivon.cfg")));
        m_cfg->Write("/Options/Theme", look.dark ? 2 : 1);
        m_cfg->Write("/Options/InterfaceFontScale", look.scale == 1.0 ? "1" : "1.5");
        m_cfg->Write("/Options/Localization/LanguageStr", look.language);
        if (std::string(look.language) == "de") {
            AddLanguagesLookupFolder(wxFileName(KESTRIVON_BINARY).GetPath() + "/Languages");
            ASSERT_TRUE(InstallLanguage(m_locale, wxLANGUAGE_GERMAN));
        }
        ApplyUiThemeAtStartup();
    }
    void TearDown() override
    {
        if (elsewhere)
            return;
        wxConfigBase::Set(nullptr);
        m_locale.reset();
        SetCurrentUiTheme(UiTheme(false));
        ApplyThemeToToolkit();
    }
    // This test runs on a screen of the look's size, by a program of its own.
    void RunElsewhere() { testsupport::RunThisTestOnOwnScreen(GetParam().screenWidth, GetParam().screenHeight); }
    std::string Look() const { return ScreenLookName(GetParam()); }

    bool elsewhere = false;
    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_cfg;
    std::unique_ptr<wxLocale> m_locale;
};
