#include "core/rtf/RtfWriter.h"
#include "core/snippets/DocumentMacroText.h"
#include "core/snippets/SnippetMacros.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// 2026-03-04 13:45:06 UTC, with the process on UTC.
constexpr std::time_t kNow = 1772631906;

// Counts the reads of the time.
class CountingClock final : public Clock
{
public:
    std::int64_t SteadyMs() const override { return m_time.SteadyMs(); }
    std::int64_t WallSeconds() const override
    {
        ++reads;
        return m_time.WallSeconds();
    }
    mutable int reads = 0;

private:
    TestClock m_time{1000, kNow};
};

class Macros : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        env.clock = &clock;
        env.random = [this] { return randoms.empty() ? 0 : randoms[next++ % randoms.size()]; };
        env.clipboardText = [this] { return clipboard; };
        env.clipTextById = [](int id) { return id == 7 ? wxString("clip seven") : wxString(); };
        env.clipTextByAge = [](int n) { return n == 1 ? wxString("newest") : wxString(); };
        env.environment = [](const wxString& name) { return name == "PATH" ? wxString("/bin") : wxString(); };
    }
    std::string Expand(const wxString& text, MacroResult expected = MacroResult::Expanded)
    {
        StringMacroText t(text);
        EXPECT_EQ(ExpandMacros(t, env), expected);
        return t.Text().utf8_string();
    }

    MacroEnvironment env;
    std::vector<int> randoms;
    size_t next = 0;
    CountingClock clock;
    wxString clipboard;
};

TEST_F(Macros, TheValues)
{
    const std::string date = FormatExTime("%x", "", kNow).utf8_string();
    const std::string time = FormatExTime("%X", "", kNow).utf8_string();
    randoms = {32767};
    clipboard = "x {{CLIPTEXT}} y";
    struct Case
    {
        const char* in;
        std::string out;
    } cases[] = {
        {"{{date}} {{Date}} {{DATE}} {{Dates}}", date + " " + date + " " + date + " {{Dates}}"},
        {"a{{REMARK see {{DATE}} }}b", "ab"},
        {"{{TIME}}|{{EXTIME %H:%M}}|{{EXTIME 100%}}", time + "|13:45|100"},
        {"{{EXTIME}}", FormatExTime("%c", "", kNow).utf8_string()},
        {"{{EXTIME %Q}}", kInvalidExTime},
        {"{{ENVVAR  PATH }}|{{EnvVar NOPE}}", "/bin|"},
        {"{{RANDOM}} {{RANDOM 10}} {{RANDOM 5,5}}", "99 10 5"},
        {"{{RANDOM 10, 1}} {{RANDOM x}}", std::string(kRandomError) + " " + kRandomError},
        {"{{RANDOM -2147483648, 2147483647}}", "-2147450881"},
        {"{{RANDOM 99999999999}}", "32768"},
        {"[{{CLIPTEXT}}]", "[x  y]"},
        {"{{CLIPTEXT 1}}|{{CLIPTEXT =7}}|{{CLIPTEXT = 0}}|{{CLIPTEXT =abc}}|{{CLIPTEXT = -5}}|{{CLIPTEXT 2}}",
         "newest|clip seven||||"},
        // Bad syntax stays as it is, and bounded.
        {"{{DATE no end {{DATE}}", "{{DATE no end {{DATE}}"},
        {"{{RANDOM {{DATE}} }}", kRandomError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Expand(c.in), c.out);
    }
}

TEST_F(Macros, RandomUsesTheWholeRangeMapping)
{
    struct Case
    {
        const char* params;
        int r;
        const char* value;
    } cases[] = {
        {"", 0, "1"},       {"", 32767, "99"},          {"1, 20000", 32767, "16384"},
        {"0, 40000", 32767, "32767"}, {"-5, -5", 123, "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(ExpandRandomMacro(c.params, [&c] { return c.r; }), c.value);
    }
}

// Every DATE and TIME of one expansion shows the same instant.
TEST_F(Macros, OneInstantPerExpansion)
{
    Expand("{{DATE}} {{TIME}} {{EXTIME %S}} {{DATE}}");
    EXPECT_EQ(clock.reads, 1);
}

TEST_F(Macros, FindingNestedMacros)
{
    const wxString text = "ab{{Remark x {{Date}} y}}cd";
    const FoundMacro m = FindMacro(text, "REMARK");
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.start, 2u);
    EXPECT_EQ(m.end, text.length() - 2);
    EXPECT_EQ(m.parameters, "x {{Date}} y");
    EXPECT_FALSE(FindMacro("{{Time:}} {{ExTime}}", "TIME").found);
    EXPECT_EQ(CountMacroOpenings("{{DATE}} {{random 1}} {{Dates}} {{TIME"), 3u);
}

// A clipboard text holding the CLIPTEXT macro used to be expanded again
// and again (101 times in each of three passes); the inserted text loses
// each whole CLIPTEXT macro instead, in any case, and nothing else.
TEST_F(Macros, ClipboardTextCannotExpandItself)
{
    const struct {
        const char* clipboard;
        const char* expanded;
    } cases[] = {
        {"<{{ClipText}}|{{cliptext 1}}|{{CLIPTEXT}}>", "<||>"},
        {"a {{CLIPTEXT = 12}} b {{CLIPTEXT  3 }} c", "a  b  c"},
        {"{{CLIPTEXT {{DATE}} x}}!", "!"},
        // Not macros: kept as they are.
        {"{{CLIPTEXTS}} {{CLIPTEXT", "{{CLIPTEXTS}} {{CLIPTEXT"},
        {"{{CLIPTEXT x", "{{CLIPTEXT x"},
    };
    for (const auto& c : cases) {
        clipboard = wxString::FromUTF8(c.clipboard);
        EXPECT_EQ(Expand("{{CLIPTEXT}}"), wxString::FromUTF8(c.expanded)) << c.clipboard;
    }
}

TEST_F(Macros, OutputIsCapped)
{
    clipboard = wxString('x', 1024 * 1024);
    wxString snippet;
    for (int i = 0; i < 20; ++i)
        snippet += "{{CLIPTEXT}}";
    StringMacroText t(snippet);
    EXPECT_EQ(ExpandMacros(t, env), MacroResult::TooLarge);
    EXPECT_LE(t.Text().length(), kMacroOutputLimit);
    EXPECT_TRUE(t.Text().EndsWith("{{CLIPTEXT}}"));
}

TEST_F(Macros, ExTimeBoundsAndLocales)
{
    // Over 4,096 characters of result.
    wxString longFormat;
    for (int i = 0; i < 1100; ++i)
        longFormat += "%Y";
    EXPECT_EQ(FormatExTime(longFormat, "", kNow), kInvalidExTime);
    // Trailing percent signs go, a trailing "%%" too; nothing left is no format.
    EXPECT_EQ(FormatExTime("%Y-%m-%d %%", "", kNow), "2026-03-04 ");
    EXPECT_EQ(FormatExTime("%", "", kNow), kInvalidExTime);

    // An unknown locale formats in the current one and leaves it alone.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(FormatExTime("%H:%M", "xx_NOPE.UTF-8", kNow), "13:45");
    EXPECT_EQ(FormatExTime("%H:%M", "C", kNow), "13:45");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

} // namespace

namespace {

// A string that counts how often the expansion reads it whole and how it
// is changed.
class CountingText : public MacroText
{
public:
    explicit CountingText(wxString text) : m_inner(std::move(text)) {}
    const wxString& GetText() override
    {
        ++reads;
        return m_inner.GetText();
    }
    void Replace(size_t from, size_t to, const wxString& value) override
    {
        ++singleReplaces;
        m_inner.Replace(from, to, value);
    }
    void ReplaceAll(const std::vector<MacroReplacement>& replacements) override
    {
        ++sweeps;
        m_inner.ReplaceAll(replacements);
    }
    const wxString& Text() const { return m_inner.Text(); }

    int reads = 0;
    int singleReplaces = 0;
    int sweeps = 0;

private:
    StringMacroText m_inner;
};

} // namespace

// The work of an expansion must not grow with macros times text: the text
// is read and rebuilt a fixed number of times (once per name and pass),
// however many macros it holds. Per-macro rewrites made 1 MB of macros take
// seconds.
TEST_F(Macros, ExpansionSweepsTheTextOncePerName)
{
    randoms = {0};
    clipboard = "{{RANDOM 7,7}}";
    wxString text;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        text += "{{RANDOM 3,3}}{{REMARK x}}.{{CLIPTEXT}}";
        expected += "3.7";
    }
    CountingText t(text);
    EXPECT_EQ(ExpandMacros(t, env), MacroResult::Expanded);
    // CLIPTEXT stops at its limit of 101 a pass; the rest waits for the next.
    EXPECT_EQ(t.singleReplaces, 0);
    EXPECT_LE(t.reads, 3 * 7);
    EXPECT_LE(t.sweeps, 3 * 7);
    const std::string out = t.Text().utf8_string();
    EXPECT_EQ(out.substr(0, 303 * 3), expected.substr(0, 303 * 3));
    EXPECT_EQ(out.find("RANDOM"), std::string::npos);
    EXPECT_EQ(out.find("REMARK"), std::string::npos);
}

// Rebuilding a rich text in one sweep gives what replacing back to front
// gives: formats, paragraph ends inside and around ranges, line ends in
// values, ranges at the ends.
TEST(DocumentMacros, OneSweepEqualsReplacingOneByOne)
{
    rtf::Document doc;
    rtf::CharFormat bold;
    bold.bold = true;
    rtf::CharFormat red;
    red.colour = 0xFF0000;
    doc.paragraphs.resize(4);
    doc.paragraphs[0].runs = {{bold, "ab{{"}, {{}, "X}}cd"}};
    doc.paragraphs[1].align = rtf::Align::Center;
    doc.paragraphs[1].runs = {{red, "ef"}, {bold, "gh"}};
    doc.paragraphs[2].align = rtf::Align::Right;
    doc.paragraphs[3].runs = {{{}, "ij{{Y}}"}};
    const wxString plain = doc.PlainText();
    const std::vector<std::vector<MacroReplacement>> cases = {
        {{2, 7, "v"}},
        {{0, 1, ""}, {2, 7, "one\ntwo"}, {9, 12, "Z"}},
        {{8, 11, "joined"}},
        {{5, 15, "a\r\nb\rc"}, {15, 16, ""}},
        {{0, 0, "start"}, {plain.length(), plain.length(), "end\n"}},
        {{16, plain.length(), "tail"}},
        {{3, 3, ""}, {4, 9, "x"}, {9, 10, "y\n"}, {10, 14, ""}},
    };
    for (const auto& replacements : cases) {
        SCOPED_TRACE(replacements.front().value.utf8_string() + "@" + std::to_string(replacements.front().from));
        DocumentMacroText oneByOne(doc);
        for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
            oneByOne.Replace(it->from, it->to, it->value);
        DocumentMacroText sweep(doc);
        sweep.ReplaceAll(replacements);
        EXPECT_EQ(sweep.GetText(), oneByOne.GetText());
        EXPECT_EQ(sweep.GetText(), sweep.Document().PlainText());
        EXPECT_TRUE(sweep.Document() == oneByOne.Document()) << rtf::Write(sweep.Document()) << "\n"
                                                             << rtf::Write(oneByOne.Document());
    }
}
