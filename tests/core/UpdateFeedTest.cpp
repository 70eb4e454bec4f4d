// The update feed: what is accepted, what is refused, and what comes out.

#include "core/updates/UpdateFeed.h"

#include <gtest/gtest.h>

#include <string>

using namespace AppUpdate;

namespace {

// The four packages differ in address and size, so a test can tell from the result which of them
// the parser has chosen.
const std::string kInstaller = R"({"url":"https://example.org/dl/setup.exe","size":2048})";
const std::string kPortable = R"({"url":"https://example.org/dl/portable.zip","size":4096})";
const std::string kX64 = R"({"installer":{"url":"https://example.org/dl/setup64.exe","size":3072},)"
                         R"("portable":{"url":"https://example.org/dl/portable64.zip","size":5120}})";
// The list holds a release for the default feed version 5.8, since a feed without one for its own
// version is refused.
const std::string kReleases = R"([{"version":"5.8","whats_new":{"en":"Eight"}},)"
                              R"({"version":"5.75","whats_new":{"en":"Current"}}])";

// A feed with its parts replaceable; "" leaves a key out.
std::string Feed(const std::string& version = "\"5.8\"", const std::string& installer = kInstaller,
                 const std::string& portable = kPortable, const std::string& x64 = kX64,
                 const std::string& releases = kReleases)
{
    std::string s = "{";
    // Values are inserted as raw JSON, so a string has to bring its own quotes: "\"5.8\"" gives a
    // text and "5.8" a number. This is how cases with wrong types are built.
    auto add = [&](const char* key, const std::string& v) {
        if (v.empty())
            return;
        // Only the opening brace is one character long; anything longer means that a key precedes
        // and a comma is needed.
        if (s.size() > 1)
            s += ",";
        s += std::string("\"") + key + "\":" + v;
    };
    add("version", version);
    add("installer", installer);
    add("portable", portable);
    add("x64", x64);
    add("releases", releases);
    // Every feed built here carries an unknown key with nested values, so each accepted case also
    // shows that unknown keys are ignored.
    add("unknown", R"({"deep":[1,2,{"x":null}]})");
    return s + "}";
}

// The size is a text and goes in unquoted, which lets callers write a fraction or a quoted number
// where a whole number belongs.
std::string Package(const std::string& url, const std::string& size = "2048")
{
    return R"({"url":")" + url + R"(","size":)" + size + "}";
}

// Without a second argument the portable package is an explicit null, which the parser treats as
// absent.
std::string X64With(const std::string& installer, const std::string& portable = "null")
{
    return R"({"installer":)" + installer + R"(,"portable":)" + portable + "}";
}

std::string Nested(int levels)
{
    // The outer object is the first level.
    std::string inner = "1";
    // Nested(16) puts 15 arrays inside the outer object. The rest of the feed is only four levels
    // deep, so the added key decides the depth.
    for (int i = 0; i < levels - 1; ++i)
        inner = "[" + inner + "]";
    // The closing brace is cut off, the key appended and the brace put back. Several cases below
    // extend a feed in the same way.
    return Feed().substr(0, Feed().size() - 1) + R"(,"n":)" + inner + "}";
}

struct Case
{
    const char* name;
    std::string body;
    bool accepted;
};

} // namespace

TEST(UpdateFeed, AcceptsOrRefusesWholeDocuments)
{
    std::string big = Feed();
    // The padding alone is as long as the limit, so together with the feed around it the body is
    // well above it.
    big.insert(big.size() - 1, ",\"pad\":\"" + std::string(kMaxFeedBytes, 'x') + "\"");
    std::string exact = Feed();
    const std::string padKey = ",\"pad\":\"\"";
    exact.insert(exact.size() - 1, padKey);
    // The text ends in "\"}", so size() - 2 is the place between the two quotes of the empty pad
    // value. Filling in the difference to kMaxFeedBytes brings the body to exactly the limit while
    // the JSON stays valid; one more character at the same place gives the refused case.
    exact.insert(exact.size() - 2, std::string(kMaxFeedBytes - exact.size(), 'x'));
    std::string tooLong = exact;
    tooLong.insert(tooLong.size() - 2, "x");

    // The versions run from 5.800 down to 5.700 and are all different, so the number of entries is
    // the only thing wrong with this list.
    std::string releases101 = "[";
    for (int i = 0; i < 101; ++i)
        releases101 += std::string(i ? "," : "") + R"({"version":"5.)" + std::to_string(800 - i) +
                       R"(","whats_new":{"en":"x"}})";
    releases101 += "]";
    std::string releases100 = releases101;
    // The last ",{" starts the final entry, because the brace after whats_new follows a colon.
    // Erasing to the end takes the closing bracket along, so it is added again, leaving 5.800 to
    // 5.701.
    releases100.erase(releases100.rfind(",{"), std::string::npos);
    releases100 += "]";

    // Each refused case departs from a feed that would be accepted in one respect, so its name
    // says what must be refused. The 5.8 and 5.80 case counts as a duplicate because trailing
    // zeros of the minor part do not matter.
    const Case cases[] = {
        {"plain feed", Feed(), true},
        {"byte-order mark", "\xEF\xBB\xBF" + Feed(), true},
        {"trailing line breaks", Feed() + "\r\n\n \t", true},
        {"second value after the object", Feed() + "{}", false},
        {"text after the object", Feed() + "x", false},
        {"empty body", "", false},
        {"array instead of object", "[" + Feed() + "]", false},
        {"syntax error", Feed().substr(1), false},
        {"exactly the size limit", exact, true},
        {"one byte over the size limit", tooLong, false},
        {"far over the size limit", big, false},
        {"16 levels", Nested(16), true},
        {"17 levels", Nested(17), false},
        {"brackets and escaped quotes inside strings",
         Feed().substr(0, Feed().size() - 1) + R"(,"s":"[[[[[[[[[[[[[[[[[[\"{{{{{{{{{{{{{{{{{{"})", true},
        {"invalid UTF-8 in an ignored key", Feed().substr(0, Feed().size() - 1) + ",\"s\":\"\xC3\x28\"}", false},
        {"NUL escape in the version", Feed(R"("5.8\u0000")"), false},
        {"lone surrogate in the release text",
         Feed("\"5.8\"", kInstaller, kPortable, kX64, R"([{"version":"5.8","whats_new":{"en":"\ud800"}}])"), false},
        {"version with a letter", Feed(R"("5.8a")"), false},
        {"version as a number", Feed("5.8"), false},
        {"no version", Feed(""), false},
        {"no installer", Feed("\"5.8\"", ""), false},
        {"portable null", Feed("\"5.8\"", kInstaller, "null"), true},
        {"portable missing", Feed("\"5.8\"", kInstaller, ""), true},
        {"portable of 1023 bytes", Feed("\"5.8\"", kInstaller, Package("https://example.org/p.zip", "1023")), false},
        {"size of 100 MiB", Feed("\"5.8\"", Package("https://example.org/s.exe", "104857600")), true},
        {"size over 100 MiB", Feed("\"5.8\"", Package("https://example.org/s.exe", "104857601")), false},
        {"size as a string", Feed("\"5.8\"", Package("https://example.org/s.exe", "\"2048\"")), false},
        {"fractional size", Feed("\"5.8\"", Package("https://example.org/s.exe", "2048.5")), false},
        {"plain http package", Feed("\"5.8\"", Package("http://example.org/s.exe")), false},
        {"other host", Feed("\"5.8\"", Package("https://example.net/s.exe")), false},
        {"no x64 section", Feed("\"5.8\"", kInstaller, kPortable, ""), false},
        {"x64 installer with a bad address", Feed("\"5.8\"", kInstaller, kPortable,
                                                  X64With(Package("https://example.org:8443/s.exe"))), false},
        {"x64 without portable", Feed("\"5.8\"", kInstaller, kPortable, X64With(kInstaller)), true},
        {"releases empty", Feed("\"5.8\"", kInstaller, kPortable, kX64, "[]"), false},
        {"100 releases", Feed("\"5.800\"", kInstaller, kPortable, kX64, releases100), true},
        {"101 releases", Feed("\"5.800\"", kInstaller, kPortable, kX64, releases101), false},
        {"release newer than the feed", Feed("\"5.75\""), false},
        {"releases 5.8 and 5.80", Feed("\"5.8\"", kInstaller, kPortable, kX64,
                                       R"([{"version":"5.8","whats_new":{"en":"a"}},)"
                                       R"({"version":"5.80","whats_new":{"en":"b"}}])"), false},
        {"no release of the feed's version", Feed("\"5.9\""), false},
        {"release text without en", Feed("\"5.8\"", kInstaller, kPortable, kX64,
                                         R"([{"version":"5.8","whats_new":{"de":"a"}}])"), false},
        {"empty English text", Feed("\"5.8\"", kInstaller, kPortable, kX64,
                                    R"([{"version":"5.8","whats_new":{"en":""}}])"), false},
        {"release that is not an object", Feed("\"5.8\"", kInstaller, kPortable, kX64, R"(["5.8"])"), false},
    };
    for (const Case& c : cases) {
        FeedInfo out;
        // The marker is no version a feed could deliver, so it reveals a parser that writes to its
        // output before the whole document has passed.
        out.version = "untouched";
        const bool ok = ParseFeed(c.body, "en", out, true);
        EXPECT_EQ(ok, c.accepted) << c.name;
        if (!ok) {
            EXPECT_EQ(out.version, "untouched") << c.name << ": a refused feed leaves the output as it was";
        }
    }
}

TEST(UpdateFeed, FillsX64PackagesAndSortsReleases)
{
    FeedInfo feed;
    // The releases are given out of order and the plain portable package is null, so both the
    // sorting and the portable address from the x64 section can be seen in the result.
    ASSERT_TRUE(ParseFeed(Feed("\"5.9\"", kInstaller, "null", kX64,
                               R"([{"version":"5.75","whats_new":{"en":"Old"}},)"
                               R"({"version":"5.9","whats_new":{"en":"Nine"}},)"
                               R"({"version":"5.8","whats_new":{"en":"Eight"}}])"),
                          "en", feed, true));
    EXPECT_EQ(feed.version, "5.9");
    EXPECT_EQ(feed.installerUrl, "https://example.org/dl/setup64.exe");
    EXPECT_EQ(feed.installerSize, 3072u);
    EXPECT_EQ(feed.portableUrl, "https://example.org/dl/portable64.zip");
    EXPECT_EQ(feed.portableSize, 5120u);
    EXPECT_EQ(feed.x64InstallerSize, 3072u);
    ASSERT_EQ(feed.releases.size(), 3u);
    EXPECT_EQ(feed.releases[0].version, "5.9");
    EXPECT_EQ(feed.releases[1].version, "5.8");
    EXPECT_EQ(feed.releases[2].version, "5.75");
    // The notes cover releases newer than the given version, newest first. The entry for 5.75
    // itself is left out, and asking from 5.9 leaves nothing.
    EXPECT_EQ(FormatReleaseNotes(feed, "5.75"), "Kestrivon 5.9\n\nNine\n\nKestrivon 5.8\n\nEight");
    EXPECT_EQ(FormatReleaseNotes(feed, "5.9"), "");

    // Without x64 asked for, the plain packages stay; a missing x64 portable
    // package leaves the portable address empty when x64 is asked for.
    ASSERT_TRUE(ParseFeed(Feed(), "en", feed, false));
    EXPECT_EQ(feed.installerUrl, "https://example.org/dl/setup.exe");
    // The plain portable package is present here but must not stand in for the missing x64 one. As
    // feed still holds the previous result, this also shows that the old portable address and size
    // are cleared.
    ASSERT_TRUE(ParseFeed(Feed("\"5.8\"", kInstaller, kPortable, X64With(kInstaller)), "en", feed, true));
    EXPECT_EQ(feed.portableUrl, "");
    EXPECT_EQ(feed.portableSize, 0u);
}

TEST(UpdateFeed, ChoosesTheReleaseTextForTheLanguage)
{
    struct L
    {
        // Holds the raw JSON of the whats_new value, so a case can give something other than an
        // object, as the last one does with a string.
        const char* whatsNew;
        const char* language;
        const char* expected; // nullptr: the feed is refused
    };
    // For pt_BR the key pt-BR is tried first, then pt, then en. A null or empty text moves on to
    // the next key, but a value of another type, such as the number 7, refuses the whole feed. In
    // the expected text for de the literal is split because "be" would otherwise be read as part
    // of the hex escape.
    const L cases[] = {
        {R"({"en":"E","pt":"P"})", "pt_BR", "P"},
        {R"({"en":"E","pt-BR":"B","pt":"P"})", "pt_BR", "B"},
        {R"({"en":"E","pt-BR":null,"pt":"P"})", "pt_BR", "P"},
        {R"({"en":"E","pt":""})", "pt_BR", "E"},
        {R"({"en":"E","pt":7})", "pt_BR", nullptr},
        // Keys are compared exactly once "_" became "-".
        {R"({"en":"E","pt_BR":"U"})", "pt_BR", "E"},
        {R"({"en":"E","de":"D"})", "fr", "E"},
        {R"({"en":"E","PT":"X"})", "pt", "E"},
        {R"({"en":"E","de":"\u00fcber"})", "de", "\xC3\xBC" "ber"},
        {R"("E")", "en", nullptr},
    };
    for (const L& c : cases) {
        FeedInfo feed;
        const std::string releases = std::string(R"([{"version":"5.8","whats_new":)") + c.whatsNew + "}]";
        const bool ok = ParseFeed(Feed("\"5.8\"", kInstaller, kPortable, kX64, releases), c.language, feed, true);
        // The ASSERT ends the test at the first wrong outcome, so the cases after it are not run.
        ASSERT_EQ(ok, c.expected != nullptr) << c.whatsNew;
        if (ok) {
            EXPECT_EQ(feed.releases[0].whatsNew, wxString::FromUTF8(c.expected)) << c.whatsNew;
        }
    }
}

TEST(UpdateFeed, AddressRule)
{
    // Letter case in the host name is ignored, and the www name is accepted next to the plain one.
    // Other subdomains, user names, fragments, blanks, quotes, backslashes and control characters
    // are refused, as is any port text other than 443, even an empty one after the colon.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/dl/a.zip", true},
        {"https://EXAMPLE.ORG/dl/a.zip", true},
        {"https://www.Example.org/dl/a.zip?x=1&y=2", true},
        {"https://example.org:443/a", true},
        {"https://example.org", true},
        {"http://example.org/a", false},
        {"ftp://example.org/a", false},
        {"https://example.net/a", false},
        {"https://evil.example.org/a", false},
        {"https://example.org.evil.example/a", false},
        {"https://example.org:8443/a", false},
        {"https://example.org:/a", false},
        {"https://user@example.org/a", false},
        {"https://user:pw@example.org/a", false},
        {"https://example.org/a#frag", false},
        {"https://example.org/a b", false},
        {"https://example.org/a\\b", false},
        {"https://example.org/a\"b", false},
        {"https://example.org/a\tb", false},
        {"https://example.org/a\nb", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(CheckUrl(url), ok) << url;
    // The prefix has 20 characters, so 2028 letters bring the address to exactly 2048, the longest
    // one accepted.
    const wxString longest = "https://example.org/" + wxString(2048 - 20, 'a');
    EXPECT_TRUE(CheckUrl(longest));
    EXPECT_FALSE(CheckUrl(longest + "a"));
}

TEST(UpdateFeed, VersionTextsAndOrder)
{
    std::array<std::uint32_t, 4> v;
    ASSERT_TRUE(ParseVersion("5.075", v));
    // Parts are read as plain numbers and missing ones become 0, so "5.075" gives the same 75 as
    // "5.75" would. The order of versions therefore cannot rest on these numbers alone, as the
    // pairs below show.
    EXPECT_EQ(v, (std::array<std::uint32_t, 4>{5, 75, 0, 0}));
    ASSERT_TRUE(ParseVersion("999999.0.1.2", v));
    EXPECT_EQ(v, (std::array<std::uint32_t, 4>{999999, 0, 1, 2}));
    // "1234567" fails for its seven digits, whereas the six of 999999 passed above. Empty parts, a
    // fifth part, blanks and signs are refused as well.
    for (const char* bad : {"1.2.3.4.5", "1234567", "5.8a", "5.8.", ".5", "5..8", "", "5 .8", "-5"})
        EXPECT_FALSE(ParseVersion(bad, v)) << bad;
    EXPECT_FALSE(ParseVersion(wxString(49, '1').insert(1, "."), v));
    // The second part has 46 digits, yet they are all zeros, so leading zeros do not count toward
    // the limit on digits.
    EXPECT_TRUE(ParseVersion("1." + wxString(46, '0'), v)) << "48 characters pass";

    // The minor part compares like the digits after a decimal point: 8 beats 75 as .8 beats .75,
    // and 075 is less than 75. The first part compares as a number, so 10 is above 9, and the
    // later parts only matter when the first two are equal.
    const std::pair<const char*, const char*> newer[] = {
        {"5.8", "5.75"}, {"5.75", "5.7"}, {"5.75", "5.075"}, {"5.75.0.1", "5.75"}, {"6", "5.99"},
        {"5.75.1", "5.75.0.9"}, {"10.0", "9.9"},
    };
    for (const auto& [a, b] : newer) {
        EXPECT_TRUE(IsNewerVersion(a, b)) << a << " > " << b;
        EXPECT_FALSE(IsNewerVersion(b, a)) << b << " > " << a;
    }
    // Trailing zeros of the minor part, missing parts and a leading zero in the first part make no
    // difference, which fits the decimal reading.
    for (const auto& [a, b] : {std::pair{"5.70", "5.7"}, std::pair{"5", "5.0"}, std::pair{"05.7", "5.70.0.0"}})
        EXPECT_TRUE(IsSameVersion(a, b)) << a << " == " << b;
    // A text that is no version is neither newer nor older than anything, so a broken version
    // cannot lead to an offer.
    EXPECT_FALSE(IsNewerVersion("x", "1"));
    EXPECT_FALSE(IsNewerVersion("2", "x"));
    // The digits come back without trailing zeros, 750 as 75, and a version without a minor part
    // gives an empty text.
    EXPECT_EQ(GetMinorDigits("5.750.3"), "75");
    EXPECT_EQ(GetMinorDigits("5"), "");
    // UpdateClientTest uses 5.75 as "the same version" and 5.9 as a newer one, so a change of the
    // program's version affects those tests as well.
    EXPECT_EQ(GetCurrentVersion(), "5.75");
}

TEST(UpdateFeed, FeedAddressCarriesTheLinkQuery)
{
    // The query of the link is carried over unchanged while the path is replaced by that of the
    // feed. The result has to satisfy the same address rule as the packages, which the last line
    // checks.
    const wxString url = FeedUrl("https://example.org/?utm_nooverride=1&ver=5.7.5&days=3&runs=9&lng=en&ar=x64");
    EXPECT_EQ(url, "https://example.org/download/kestrivon-update.json?utm_nooverride=1&ver=5.7.5&days=3&runs=9"
                   "&lng=en&ar=x64");
    EXPECT_TRUE(CheckUrl(url));
}
