// The help windows' decisions without a window: the share prompt's links
// and messages, the version information text, the first-run wizard's page
// flow and theme choice, and what the what's-new dialog writes.

#include "core/util/PercentEncoding.h"
#include "core/help/ShareRules.h"
#include "core/help/VersionInfo.h"
#include "core/help/WhatsNewRules.h"
#include "core/help/WizardFlow.h"
#include "core/shell/MainFrameStart.h"
#include "core/theme/UiTheme.h"
#include "support/WxBaseEnvironment.h"
#include "support/GermanCatalog.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/sstream.h>
#include <wx/translation.h>

#include <climits>
#include <clocale>
#include <memory>

namespace {

// Each character outside the kept set is escaped byte by byte from its UTF-8 form with upper-case
// hex digits, so U+00E9 gives two escapes, the euro sign three and the emoji four. A space becomes
// %20, not a plus sign, and a plus sign is itself escaped as %2B.
TEST(ShareRules, LinksArePercentEncodedKeepingOnlyTheUnreservedSet)
{
    const struct
    {
        // The input is wide so that the literals hold their Unicode text whatever the locale; the
        // encoded result is plain ASCII, so narrow text is enough there.
        const wchar_t* text;
        const char* encoded;
    } cases[] = {
        {L"", ""},
        {L"AZaz09-._~", "AZaz09-._~"},
        {L"a b", "a%20b"},
        {L":/?#[]@!$&'()*+,;=%", "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25"},
        {L"line\nnext\t", "line%0Anext%09"},
        {L"\u00e9", "%C3%A9"},
        {L"\u041f\u0440\u0438\u0432\u0435\u0442", "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
        {L"\u20ac\U0001F600", "%E2%82%AC%F0%9F%98%80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncode(wxString(c.text)), wxString(c.encoded)) << wxString(c.text);
}

// LeadingInt64 takes the number at the start and ignores what follows. Text without a leading
// number gives 0, and so does a value beyond 64 bits: it is not clamped to the nearest limit,
// while both limits themselves are still read exactly.
TEST(ShareRules, StoredTimesAreReadByTheirLeadingNumber)
{
    const struct
    {
        const char* text;
        int64_t value;
    } cases[] = {
        {"0", 0},
        {"1790000000", 1790000000},
        {"1790000000 (edited)", 1790000000},
        {"-5", -5},
        {"soon", 0},
        {"", 0},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0}, // out of range
        {"-9223372036854775808", INT64_MIN},
        {"99999999999999999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(help::LeadingInt64(c.text), c.value) << c.text;

    // A stored time with text after it still counts as that time.
    wxStringInputStream in("[Stat]\nLastShareDialogShown=1790000000 edited\n");
    // A wxFileConfig built from a stream lives in memory only, so the test neither reads nor
    // changes a user's settings.
    wxFileConfig config(in);
    // The time passed in is the stored one plus 86400 seconds, one day later, and the turn is
    // refused.
    EXPECT_FALSE(TakeShareDialogTurn(config, 5000, 1790000000 + 86400));
    // Any non-zero switch value behaves like 1.
    wxStringInputStream in5("[Stat]\nshowShareMesageAfteXCount=5\n");
    wxFileConfig config5(in5);
    // This config holds no time of an earlier showing, so only the switch and the count of 1001
    // bear on the answer.
    EXPECT_TRUE(TakeShareDialogTurn(config5, 1001, 1790000000));
}

// The link is cut only when it ends the message and either stands alone or has white space before
// it; that white space goes too. A link glued to the preceding word, or one with text after it,
// leaves the message untouched.
TEST(ShareRules, TheMessengerGetsTheMessageWithoutTheLink)
{
    const wxString link = "https://example.org/?s=share";
    const struct
    {
        const char* message;
        const char* rest;
    } cases[] = {
        {"Great tool! https://example.org/?s=share", "Great tool!"},
        {"Great tool!  \t https://example.org/?s=share", "Great tool!"},
        {"https://example.org/?s=share", ""},
        {"Great tool!https://example.org/?s=share", "Great tool!https://example.org/?s=share"},
        {"Great tool! https://example.org/?s=share and more", "Great tool! https://example.org/?s=share and more"},
        {"No link at all", "No link at all"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(help::MessageWithoutLink(c.message, link), wxString(c.rest)) << c.message;
}

TEST(ShareRules, EveryTargetIsAPageOfOurOwnSite)
{
    const wxString link = help::ShareLink();
    EXPECT_EQ(link, "https://example.org/?s=share");
    // FromUTF8 is needed because a plain narrow literal could be decoded by the current locale,
    // which would spoil the Cyrillic text. Appending the link after a space gives the form that
    // the messenger address has to take apart again.
    const wxString message = wxString::FromUTF8("Я использую Kestrivon! ") + link;
    using help::ShareTarget;
    EXPECT_EQ(help::ShareAddress(ShareTarget::Post, message, link),
              "https://example.org/share/post?u=https%3A%2F%2Fexample.org%2F%3Fs%3Dshare");
    // Compose has a text parameter and no separate one for the link: the link passed here does not
    // show up in the address, so a message meant to carry it must already contain it.
    EXPECT_EQ(help::ShareAddress(ShareTarget::Compose, "a b!", link), "https://example.org/share/compose?text=a%20b%21");
    // The link travels in its own url parameter, so it is removed from the text first; otherwise
    // the recipient would see it twice. The space before it goes as well, which is why the text
    // ends in %21, the exclamation mark.
    EXPECT_EQ(help::ShareAddress(ShareTarget::Messenger, message, link),
              "https://example.org/share/url?url=https%3A%2F%2Fexample.org%2F%3Fs%3Dshare"
              "&text=%D0%AF%20%D0%B8%D1%81%D0%BF%D0%BE%D0%BB%D1%8C%D0%B7%D1%83%D1%8E%20Kestrivon%21");
    EXPECT_EQ(help::ShareAddress(ShareTarget::Professional, message, link),
              "https://example.org/share/offsite?url=https%3A%2F%2Fexample.org%2F%3Fs%3Dshare");
    // The community address is fixed: neither the message nor the link changes it.
    EXPECT_EQ(help::ShareAddress(ShareTarget::Community, message, link), "https://example.org/community");
    // The two targets that copy first are those whose address carries the link but has no place
    // for the message. Compose and Messenger pass the text in the address itself.
    EXPECT_TRUE(help::CopiesFirst(ShareTarget::Post));
    EXPECT_TRUE(help::CopiesFirst(ShareTarget::Professional));
    EXPECT_FALSE(help::CopiesFirst(ShareTarget::Compose));
    EXPECT_FALSE(help::CopiesFirst(ShareTarget::Messenger));
}

// Counts are grouped in threes from the right with a space, so 999 stays whole and 1001 becomes 1
// 001. A first-use time of zero or below counts as unknown, and the line then ends without a date.
TEST(ShareRules, UsageLineAndMessage)
{
    EXPECT_EQ(help::FormatUsageCount(12345), "12 345");
    EXPECT_EQ(help::FormatUsageCount(1001), "1 001");
    EXPECT_EQ(help::FormatUsageCount(999), "999");
    EXPECT_EQ(help::UsageLine(1234567, 0), "You have used Kestrivon 1 234 567 times");
    EXPECT_EQ(help::UsageLine(1234567, -3), "You have used Kestrivon 1 234 567 times");
    // Noon UTC keeps the local date the same in every time zone but the
    // farthest ones.
    const wxString since = help::UsageLine(2000, 1700049600);
    EXPECT_TRUE(since == "You have used Kestrivon 2 000 times since 2023-11-15") << since;
    EXPECT_EQ(help::DefaultShareMessage(1500, "L"), "I have used Kestrivon 1 500 times. It has been a real time saver! L");
}

// A baseline for a standard installation with an open history file. Tests change their own copy,
// so each expected text differs from the first one only through the fields set there. The size
// 1258291 is 1.2 * 1048576 rounded down, which is shown as 1.2 MB.
help::VersionFacts Facts()
{
    help::VersionFacts f;
    f.osDescription = "Debian GNU/Linux 12 (bookworm)";
    f.days = 12;
    f.runs = 40;
    f.languageCode = "en";
    f.history.exists = true;
    f.history.path = "/home/u/.local/share/Kestrivon/history.db";
    f.history.fileSize = 1258291;
    f.history.open = true;
    f.history.clips = 1234;
    f.history.starred = 5;
    return f;
}

TEST(VersionInfo, TextIsExact)
{
    const wxString head = "Kestrivon 5.7.5 x64 standard\nRelease date: December 10, 2026\n"
                          "Debian GNU/Linux 12 (bookworm)\nDays: 12; runs: 40; language: en\n";
    // The number and its unit are joined by a no-break space, U+00A0, so this part has to be read
    // as UTF-8; an ordinary space would not compare equal.
    EXPECT_EQ(help::VersionInformation(Facts()),
              head + wxString::FromUTF8(
                         "History database: size 1.2\u00a0MB; drive not used on Linux; clips 1234; starred 5 *"));

    // ":memory:" is SQLite's name for a database without a file. Size and drive then drop out of
    // the line even though fileSize is still set, while the clip counts stay.
    auto f = Facts();
    f.portable = true;
    f.history.path = ":memory:";
    EXPECT_EQ(help::VersionInformation(f),
              "Kestrivon 5.7.5 x64 portable\nRelease date: December 10, 2026\n"
              "Debian GNU/Linux 12 (bookworm)\nDays: 12; runs: 40; language: en\n"
              "History database: in memory; clips 1234; starred 5 *");

    // Starting from Facts() again drops the portable flag and the memory path. A missing size and
    // a closed database are reported separately: each replaces its own part of the line, and the
    // starred count disappears together with the clip count.
    f = Facts();
    f.history.open = false;
    f.history.fileSize.reset();
    EXPECT_EQ(help::VersionInformation(f),
              head + "History database: size unavailable; drive not used on Linux; "
                     "clips unavailable (database locked or closed)");

    // A missing file outranks the rest: the line shrinks to one word although size, counts and the
    // open flag are still filled in. An empty language code keeps its label and the space after
    // the colon.
    f = Facts();
    f.history.exists = false;
    f.languageCode = "";
    EXPECT_EQ(help::VersionInformation(f), "Kestrivon 5.7.5 x64 standard\nRelease date: December 10, 2026\n"
                                           "Debian GNU/Linux 12 (bookworm)\nDays: 12; runs: 40; language: \n"
                                           "History database: unavailable");
}

// About gives the release day in the order and words of the German
// interface.
TEST(VersionInfo, ReleaseDateInGerman)
{
    ASSERT_TRUE(testsupport::UseGermanCatalog());
    // Passing nullptr only asks for the current locale. The name is copied into a string because a
    // later setlocale call may overwrite the buffer behind the returned pointer.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    // The test needs the de_DE.UTF-8 locale installed on the machine and stops here without it.
    ASSERT_NE(std::setlocale(LC_TIME, "de_DE.UTF-8"), nullptr);

    EXPECT_EQ(help::ReleaseDateText().utf8_string(), "10. Dezember 2026");

    // The C locale and the translations belong to the whole process, so both are put back;
    // otherwise later tests would get German month names or texts.
    std::setlocale(LC_TIME, saved.c_str());
    wxTranslations::Set(nullptr);
}

// The drive is judged from the form of the path alone. A letter with a colon is returned in its
// own case, two leading backslashes mean a network share, and a leading slash means a Linux path.
// A bare file name fits none of these and counts as unavailable.
TEST(VersionInfo, DriveAndSize)
{
    const struct
    {
        const char* path;
        const char* drive;
    } drives[] = {
        {"C:\\Users\\u\\history.db", "C:"},
        {"d:history.db", "d:"},
        {"\\\\server\\share\\history.db", "network"},
        {"/home/u/history.db", "not used on Linux"},
        {"history.db", "unavailable"},
        {"", "unavailable"},
    };
    for (const auto& d : drives)
        EXPECT_EQ(help::DriveText(d.path), wxString(d.drive)) << d.path;
    // An unknown size and a size of zero are different cases with different texts. Units step by
    // 1024, so 1536 bytes is 1.5 KB.
    EXPECT_EQ(help::SizeText(std::nullopt), "unavailable");
    EXPECT_EQ(help::SizeText(0), "Not available");
    EXPECT_EQ(help::SizeText(512), wxString::FromUTF8("512\u00a0B"));
    EXPECT_EQ(help::SizeText(1536), wxString::FromUTF8("1.5\u00a0KB"));

    // A link label whose translation ends in an ellipsis shows without it.
    const struct
    {
        const wchar_t* label;
        const wchar_t* shown;
    } labels[] = {
        {L"Support", L"Support"},   {L"Support...", L"Support"},   {L"Support\u2026", L"Support"},
        {L"Support...  ", L"Support"}, {L"Support\u2026...", L"Support\u2026"}, {L"...", L""},
    };
    // Trailing blanks are dropped first, then at most one ellipsis, written either as three dots
    // or as U+2026. That is why a label ending in both forms keeps the U+2026, and a label made of
    // three dots alone becomes empty.
    for (const auto& l : labels)
        EXPECT_EQ(help::AboutLinkLabel(l.label), wxString(l.shown)) << wxString(l.label);
}

TEST(WizardFlow, PagesAndTheNextButton)
{
    using help::WizardPage;
    std::vector<WizardPage> forward;
    // The walk follows NextPage until it returns no page, so Finish must have no successor; a page
    // leading back to an earlier one would keep the loop running.
    for (std::optional<WizardPage> p = WizardPage::Welcome; p; p = help::NextPage(*p))
        forward.push_back(*p);
    const std::vector<WizardPage> order = {WizardPage::Welcome,  WizardPage::HotKey1,   WizardPage::HowItWorks,
                                           WizardPage::Practice1, WizardPage::HotKey2, WizardPage::Practice2,
                                           WizardPage::Finish};
    EXPECT_EQ(forward, order);
    std::vector<WizardPage> back;
    // Each page is put in front of those found before, so the backward walk can be compared with
    // the same order. PreviousPage thus has to be the exact reverse of NextPage.
    for (std::optional<WizardPage> p = WizardPage::Finish; p; p = help::PreviousPage(*p))
        back.insert(back.begin(), *p);
    EXPECT_EQ(back, order);

    // The flag matters on one page only: Next is disabled on Practice1 while it is false, and
    // stays enabled on the other pages either way.
    for (WizardPage p : order) {
        EXPECT_TRUE(help::NextEnabled(p, true));
        EXPECT_EQ(help::NextEnabled(p, false), p != WizardPage::Practice1);
    }
    // Storing needs a step forward, and a true middle argument prevents it even then.
    EXPECT_TRUE(help::StoreQuickCopy(true, false, true));
    EXPECT_FALSE(help::StoreQuickCopy(true, true, true));
    EXPECT_FALSE(help::StoreQuickCopy(false, false, true)) << "going back stores nothing";
}

// The list has three built-in entries, and a user theme adds a fourth at index 3. An active user
// theme is selected whatever number is stored. ThemeToApply returns a value only when the pick
// differs from what is in effect: with the user theme active, picking 2 returns 2 although 2 is
// already stored.
TEST(WizardFlow, ThemeChoiceAndRestart)
{
    const struct
    {
        long stored;
        bool userTheme;
        int selection;       // shown
        int chosen;          // picked before Next
        std::optional<int> apply;
    } cases[] = {
        {0, false, 0, 0, std::nullopt},
        {0, false, 0, 2, 2},
        {2, false, 2, 2, std::nullopt}, // after the restart: Next goes on
        {2, false, 2, 1, 1},
        {1, false, 1, 0, 0},
        {7, false, 0, 0, 0},            // an unknown value shows System and writes it
        {2, true, 3, 3, std::nullopt},  // the user theme stays
        {2, true, 3, 2, 2},
        {0, true, 3, 0, 0},
    };
    for (const auto& c : cases) {
        const auto choice = help::MakeThemeChoice(c.stored, c.userTheme ? std::optional<wxString>("Ocean")
                                                                        : std::nullopt);
        EXPECT_EQ(choice.entries.size(), c.userTheme ? 4u : 3u);
        EXPECT_EQ(choice.selection, c.selection) << c.stored;
        EXPECT_EQ(help::ThemeToApply(choice, c.chosen), c.apply) << c.stored << " -> " << c.chosen;
    }
}

TEST(WizardFlow, ThemeWrittenForTheRestart)
{
    wxStringInputStream in("[Options]\nTheme=0\nCustomTheme=abc\n[Stat]\nWizard=1\n"
                           "[UserThemes/abc]\nName=Ocean\ndark=1\n");
    auto* config = new wxFileConfig(in);
    // Set returns the config that was global before, and the caller then has to keep it; it is
    // held here until the end of the test. The new config is owned separately by the next line.
    std::unique_ptr<wxConfigBase> old(wxConfigBase::Set(config));
    std::unique_ptr<wxConfigBase> own(config);
    // CustomTheme holds the key of a group under UserThemes, and the name comes from that group:
    // abc leads to Ocean.
    EXPECT_EQ(help::ActiveUserThemeName(*config).value_or("none"), "Ocean");
    // Writing a built-in theme must also remove CustomTheme, since that entry would otherwise keep
    // the user theme active. The wizard mark goes from 1 back to 0.
    help::WriteThemeForRestart(*config, 2);
    // The default of -1 tells a missing entry from a stored 0, which matters most for the wizard
    // mark below.
    EXPECT_EQ(config->ReadLong("/Options/Theme", -1), 2);
    EXPECT_FALSE(config->HasEntry("/Options/CustomTheme"));
    EXPECT_EQ(config->ReadLong("/Stat/Wizard", -1), 0);
    EXPECT_FALSE(help::ActiveUserThemeName(*config).has_value());
    // The former config must be global again before own deletes the test's one at the end of the
    // scope, or the global pointer would be left pointing at freed memory.
    wxConfigBase::Set(old.release());
}

TEST(WizardFlow, SampleClipsInOrder)
{
    const auto& clips = help::SampleClips();
    // The clips are C strings, so STREQ compares their text; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(clips.front(), "Example of clip #1");
    EXPECT_STREQ(clips.back(), "Last copied clip");
    // The address already has a query, so the source is added with an ampersand.
    EXPECT_EQ(help::HelpCentreLink("https://example.org/help-center?x=1"),
              "https://example.org/help-center?x=1&s=wizard");
}

// The new value is the spin number when the toggle is on and 0 when it is off; it is written only
// if it differs from the current one. The question comes only when images would be kept for less
// time, and 0 counts as no limit: 0 to 30 and 90 to 30 ask, 90 to 120 and 90 to 0 do not. Without
// the tab nothing is asked or written.
TEST(WhatsNewRules, RetentionOnContinue)
{
    const struct
    {
        bool hasTab;
        bool toggle;
        int spin;
        int current;
        bool ask;
        bool write;
        int days;
    } cases[] = {
        {true, true, 30, 0, true, true, 30},     // switched on: asked
        {true, true, 120, 90, false, true, 120}, // lengthened
        {true, true, 30, 90, true, true, 30},    // shortened: asked
        {true, false, 30, 90, false, true, 0},   // switched off
        {true, true, 90, 90, false, false, 90},  // unchanged
        {true, false, 30, 0, false, false, 0},
        {false, true, 30, 0, false, false, 30},  // no tab: nothing
    };
    for (const auto& c : cases) {
        const auto r = help::RetentionOnContinue(c.hasTab, c.toggle, c.spin, c.current);
        EXPECT_EQ(r.ask, c.ask) << c.spin << " from " << c.current;
        EXPECT_EQ(r.write, c.write) << c.spin << " from " << c.current;
        EXPECT_EQ(r.days, c.days);
    }
    // With retention off the spin control starts at 30 instead of 0; a stored number is shown as
    // it is.
    EXPECT_EQ(help::InitialRetentionDays(0), 30);
    EXPECT_EQ(help::InitialRetentionDays(90), 90);
    // A count of zero needs no question, but an unknown count does: it asks in general terms and
    // names the age limit instead. With value_or("") a missing question shows up as a failed
    // comparison.
    EXPECT_FALSE(help::RetentionQuestion(30, 0).has_value());
    EXPECT_EQ(help::RetentionQuestion(30, 1).value_or(""),
              "The next cleanup will permanently delete 1 image from the history.");
    EXPECT_EQ(help::RetentionQuestion(30, 7).value_or(""),
              "The next cleanup will permanently delete 7 images from the history.");
    EXPECT_EQ(help::RetentionQuestion(30, std::nullopt).value_or(""),
              "The number of expired images is unavailable. The next cleanup will permanently delete unstarred "
              "images older than 30 days.");
}

TEST(WhatsNewRules, LayoutsLinkAndHints)
{
    // Searching in other layouts makes sense only from two layouts on.
    EXPECT_FALSE(help::OffersLayoutSearch(0));
    EXPECT_FALSE(help::OffersLayoutSearch(1));
    EXPECT_TRUE(help::OffersLayoutSearch(2));
    // Only the exact code ru adds a path part, and that part is rus. Passing rus itself is not
    // recognised and gives the plain address, like pt.
    EXPECT_EQ(help::ChangesLink("https://example.org", "ru"), "https://example.org/rus/version/5.75");
    EXPECT_EQ(help::ChangesLink("https://example.org", "pt"), "https://example.org/version/5.75");
    EXPECT_EQ(help::ChangesLink("https://example.org", "rus"), "https://example.org/version/5.75");
    // Menu labels can be passed as they are: the mnemonic ampersand and the key text after the tab
    // are removed, and a doubled ampersand becomes a single one, so R&&D reads R&D.
    EXPECT_EQ(help::ChangeLaterHint({"&File", "&Options", "Advanced"}),
              wxString::FromUTF8("Change later: File \u203A Options \u203A Advanced"));
    EXPECT_EQ(help::ChangeLaterHint({"&File\tCtrl+F", "R&&D"}), wxString::FromUTF8("Change later: File \u203A R&D"));
}

} // namespace

// A current year before the first one, as with a wrongly set clock, gives the first year alone and
// not a range running backwards.
TEST(VersionInfo, CopyrightYearsNameOneYearWhenTheyAreEqual)
{
    const struct
    {
        int first, now;
        const char* text;
    } cases[] = {{2026, 2026, "2026"}, {2026, 2027, "2026-2027"}, {2026, 2025, "2026"}};
    for (const auto& c : cases)
        EXPECT_EQ(help::CopyrightYears(c.first, c.now), c.text) << c.now;
}
