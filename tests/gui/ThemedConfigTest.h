#pragma once

// A test run once in the light and once in the dark theme (the parameter is
// "dark"), with a private configuration file that selects it; the light
// theme is put back afterwards.

#include "core/theme/UiTheme.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

class ThemedConfigTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_cfg.reset(testsupport::InstallSettings(m_dir.File("kestrivon.cfg")));
        m_cfg->Write("/Options/Theme", GetParam() ? 2 : 1);
        ApplyUiThemeAtStartup();
    }
    void TearDown() override
    {
        wxConfigBase::Set(nullptr);
        SetCurrentUiTheme(UiTheme(false));
        ApplyThemeToToolkit();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_cfg;
};
