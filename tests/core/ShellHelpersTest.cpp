// The shared helpers that need no display: image types, file names, text
// files, numbers, clip times, autostart and the regional link variant.

#include "core/program/ShellHelpers.h"
#include "core/util/Version.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/init.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Runs the helpers through tables of inputs and expected results, with the input printed on a
// mismatch. wxWidgets is set up once for the whole run by a global environment, so the single
// tests need no start-up of their own. Written files go into temporary folders and are read back
// as raw bytes. Two kinds of process state are changed on the way, TZ and XDG_CONFIG_HOME, and
// each must be set before the helper that depends on it is called.
struct WxBase : ::testing::Environment
{
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new WxBase);

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps each CR visible to the caller. A file that cannot be opened gives an empty
    // string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Letter case is ignored, and an unknown or absent extension falls back to PNG, as .webp does. The
// dot in "dir.jpg/file" belongs to the folder, so that path counts as having no extension.
TEST(ShellHelpers, ImageTypeByExtension)
{
    struct
    {
        const char* name;
        wxBitmapType type;
    } cases[] = {
        {"a.jpg", wxBITMAP_TYPE_JPEG}, {"a.JPEG", wxBITMAP_TYPE_JPEG}, {"a.Gif", wxBITMAP_TYPE_GIF},
        {"a.bmp", wxBITMAP_TYPE_BMP},  {"a.png", wxBITMAP_TYPE_PNG},   {"a.pcx", wxBITMAP_TYPE_PCX},
        {"a.tif", wxBITMAP_TYPE_TIFF}, {"a.TIFF", wxBITMAP_TYPE_TIFF}, {"a.xpm", wxBITMAP_TYPE_XPM},
        {"a.webp", wxBITMAP_TYPE_PNG}, {"noext", wxBITMAP_TYPE_PNG},   {"dir.jpg/file", wxBITMAP_TYPE_PNG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveImageByExtension(c.name), c.type) << c.name;
}

// Each forbidden character gets its own replacement, so nine in a row become nine dashes, and an
// empty replacement deletes them. The strip flag removes the whole run of trailing dots; without
// it a final dot stays.
TEST(ShellHelpers, ForbiddenFileNameChars)
{
    struct
    {
        const char* text;
        const char* replacement;
        bool strip;
        const char* expect;
    } cases[] = {
        {"a:b?c.", "_", true, "a_b_c"},
        {"a:b?c.", "_", false, "a_b_c."},
        {"*?\\/:\"<>|", "-", false, "---------"},
        {"end...", "", true, "end"},
        {"ünï cødé ok.txt", "_", true, "ünï cødé ok.txt"},
        {"a/b", "", false, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceForbiddenFileNameChars(wxString::FromUTF8(c.text), c.replacement, c.strip),
                  wxString::FromUTF8(c.expect))
            << c.text;
}

// Each LF is written as CR LF. With removeCr the CRs already in the text go first; without it they
// stay, and "a\r\n" becomes "a\r\r\n".
TEST(ShellHelpers, TextFilesHaveCrLfLineEnds)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("out.txt");
    struct
    {
        const char* text;
        bool removeCr;
        std::string expect;
    } cases[] = {
        {"a\r\nb\r\n", true, "a\r\nb\r\n"},
        {"a\r\nb\r\n", false, "a\r\r\nb\r\r\n"},
        {"a\nb", false, "a\r\nb"},
        {"\xc3\xa4 \xe2\x82\xac", true, "\xc3\xa4 \xe2\x82\xac"}, // UTF-8 as is
        {"", true, ""},
    };
    for (const auto& c : cases) {
        // All rows write to the same path, so every call has to replace the previous content. A
        // failed write stops the test, as the comparison would otherwise read the previous row's
        // file.
        ASSERT_TRUE(WriteTextFile(path, wxString::FromUTF8(c.text), c.removeCr));
        EXPECT_EQ(ReadFile(path), c.expect) << c.text;
    }
    // A missing parent folder is reported as failure and is not created.
    EXPECT_FALSE(WriteTextFile(dir.File("missing/out.txt"), "x", true));
}

// Groups of three are counted from the right, with a separator only between groups, so 999 stays
// bare. The last row is the largest 64-bit unsigned value, which a signed conversion would turn
// into -1.
TEST(ShellHelpers, ThousandsSeparator)
{
    struct
    {
        std::uint64_t value;
        const char* sep;
        const char* expect;
    } cases[] = {
        {0, ",", "0"},           {999, ",", "999"},          {1000, ",", "1,000"},
        {1200000, ",", "1,200,000"}, {123456, " ", "123 456"}, {18446744073709551615ull, ".", "18.446.744.073.709.551.615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatWithThousandsSeparator(c.value, c.sep), c.expect) << c.value;
}

// Clip times against a fixed clock in a zone with daylight saving time: the
// day of the change has 23 hours, so "yesterday" must come from the
// calendar, not from subtracting 24 hours.
TEST(ShellHelpers, ClipTimesAcrossDaylightSavingChange)
{
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // A POSIX rule instead of a zone name, so no time zone database is needed: UTC+1, with summer
    // time from the last Sunday in March to the last Sunday in October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();

    // EXPECT is used because ASSERT needs a function returning void.
    auto at = [](const char* text) {
        wxDateTime t;
        EXPECT_TRUE(t.ParseFormat(text, "%Y-%m-%d %H:%M:%S")) << text;
        return t;
    };
    // Today gives the time alone, the previous calendar day "yesterday", anything else the full
    // date, future dates included. Seconds are dropped. In the fifth row 48 hours and 40 minutes
    // lie between the two times, yet it is still yesterday.
    struct
    {
        const char* now;
        const char* stored;
        const char* expect;
    } cases[] = {
        // 2026-03-29 is 23 hours long; 00:30 on the 30th minus 24 h is still the 28th.
        {"2026-03-30 00:30:00", "2026-03-30 00:25:00", "00:25"},
        {"2026-03-30 00:30:00", "2026-03-29 00:15:00", "yesterday   00:15"},
        {"2026-03-30 00:30:00", "2026-03-28 23:59:00", "28.03.2026   23:59"},
        // 2026-10-25 is 25 hours long.
        {"2026-10-26 00:05:00", "2026-10-25 23:59:00", "yesterday   23:59"},
        {"2026-10-26 23:50:00", "2026-10-25 00:10:00", "yesterday   00:10"},
        {"2026-10-26 00:05:00", "2026-10-24 23:59:00", "24.10.2026   23:59"},
        // Other stored forms, and what is no date at all.
        {"2026-06-10 12:00:00", "2026-06-10T08:07:00", "08:07"},
        {"2026-06-10 12:00:00", "", ""},
        {"2026-06-10 12:00:00", "not a date", "not a date"},
        {"2026-06-10 12:00:00", "2027-01-02 03:04:05", "02.01.2027   03:04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatClipDateTime(c.stored, at(c.now), "%d.%m.%Y"), c.expect)
            << c.stored << " at " << c.now;

    // The old pointer is only tested for null here; the text comes from the copy.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The autostart value is an XDG autostart entry written by the platform
// layer; command lines compare exactly.
TEST(ShellHelpers, AutorunThroughXdgAutostart)
{
    testsupport::TempDir dir;
    // Points the autostart folder into the temporary one, so the user's real entries are neither
    // read nor changed. It must precede the first call.
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    const std::vector<wxString> command = {"/opt/My Apps/kestrivon", "--portable"};

    EXPECT_FALSE(IsAutorunEnabled("Kestrivon", command));
    ASSERT_TRUE(SetAutorun(true, "Kestrivon", command));
    const std::string entry = ReadFile(dir.File("autostart/Kestrivon.desktop"));
    // The path contains a space and is quoted as one argument; the plain switch is not.
    EXPECT_NE(entry.find("Exec=\"/opt/My Apps/kestrivon\" --portable"), std::string::npos) << entry;

    EXPECT_TRUE(IsAutorunEnabled("Kestrivon", command));
    // A different letter case, a missing argument or another entry name each count as not enabled.
    EXPECT_FALSE(IsAutorunEnabled("Kestrivon", {"/opt/my apps/kestrivon", "--portable"}));
    EXPECT_FALSE(IsAutorunEnabled("Kestrivon", {"/opt/My Apps/kestrivon"}));
    EXPECT_FALSE(IsAutorunEnabled("Other", command));

    ASSERT_TRUE(SetAutorun(false, "Kestrivon", command));
    EXPECT_FALSE(IsAutorunEnabled("Kestrivon", command));
    unsetenv("XDG_CONFIG_HOME");
}

// The README tells where "Run at login" puts its entry; that is the file
// the General page's switch writes (the names differ in case only, so a
// user looking for it by the README's name would not find it).
TEST(ShellHelpers, ReadmeNamesTheAutostartEntryTheSwitchWrites)
{
    testsupport::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    ASSERT_TRUE(SetAutorun(true, AppDisplayName(), {"/usr/bin/kestrivon"}));
    unsetenv("XDG_CONFIG_HOME");
    std::vector<std::string> written;
    // The folder is listed rather than probed for an expected name, so the test learns the real
    // spelling, letter case included.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("autostart")))
        written.push_back(entry.path().filename().string());
    ASSERT_EQ(written.size(), 1u);

    const std::string readme = ReadFile(std::string(KESTRIVON_TEST_DATA) + "/../../README.md");
    const std::string folder = "~/.config/autostart/";
    int named = 0;
    // Visits every mention of the folder. The entry name runs from there to the closing backtick
    // and must match the written file exactly.
    for (size_t at = readme.find(folder); at != std::string::npos; at = readme.find(folder, at + 1)) {
        const size_t start = at + folder.size();
        EXPECT_EQ(readme.substr(start, readme.find('`', start) - start), written[0]);
        ++named;
    }
    // Without this count, a README that never mentions the folder would pass, as the loop body
    // would not run.
    EXPECT_GT(named, 0) << "the README no longer says where the entry is";
}

// Either the language or one keyboard layout is enough: "uk" counts with only an English layout,
// and "en" counts once Russian is installed. The script is not what decides, since "Uzbek (Latin)"
// counts and "Serbian (Cyrillic)" does not.
TEST(ShellHelpers, CyrillicRegion)
{
    struct
    {
        const char* language;
        std::vector<std::string> layouts;
        bool expect;
    } cases[] = {
        {"ru_RU", {}, true},
        {"uk", {"English (US)"}, true},
        {"be_BY", {}, true},
        {"uz", {}, true},
        {"de_DE", {"English (US)", "German"}, false},
        {"en", {"English (US)", "Russian"}, true},
        {"en", {"Ukrainian (phonetic)"}, true},
        {"", {"Uzbek (Latin)"}, true},
        {"en_GB", {"Serbian (Cyrillic)"}, false},
        {"", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCyrillicRegion(c.language, c.layouts), c.expect) << c.language;
}

} // namespace
