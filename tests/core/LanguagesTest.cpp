// Which catalogs are installed, which language the user gets, and that a
// catalog built from a .po file changes the program's texts.

#include "core/program/Languages.h"
#include "core/program/ShellHelpers.h"

#include "support/ProgramSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/translation.h>

#include <wx/utils.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct WxBase : ::testing::Environment
{
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new WxBase);

int Lang(const char* name)
{
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(name);
    return info ? info->Language : wxLANGUAGE_UNKNOWN;
}

// A Languages folder with the given sub-folders, and a configuration.
class LanguagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = testsupport::InstallSettings(m_dir.File("k.cfg"));
    }
    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    wxString Folder() const { return m_dir.File("Languages/"); }
    void Install(std::initializer_list<const char*> subs)
    {
        for (const char* s : subs)
            fs::create_directories(m_dir.File(std::string("Languages/") + s));
    }

    testsupport::TempDir m_dir;
    wxConfigBase* m_config = nullptr;
};

TEST_F(LanguagesTest, OnlyRecognisedFoldersAreListed)
{
    wxArrayString names;
    std::vector<int> ids;
    GetAvailableLanguages(Folder(), names, ids); // no folder at all
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(ids.empty());

    Install({"de", "pt_BR", "images", "not_a_language", ".fr"});
    std::ofstream(m_dir.File("Languages/fr")) << "a file, not a folder";
    GetAvailableLanguages(Folder(), names, ids);
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expect = {Lang("de"), Lang("pt_BR")};
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(sorted, expect);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_NE(names.Index("German"), wxNOT_FOUND);
}

TEST(Languages, MatchingAWantedLanguage)
{
    struct
    {
        const char* wanted;
        std::vector<const char*> installed;
        bool tryRegion;
        const char* expect;
    } cases[] = {
        {"de", {"fr", "de"}, false, "de"},
        {"pt_BR", {"pt_PT"}, false, "pt_PT"},
        {"pt_BR", {"pt_PT", "pt_AO"}, false, "en"},
        {"pt_BR", {"pt_PT", "pt"}, false, "pt"},
        {"de_AT", {"de_DE"}, false, "de_DE"},
        {"de", {"de_DE", "de_CH"}, true, "de_DE"},
        {"de", {"de_DE", "de_CH"}, false, "en"},
        {"ja", {"de", "fr"}, false, "en"},
        {"de", {}, false, "en"},
    };
    for (const auto& c : cases) {
        std::vector<int> ids;
        for (const char* i : c.installed)
            ids.push_back(Lang(i));
        EXPECT_EQ(MatchLanguage(Lang(c.wanted), ids, c.tryRegion), Lang(c.expect)) << c.wanted;
    }
    EXPECT_EQ(GetBaseLanguageCode("pt_BR"), "pt");
    EXPECT_EQ(GetBaseLanguageCode("de"), "de");
    EXPECT_EQ(FindLanguageIndex({Lang("de"), Lang("en")}, Lang("fr")), 1);
    EXPECT_EQ(FindLanguageIndex({Lang("de")}, Lang("fr")), -1);
}

// The one list of choices holds English first and once, with or without a
// folder of its own, then the installed languages.
TEST_F(LanguagesTest, ChoicesAlwaysStartWithEnglish)
{
    const struct
    {
        std::vector<const char*> installed;
        std::vector<wxString> expected;
    } cases[] = {
        {{}, {"English"}},
        {{"de"}, {"English", "German"}},
        {{"en", "de"}, {"English", "German"}},
        {{"de", "en"}, {"English", "German"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed.size());
        fs::remove_all(m_dir.File("Languages"));
        for (const char* sub : c.installed)
            Install({sub});
        wxArrayString names;
        std::vector<int> ids;
        GetLanguageChoices(Folder(), names, ids);
        ASSERT_EQ(names.size(), c.expected.size());
        ASSERT_EQ(ids.size(), c.expected.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], c.expected[i]) << i;
        EXPECT_EQ(ids[0], int(wxLANGUAGE_ENGLISH));
    }
}

// The first start asks once, preselecting the desktop language; the answer,
// or English on Cancel or with nothing installed, is stored.
TEST_F(LanguagesTest, FirstStartQuestion)
{
    int asked = 0;
    int answer = -1;
    int preselected = -2;
    wxArrayString shown;
    auto question = [&](const wxArrayString& names, int preselect) {
        ++asked;
        shown = names;
        preselected = preselect;
        return answer;
    };

    // Nothing installed: no question, English stored.
    EXPECT_EQ(ChooseLanguage(true, Folder(), question), wxLANGUAGE_ENGLISH);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(m_config->Read(kLanguageKey), "en");

    m_config->DeleteAll();
    Install({"de", "fr"});
    wxUnsetEnv("LANGUAGE");
    wxSetEnv("LC_ALL", "de_DE.UTF-8");
    answer = -1; // Cancel
    EXPECT_EQ(ChooseLanguage(true, Folder(), question), wxLANGUAGE_ENGLISH);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(shown.size(), 3u) << "English is always offered";
    EXPECT_NE(shown.Index("English"), wxNOT_FOUND);
    EXPECT_EQ(shown[size_t(preselected)], "German") << "the desktop's language, which has a catalog";
    EXPECT_EQ(m_config->Read(kLanguageKey), "en");
    EXPECT_EQ(ChooseLanguage(true, Folder(), question), wxLANGUAGE_ENGLISH);
    EXPECT_EQ(asked, 1) << "asked again after an answer was stored";

    m_config->DeleteAll();
    answer = shown.Index("French");
    EXPECT_EQ(ChooseLanguage(true, Folder(), question), Lang("fr"));
    EXPECT_EQ(m_config->Read(kLanguageKey), "fr");
    wxUnsetEnv("LC_ALL");

    // A desktop language without a catalog preselects English; a German
    // catalog alone is never preselected for an English user.
    for (const char* desktop : {"ja_JP.UTF-8", "en_US.UTF-8", "C"}) {
        SCOPED_TRACE(desktop);
        m_config->DeleteAll();
        Install({"de"});
        wxSetEnv("LC_ALL", desktop);
        int enterPicks = -1;
        const LanguageQuestion enter = [&](const wxArrayString& names, int preselect) {
            shown = names;
            enterPicks = preselect;
            return preselect;
        };
        EXPECT_EQ(ChooseLanguage(true, Folder(), enter), wxLANGUAGE_ENGLISH);
        ASSERT_GE(enterPicks, 0);
        EXPECT_EQ(shown[size_t(enterPicks)], "English");
        EXPECT_EQ(m_config->Read(kLanguageKey), "en");
    }
    wxUnsetEnv("LC_ALL");

    // Without asking nothing is stored; a stored language no longer
    // installed falls back and the stored value stays.
    m_config->DeleteAll();
    EXPECT_EQ(ChooseLanguage(false, Folder(), question), wxLANGUAGE_ENGLISH);
    EXPECT_FALSE(m_config->HasEntry(kLanguageKey));
    m_config->Write(kLanguageKey, "ja");
    EXPECT_EQ(ChooseLanguage(true, Folder(), question), wxLANGUAGE_ENGLISH);
    EXPECT_EQ(m_config->Read(kLanguageKey), "ja");
    EXPECT_EQ(asked, 2);
}

// The fixture catalog, compiled by msgfmt at build time, switches the texts;
// a language without a catalog falls back to the built-in English.
TEST_F(LanguagesTest, CatalogSwitchesTexts)
{
    AddLanguagesLookupFolder(KESTRIVON_TEST_CATALOGS);
    std::unique_ptr<wxLocale> locale;

    ASSERT_TRUE(InstallLanguage(locale, Lang("de")));
    EXPECT_EQ(wxGetTranslation("Fixture text"), wxString::FromUTF8("Prüftext"));
    EXPECT_EQ(TranslateUtf8("yesterday"), "gestern");
    wxDateTime now(10, wxDateTime::Jun, 2026, 9, 0);
    EXPECT_EQ(FormatClipDateTime("2026-06-09 23:01:00", now, "%d.%m.%Y"), "gestern   23:01");
    EXPECT_EQ(wxGetTranslation("Not in the catalog"), "Not in the catalog");

    InstallLanguage(locale, Lang("fr")); // no catalog: English
    EXPECT_EQ(wxGetTranslation("Fixture text"), "Fixture text");
    EXPECT_EQ(TranslateUtf8("yesterday"), "yesterday");
    locale.reset();
}

// The system locale is asked for by name, most wanted first; C is English.
TEST(Languages, SystemLocaleCandidates)
{
    struct Case
    {
        const char* language;
        const char* desktop;
        std::vector<wxString> want;
    };
    const Case cases[] = {
        {"de", "de_AT.UTF-8", {"de_AT.UTF-8", "de_AT", "de_DE.UTF-8", "de_DE"}},
        {"de", "en_US.UTF-8", {"de_DE.UTF-8", "de_DE"}},
        {"pt_BR", "pt_PT.UTF-8", {"pt_BR.UTF-8", "pt_BR", "pt_PT.UTF-8", "pt_PT"}},
        {"en", "en_GB.UTF-8", {"en_GB.UTF-8", "en_GB", "en_US.UTF-8", "en_US"}},
        {"en", "C.UTF-8", {"en_GB.UTF-8", "en_GB", "en_US.UTF-8", "en_US", "C"}},
        {"en", "POSIX", {"en_GB.UTF-8", "en_GB", "en_US.UTF-8", "en_US", "C"}},
        {"fr", "C.UTF-8", {"fr_FR.UTF-8", "fr_FR"}},
        {"de", "LC_CTYPE=de_AT.UTF-8;LC_NUMERIC=C", {"de_DE.UTF-8", "de_DE"}},
        {"en", "LC_CTYPE=C;LC_TIME=C.UTF-8", {"en_GB.UTF-8", "en_GB", "en_US.UTF-8", "en_US"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemLocaleCandidates(Lang(c.language), c.desktop), c.want) << c.language << " on " << c.desktop;
    EXPECT_TRUE(SystemLocaleCandidates(wxLANGUAGE_UNKNOWN, "C").empty());
}

// The C library's locale follows the chosen language when the machine has
// it (de_DE.UTF-8 is made by the test set-up).
TEST_F(LanguagesTest, SystemLocaleFollowsLanguage)
{
    AddLanguagesLookupFolder(KESTRIVON_TEST_CATALOGS);
    {
        std::unique_ptr<wxLocale> locale;
        ASSERT_TRUE(InstallLanguage(locale, Lang("de")));
        EXPECT_EQ(std::string(std::setlocale(LC_TIME, nullptr)).rfind("de_DE", 0), 0u) << std::setlocale(LC_TIME, nullptr);
        EXPECT_EQ(wxGetTranslation("Fixture text"), wxString::FromUTF8("Prüftext"));
    }
}

} // namespace
