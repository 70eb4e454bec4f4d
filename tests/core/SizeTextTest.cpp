// Every size the program tells the user, in English and German: one family
// of units (1024-based, named KB and MB as the options name their limits),
// one decimal with the language's decimal mark, and the unit kept on the
// number's line.

#include "core/help/VersionInfo.h"
#include "core/history/CleanupFilter.h"
#include "core/history/HistoryTabRules.h"
#include "core/options/DatabasePageRules.h"
#include "support/GermanCatalog.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/translation.h>

#include <clocale>
#include <functional>
#include <string>

namespace {

struct Told
{
    const char* what;
    std::function<wxString()> text;
    const char* en; // a part of the English text
    const char* de; // the same part of the German one
};

const Told kTold[] = {
    {"a picture left out, its size as copied",
     [] { return CopiedFormatName("Picture (image/png)", 3u << 20, false); }, "(3.0\u00a0MB as copied)",
     "(3,0\u00a0MB wie kopiert)"},
    {"a text left out, its size as copied", [] { return CopiedFormatName("Text", 600 * 1024, true); },
     "(600.0\u00a0KB as copied, up to", "(600,0\u00a0KB wie kopiert,"},
    {"the per-format limit", [] { return TooLargeNotice({"Picture"}, true, 40); }, "one format (40.0\u00a0MB).",
     "Format aufnimmt (40,0\u00a0MB)."},
    {"the text limit", [] { return TextTooLargeNotice(100, 0); }, "(100.0\u00a0KB as stored,",
     "(100,0\u00a0KB gespeichert,"},
    {"the size of a text over the text limit", [] { return TextTooLargeNotice(100, 1536); },
     "it is 1.5\u00a0KB as copied", "wie kopiert 1,5\u00a0KB groß"},
    {"the memory the clips kept may take", [] { return LostClipsNotice(2, 0, std::uint64_t(64) << 20); },
     "may take at most 64.0\u00a0MB.", "höchstens 64,0\u00a0MB belegen."},
    {"the clean-up window's database size", [] { return cleanup::ReadableSize(1536); }, "1.5\u00a0KB",
     "1,5\u00a0KB"},
    {"the database page's size", [] { return dbpage::DatabaseSizeText(1258291); }, "1.2\u00a0MB", "1,2\u00a0MB"},
    {"the version text's size", [] { return help::SizeText(512); }, "512\u00a0B", "512\u00a0B"},
};

class ToldSizes : public ::testing::Test
{
protected:
    void TearDown() override
    {
        wxTranslations::Set(nullptr);
        std::setlocale(LC_NUMERIC, "C");
    }
    wxInitializer m_wx;
};

TEST_F(ToldSizes, EverySizeIsToldInOneFamilyOfUnits)
{
    for (const Told& t : kTold) {
        const std::string text = t.text().utf8_string();
        EXPECT_NE(text.find(t.en), std::string::npos) << t.what << ": " << text;
    }
}

TEST_F(ToldSizes, InGermanWithTheGermanDecimalMark)
{
    ASSERT_TRUE(testsupport::UseGermanCatalog());
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no German locale on this machine";
    for (const Told& t : kTold) {
        const std::string text = t.text().utf8_string();
        EXPECT_NE(text.find(t.de), std::string::npos) << t.what << ": " << text;
    }
}

} // namespace
