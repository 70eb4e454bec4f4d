// Capture filters, format names and the options they read, without a
// clipboard.

#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "support/ProgramSettings.h"

#include <gtest/gtest.h>

namespace {

// The length is passed along with the pointer, so a NUL inside the text stays part of the data.
MCFormatData Html(const std::string& text)
{
    return MCFormatData(GetFormatIdFromName(kFormatHtml), text.data(), text.size());
}

} // namespace

TEST(FormatNames, TableFirstThenRegistration)
{
    EXPECT_EQ(GetFormatIdFromName("CF_HDROP"), CF_HDROP);
    EXPECT_EQ(GetFormatIdFromName("CF_DSPENHMETAFILE"), CF_DSPENHMETAFILE);
    // Table names match in their exact spelling alone, so this one is registered as a new name,
    // with an id from 0xC000 up. Asking again must give the same id, and the id leads back to the
    // spelling used.
    const uint32_t lower = GetFormatIdFromName("cf_hdrop"); // not the table's spelling
    EXPECT_GE(lower, 0xC000u);
    EXPECT_EQ(GetFormatIdFromName("cf_hdrop"), lower);
    EXPECT_EQ(GetFormatNameFromId(lower), "cf_hdrop");
    // An empty name is not registered; 0 stands for no format.
    EXPECT_EQ(GetFormatIdFromName(""), 0u);

    EXPECT_EQ(GetFormatNameFromId(CF_UNICODETEXT), "CF_UNICODETEXT");
    // 18 comes right after CF_DIBV5 (17), 0xBFFF right below the registered ids, and 0xFFFF is an
    // id in that range which has not been handed out.
    EXPECT_EQ(GetFormatNameFromId(18), "Unknown_Format_Name");
    EXPECT_EQ(GetFormatNameFromId(0xBFFF), "Unknown_Format_Name");
    EXPECT_EQ(GetFormatNameFromId(0xFFFF), "Unknown_Format_Name");

    const uint32_t html = GetFormatIdFromName(kFormatHtml);
    EXPECT_EQ(GetFormatNameFromId(html), "HTML Format");

    const wxArrayString names = GetStandardFormatNames();
    // Asserted, not just expected, since the lines below index into the list. A position is not an
    // id: CF_UNICODETEXT is 13 but stands at index 12.
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names[0], "CF_TEXT");
    EXPECT_EQ(names[12], "CF_UNICODETEXT");
    EXPECT_EQ(names[21], "CF_DSPENHMETAFILE");
}

TEST(ExcludedApps, MatchedByFileNameWithoutRegardToCase)
{
    MyClipboardBaseFormatFilter filter;
    // The list is split at the stars, each entry is cut to its last path part and put in lower
    // case, and the rest is joined again with a star on both sides. The empty entry between two
    // stars drops out.
    filter.Configure("/opt/Tools/KeePassXC.EXE*gimp**/usr/bin/*/opt/tools/.EXE*.hidden", "");
    // The folder and the extension-only entries name no program.
    EXPECT_EQ(filter.GetExcludedApps(), "*keepassxc.exe*gimp*");
    struct Case
    {
        const char* app;
        bool excluded;
    };
    // An entry has to match as a whole: a longer name, a shorter one or one without the extension
    // is not excluded. The entries dropped above, such as ".exe", match nothing either.
    const Case cases[] = {
        {"keepassxc.exe", true}, {"KeePassXC.EXE", true}, {"gimp", true}, {"GIMP", true},
        {"gimp-2.10", false}, {"keepassxc", false}, {"keepass", false}, {".exe", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter.IsApplicationExcluded(c.app), c.excluded) << c.app;
        EXPECT_EQ(filter.AcceptApplication(c.app), !c.excluded) << c.app;
    }

    filter.Configure("", "");
    // With no entries the stored list is a single star, which an empty application name must not
    // match.
    EXPECT_EQ(filter.GetExcludedApps(), "*");
    EXPECT_FALSE(filter.IsApplicationExcluded(""));
}

// An excluded program is matched by the name the capture reports for it.
TEST(ApplicationRules, AnExcludedProgramMatchesTheNameCapturesReport)
{
    // Names with several dots, a version number, capitals and non-ASCII letters, where cutting off
    // an extension or changing case on one side alone would break the match.
    const char* const programs[] = {
        "/usr/lib/libreoffice/program/soffice.bin", "/usr/bin/python3.11", "/opt/Tools/KeePassXC.EXE",
        "/usr/bin/gimp", "/opt/app/run.x86_64", "/usr/bin/t\xc3\xa9l\xc3\xa9",
    };
    for (const char* path : programs) {
        SCOPED_TRACE(path);
        const wxString program = wxString::FromUTF8(path);
        MyClipboardBaseFormatFilter filter;
        filter.Configure("/usr/bin/other*" + program, "");
        // The filter shortens the path by itself, while a capture reports the result of
        // ApplicationNameFromPath. The two must lead to the same name, or an excluded program
        // would still be captured.
        EXPECT_TRUE(filter.IsApplicationExcluded(ApplicationNameFromPath(program)));
        // Shows that the match above does not come from a filter that refuses everything.
        EXPECT_FALSE(filter.IsApplicationExcluded(ApplicationNameFromPath("/usr/bin/unrelated")));
    }
    EXPECT_EQ(ApplicationNameFromPath("/usr/lib/libreoffice/program/soffice.bin"), "soffice.bin");
    // A closing slash is ignored before the last part is taken; for "/" nothing is left, so the
    // name is empty.
    EXPECT_EQ(ApplicationNameFromPath("/usr/bin/xclip/"), "xclip");
    EXPECT_EQ(ApplicationNameFromPath("/"), "");
    EXPECT_EQ(ApplicationNameFromPath(""), "");
}

TEST(FormatRules, BaseUserAndPlainTextFilters)
{
    const uint32_t rtf = GetFormatIdFromName(kFormatRtf);
    const uint32_t html = GetFormatIdFromName(kFormatHtml);
    const uint32_t custom = GetFormatIdFromName("application/x-kv-test");

    MyClipboardBaseFormatFilter base;
    base.Configure("", "Link\n\nCF_SYLK\napplication/x-kv-test\n");
    // Four lines, one of them blank and skipped, leave three names.
    EXPECT_EQ(base.GetExcludedFormats().size(), 3u);
    EXPECT_FALSE(base.AcceptFormat(custom, "firefox"));
    EXPECT_FALSE(base.AcceptFormat(CF_SYLK, "firefox"));
    EXPECT_TRUE(base.AcceptFormat(html, "firefox"));
    EXPECT_TRUE(base.AcceptFormat(CF_TEXT, "firefox"));
    // Rich text and HTML are refused when the application's name contains "excel", in any case and
    // at any place; Unicode text from the same program still passes.
    EXPECT_FALSE(base.AcceptFormat(html, "EXCEL"));
    EXPECT_FALSE(base.AcceptFormat(rtf, "myexcelapp"));
    EXPECT_TRUE(base.AcceptFormat(CF_UNICODETEXT, "EXCEL"));
    for (uint32_t bitmap : {CF_BITMAP, CF_DIB, CF_DIBV5})
        EXPECT_FALSE(base.AcceptFormat(bitmap, "firefox"));

    MyUserFormatFilter user;
    user.Configure("", "");
    // The older 8-bit text formats and CF_LOCALE are off at first and are let in by SetKeepAnsi.
    // The bitmap and the HTML from "excel" stay refused with it on.
    EXPECT_FALSE(user.AcceptFormat(CF_TEXT, "gedit"));
    EXPECT_FALSE(user.AcceptFormat(CF_LOCALE, "gedit"));
    user.SetKeepAnsi(true);
    EXPECT_TRUE(user.AcceptFormat(CF_OEMTEXT, "gedit"));
    EXPECT_FALSE(user.AcceptFormat(CF_DIB, "gedit"));
    EXPECT_FALSE(user.AcceptFormat(html, "excel"));
    EXPECT_TRUE(user.AcceptFormat(html, "gedit"));
    // Text is judged by the clipboard's block, which needs a read in progress.
    EXPECT_FALSE(user.AcceptFormat(CF_UNICODETEXT, "gedit"));

    // Accepts CF_UNICODETEXT, and the 8-bit text group after SetKeepAnsi. The source plays no
    // part, so callers need not look it up and may pass an empty name.
    MyPlaintTextFormatFilter plain;
    EXPECT_TRUE(plain.AcceptApplication("anything"));
    EXPECT_FALSE(plain.NeedsSourceApplication());
    EXPECT_TRUE(plain.AcceptFormat(CF_UNICODETEXT, "excel"));
    EXPECT_FALSE(plain.AcceptFormat(CF_TEXT, ""));
    EXPECT_FALSE(plain.AcceptFormat(html, ""));
    plain.SetKeepAnsi(true);
    EXPECT_TRUE(plain.AcceptFormat(CF_LOCALE, ""));
}

TEST(FormatRules, DeletingTheCurrentFilterClearsIt)
{
    auto* filter = new MyUserFormatFilter;
    // The global is a plain pointer to the filter in use. The destructor has to clear it, or later
    // code would go on using a deleted object; the check reads just the pointer.
    g_currentFormatFilter = filter;
    delete filter;
    EXPECT_EQ(g_currentFormatFilter, nullptr);
}

TEST(SourceUrl, FromTheHtmlHeader)
{
    struct Case
    {
        std::string data;
        const char* url;
    };
    // The address runs from behind the exact key to the next white space and is dropped if there
    // is none or if it starts with data:text/ in any case. The row with the NUL gives its length,
    // 7 + 1 + 10 + 20 + 2 = 40, because a string built from the literal alone would end at the
    // NUL.
    const Case cases[] = {
        {"Version:0.9\r\nStartHTML:0\r\nSourceURL:https://example.org/a?b=1\r\n<html>", "https://example.org/a?b=1"},
        {"SourceURL:https://example.org/x y", "https://example.org/x"},
        {"SourceURL:data:text/html,abc\r\n", ""},
        {"SourceURL:DATA:TEXT/plain,abc\r\n", ""},
        {"SourceURL:https://example.org/end", ""},   // no white space after it
        {"sourceurl:https://example.org/\r\n", ""}, // exact case only
        {std::string("Version\0SourceURL:https://example.org/\r\n", 40), ""}, // beyond the first NUL
        {"SourceURL", ""},
        {"", ""},
        {"xxSourceURL:\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSourceUrlFromHtmlFormat(Html(c.data)), c.url) << c.data;
}

TEST(Options, DefaultsAndLoading)
{
    const LiveOptions& d = GetLiveOptions();
    EXPECT_EQ(d.FilterOutBigTextClips, 100);
    EXPECT_EQ(d.optFilterOutBigClips, 40);
    EXPECT_TRUE(d.AddClipboardViewerIgnoreFormatWhenPasting);
    EXPECT_FALSE(d.AddClipboardViewerIgnoreFormatWhenCopying);
    EXPECT_TRUE(d.AddClipboardViewerIgnoreFormatWhenRestoring);

    // Two groups with few keys: what is missing must keep its default, such as 40 for
    // optFilterOutBigClips, and a stored 0 must not be taken for missing.
    const auto settings = testsupport::SettingsFromText("[Options]\nFilterOutBigTextClips=0\nDontCatchDataWithCVIF=0\n"
                                                        "[Options/Filters]\nProblemApps=/usr/bin/keepassxc\n");
    wxConfigBase& config = *settings;
    LiveOptions loaded;
    loaded.Load(config);
    EXPECT_EQ(loaded.FilterOutBigTextClips, 0);
    EXPECT_EQ(loaded.optFilterOutBigClips, 40);
    SetLiveOptions(&loaded);
    EXPECT_EQ(GetLiveOptions().FilterOutBigTextClips, 0);
    // Null brings the defaults back (100 after 0), so tests that run later do not see the options
    // loaded here.
    SetLiveOptions(nullptr);
    EXPECT_EQ(GetLiveOptions().FilterOutBigTextClips, 100);

    const int64_t old = g_titleLength;
    // The settings hold no title length, so loading gives the default of 70. The old value is put
    // back because the length is global.
    LoadTitleLength(config);
    EXPECT_EQ(g_titleLength, 70);
    g_titleLength = old;

    CaptureFilterOptions capture;
    EXPECT_TRUE(capture.DontCatchDataWithCVIF);
    EXPECT_EQ(capture.ProblemFormats, DefaultProblemFormats());
    // Emptied first, so that the list found after Load was put there by Load and is not left over
    // from the constructor.
    capture.ProblemFormats.clear();
    capture.Load(config);
    EXPECT_FALSE(capture.DontCatchDataWithCVIF);
    EXPECT_FALSE(capture.optSaveTEXTOEMLOCALE);
    EXPECT_EQ(capture.ProblemApps, "/usr/bin/keepassxc");
    EXPECT_EQ(capture.ProblemFormats, DefaultProblemFormats());
    EXPECT_TRUE(capture.ProblemFormats.StartsWith("AsyncFlag\nBIFF\n"));
    EXPECT_TRUE(capture.ProblemFormats.EndsWith("WebKit Smart Paste Format\nWindows Bitmap\n"));
}
