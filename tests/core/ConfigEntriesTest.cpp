// Putting a configuration back after a save that could not be written:
// entries added since go, changed and deleted ones come back, in any group.

#include "core/shell/ConfigEntries.h"

#include "support/ProgramSettings.h"

#include <gtest/gtest.h>

TEST(ConfigEntries, RestorePutsEveryGroupBack)
{
    const auto settings = testsupport::SettingsFromText("");
    wxConfigBase& config = *settings;
    config.Write("/Options/Sleep", 200L);
    config.Write("/Options/Localization/LanguageStr", "en");
    config.Write("/Tab/1/type", 1L);
    const ConfigEntries before = ReadConfigEntries(config);
    EXPECT_EQ(before.size(), 3u);
    EXPECT_EQ(before.at("/Options/Localization/LanguageStr"), "en");

    config.Write("/Options/Sleep", 300L);
    config.Write("/Options/Localization/LanguageStr", "de");
    config.Write("/Options/New", "x");
    config.Write("/Tab/2/type", 2L);
    config.DeleteEntry("/Tab/1/type", false);
    config.SetPath("/Options");
    RestoreConfigEntries(config, before);

    EXPECT_EQ(config.GetPath(), "/Options");
    EXPECT_EQ(ReadConfigEntries(config), before);
    EXPECT_FALSE(config.HasGroup("/Tab/2")) << "a group left empty stays";
}
