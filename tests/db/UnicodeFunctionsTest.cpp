/*
 * Checks the SQL functions, the LIKE operator and the NOCASE collation that the Unicode extension
 * adds to SQLite, and the mapping tables under them. The fixture registers the extension once,
 * then opens a new in-memory database for each test, so later connections pick it up at open. LIKE
 * is tested both through SQL and by direct calls to the matcher, first on fixed rows, then on
 * random texts against a slow matcher written from the definition. The last test needs a
 * connection without the extension, so it takes the registration away and puts it back.
 */
#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using unicodesql::Mapping;

class Unicode : public ::testing::Test
{
protected:
    // Registration must come before SetUp opens the database: SQLite runs automatic extensions
    // while a connection opens, so one that is already open would not get the functions.
    static void SetUpTestSuite() { RegisterUnicodeSqlExtension(); }
    void SetUp() override { db.Open(wxS(":memory:")); }

    // The first column of a one-row query as UTF-8, nullopt for NULL.
    std::optional<std::string> Text(const std::string& sql)
    {
        // NextRow has to run before column 0 is read, as the result set starts ahead of its first
        // row. The optional keeps SQL NULL apart from an empty string, which the NULL rows of the
        // tests rely on.
        wxSQLite3::ResultSet rs = db.ExecuteQuery(sql.c_str());
        EXPECT_TRUE(rs.NextRow()) << sql;
        if (rs.IsNull(0))
            return std::nullopt;
        return std::string(rs.GetString(0).utf8_str());
    }

    wxSQLite3::Database db;
};

TEST_F(Unicode, TablesHaveTheShapeOfTheUnicode52Data)
{
    // In each row blockSize times indexEntries is 65536 (32 * 2048 or 64 * 1024), one place for
    // every 16-bit unit. Only Unaccent maps a unit to more than one, so the other rows end in 0.
    struct Row { Mapping m; unicodesql::TableInfo want; };
    const Row rows[] = {
        {Mapping::Fold, {32, 2048, 69, 1001, 0}},
        {Mapping::Lower, {32, 2048, 67, 989, 0}},
        {Mapping::Upper, {64, 1024, 44, 997, 0}},
        {Mapping::Title, {64, 1024, 44, 997, 0}},
        {Mapping::Unaccent, {32, 2048, 243, 4413, 1044}},
    };
    for (const Row& r : rows) {
        const auto got = unicodesql::GetTableInfo(r.m);
        SCOPED_TRACE(int(r.m));
        EXPECT_EQ(got.blockSize, r.want.blockSize);
        EXPECT_EQ(got.indexEntries, r.want.indexEntries);
        EXPECT_EQ(got.blocks, r.want.blocks);
        EXPECT_EQ(got.mappedCount, r.want.mappedCount);
        EXPECT_EQ(got.multiUnitCount, r.want.multiUnitCount);
    }
}

TEST_F(Unicode, ExampleMappings)
{
    struct Row { Mapping m; char16_t in; std::u16string want; };  // want empty: maps to itself
    // The mappings differ on the same input: U+0130 is left alone by Fold but lowered to i, and
    // U+01C6 gives U+01C4 in upper case but U+01C5 in title case. An empty result means
    // "unchanged", so a caller has to keep the input unit in that case and not drop it.
    const Row rows[] = {
        {Mapping::Fold, 0x0041, u"\u0061"}, {Mapping::Fold, 0x03C2, u"\u03C3"}, {Mapping::Fold, 0x1E9E, u"\u00DF"},
        {Mapping::Fold, 0x212A, u"\u006B"}, {Mapping::Fold, 0x10A0, u"\u2D00"}, {Mapping::Fold, 0x0130, u""},
        {Mapping::Fold, 0x00DF, u""},
        {Mapping::Lower, 0x0130, u"\u0069"}, {Mapping::Lower, 0x01C4, u"\u01C6"}, {Mapping::Lower, 0x03C2, u""},
        // Georgian capitals gained no lowercase link before Unicode 11.
        {Mapping::Upper, 0x0061, u"\u0041"}, {Mapping::Upper, 0x0131, u"\u0049"}, {Mapping::Upper, 0x01C6, u"\u01C4"},
        {Mapping::Upper, 0x00DF, u""}, {Mapping::Upper, 0x10D0, u""},
        {Mapping::Title, 0x0061, u"\u0041"}, {Mapping::Title, 0x01C4, u"\u01C5"}, {Mapping::Title, 0x01C5, u""},
        {Mapping::Title, 0x01C6, u"\u01C5"},
        {Mapping::Unaccent, 0x00E9, u"e"}, {Mapping::Unaccent, 0x0401, u"\u0415"}, {Mapping::Unaccent, 0x2126, u"\u03A9"},
        {Mapping::Unaccent, 0xFF21, u"A"}, {Mapping::Unaccent, 0x00A0, u" "}, {Mapping::Unaccent, 0x3000, u" "},
        {Mapping::Unaccent, 0xFB01, u"fi"}, {Mapping::Unaccent, 0x00BD, u"1\u20442"}, {Mapping::Unaccent, 0x01C4, u"DZ"},
        {Mapping::Unaccent, 0xF900, u"\u8C48"}, {Mapping::Unaccent, 0x00D8, u"O"}, {Mapping::Unaccent, 0x0141, u"L"},
        {Mapping::Unaccent, 0x0192, u"f"}, {Mapping::Unaccent, 0x0253, u"b"}, {Mapping::Unaccent, 0x0492, u"\u0413"},
        {Mapping::Unaccent, 0x00C6, u"AE"}, {Mapping::Unaccent, 0x00E6, u"ae"}, {Mapping::Unaccent, 0x0152, u"OE"},
        {Mapping::Unaccent, 0x0153, u"oe"}, {Mapping::Unaccent, 0xAC00, u""}, {Mapping::Unaccent, 0x0041, u""},
        {Mapping::Unaccent, 0x0301, u""}, {Mapping::Unaccent, 0x0378, u""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.m) << " U+" << std::hex << int(r.in));
        EXPECT_EQ(std::u16string(unicodesql::MapUnit(r.m, r.in)), r.want);
    }
    // A single unit can grow to 18, so output space cannot be sized from the input length. Only
    // the length is compared here.
    EXPECT_EQ(unicodesql::MapUnit(Mapping::Unaccent, 0xFDFA).size(), 18u);
}

TEST_F(Unicode, ScalarFunctions)
{
    struct Row { const char* sql; std::optional<std::string> want; };
    // The mappings work on one character at a time: title('hello') raises every letter, not just
    // the first, and ß stays as it is in upper(). A number is returned as text, NULL stays NULL,
    // and the expected result ends at an embedded NUL. U+10428 has an upper case form in Unicode
    // but passes unchanged, as it lies above U+FFFF.
    const Row rows[] = {
        {"SELECT unicode_version()", "5.2.0.15"},
        {"SELECT upper('\u01C6')", "\u01C4"},
        {"SELECT title('\u01C6')", "\u01C5"},
        {"SELECT lower('\u0130')", "i"},
        {"SELECT fold('\u1E9E')", "\u00DF"},
        {"SELECT upper('straße über')", "STRAßE ÜBER"},
        {"SELECT title('hello')", "HELLO"},
        {"SELECT lower('ÀÉÎ ПРИВЕТ')", "àéî привет"},
        {"SELECT unaccent('Æsop')", "AEsop"},
        {"SELECT unaccent('\uFB01')", "fi"},
        {"SELECT unaccent('\u00BD')", "1\u20442"},
        {"SELECT unaccent('Crème brûlée, Ёлка')", "Creme brulee, Елка"},
        {"SELECT upper(NULL)", std::nullopt},
        {"SELECT unaccent(NULL)", std::nullopt},
        {"SELECT upper(12)", "12"},
        {"SELECT upper('a' || char(0) || 'b')", "A"},
        {"SELECT unaccent('é' || char(0) || 'é')", "e"},
        // Surrogate halves have no mapping: characters above U+FFFF pass.
        {"SELECT upper('\U0001F600a\U00010428')", "\U0001F600A\U00010428"},
        {"SELECT unaccent('\U0001D400é')", "\U0001D400e"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Text(r.sql), r.want) << r.sql;
}

TEST_F(Unicode, LikeIgnoresCaseAndAccents)
{
    struct Row { const char* text; const char* pattern; const char* escape; std::optional<int> want; };
    // Characters are compared by key, and a key is a single character: Æ has the key a, so it
    // matches "a" but not "ae", although unaccent() spells it AE. '_' takes one whole character,
    // also one above U+FFFF, so "x_y" matches an x, an emoji and a y. The pattern "%_%_%_%" needs
    // at least three characters, so "ab" fails.
    const Row rows[] = {
        {"Straße", "%STRASSE%", nullptr, 0},  // ß has no simple folding
        {"Straße", "%STRAẞE%", nullptr, 1},
        {"ÉCOLE", "ecole", nullptr, 1},
        {"école", "ÉCOLE", nullptr, 1},
        {"Œuvre", "o%", nullptr, 1},
        {"Æ", "a", nullptr, 1},  // key of Æ is a
        {"Æ", "ae", nullptr, 0},
        {"Müller", "%muller%", nullptr, 1},
        {"ÉTÉ", "ete", nullptr, 1},
        {"Ёлка", "%ЕЛ%", nullptr, 1},
        {"abc", "a_c", nullptr, 1},
        {"abc", "a_", nullptr, 0},
        {"añc", "a_c", nullptr, 1},
        {"abc", "%%_%c", nullptr, 1},
        {"ab", "%_%_%_%", nullptr, 0},
        {"abcabd", "%ab_", nullptr, 1},
        {"", "%", nullptr, 1},
        {"", "_", nullptr, 0},
        {"50%", "50!%", "!", 1},
        {"500", "50!%", "!", 0},
        {"a_b", "a!_b", "!", 1},
        {"axb", "a!_b", "!", 0},
        {"a!", "a!!", "!", 1},
        {"abc", "abc!", "!", 0},  // pattern ends after the escape
        {"x%", "%!%", "!", 1},
        {"a%", "a%%", "%", 1},  // an escape equal to a wildcard makes it literal
        {"ab", "a%%", "%", 0},
        {"a€b", "a€€b", "€", 1},
        {"a€€b", "a€€b", "€", 0},
        {"a€b", "a€_b", "€", 0},
        {"a_b", "a€_b", "€", 1},
        {"\U0001F600", "\U0001F600", nullptr, 1},
        {"\U0001F600", "\U0001F601", nullptr, 0},
        {"x\U0001F600y", "x_y", nullptr, 1},
        {"x\U0001F600y", "%\U0001F600%", nullptr, 1},
    };
    for (const Row& r : rows) {
        wxSQLite3::Statement st = db.PrepareStatement(r.escape ? "SELECT ? LIKE ? ESCAPE ?" : "SELECT ? LIKE ?");
        st.Bind(1, r.text);
        st.Bind(2, r.pattern);
        if (r.escape)
            st.Bind(3, r.escape);
        // Every row holds a value, so the dereference is valid; NULL operands have their own test
        // below.
        EXPECT_EQ(st.ExecuteScalar(), *r.want) << r.text << " LIKE " << r.pattern;
        // The matcher takes the escape as a code point, with 0 for none. The string is decoded
        // first because € is three bytes in UTF-8 and its first byte alone would be a different
        // character.
        const std::uint32_t escape = r.escape ? std::uint32_t(wxString::FromUTF8(r.escape)[0].GetValue()) : 0;
        // The argument order is the reverse of the SQL text: pattern first, then the text.
        EXPECT_EQ(unicodesql::LikeMatch(r.pattern, r.text, escape),
                  *r.want != 0)
            << r.text << " LikeMatch " << r.pattern;
    }
}

// After '%' the match skips ahead in blocks of 16 bytes: the character it
// looks for may sit at any offset of a block, at a block's end, in a short
// tail, or be a non-ASCII character (or a stray byte) whose key is ASCII.
TEST_F(Unicode, LikeAfterWildcardFindsTheCharacterAtEveryPosition)
{
    struct Row { std::string text; std::string pattern; const char* escape; bool want; };
    std::vector<Row> rows;
    // Run lengths 0 to 40 move the sought character through two full 16-byte blocks and into a
    // third.
    for (int n = 0; n <= 40; ++n) {
        const std::string run(size_t(n), '-');
        rows.push_back({run + "Xyz" + "-----", "%xyz%", nullptr, true});
        rows.push_back({run + "xyZ", "%XYZ", nullptr, true});
        rows.push_back({run + "xy", "%xyz%", nullptr, false});
        // A false start: x and y match but q does not, so the search has to go on through the rest
        // of the run and still fail.
        rows.push_back({run + "xyq" + run, "%xyz%", nullptr, false});
        rows.push_back({run + "É" + "t", "%et", nullptr, true});          // C3 89: key e
        rows.push_back({run + "\u212A" + "m", "%km", nullptr, true});     // Kelvin sign: key k
        rows.push_back({run + "ＡＢＣ", "%abc", nullptr, true});            // fullwidth: keys a b c
        rows.push_back({run + "Ёлка", "%елк%", nullptr, true});           // wanted key not ASCII
        rows.push_back({run + "елка", "%Ё%", nullptr, true});
        rows.push_back({run + "ёлка", "%ж%", nullptr, false});
        rows.push_back({run + "50%", "%0!%", "!", true});
        rows.push_back({run + "500", "%0!%", "!", false});
        // The second '%' starts its own search behind the a that the first one found.
        rows.push_back({run + "a" + run + "b", "%a%b", nullptr, true});
        // After '%' comes '_', so there is no particular character to skip ahead to.
        rows.push_back({run + "ab", "%_b", nullptr, true});
        // With n = 0 the text is empty and "%-" has no dash to find.
        rows.push_back({run, "%-", nullptr, n > 0});
    }
    // 100 bytes are six full blocks and a tail of four. The first text has no b anywhere, the
    // second has it just past the run.
    rows.push_back({std::string(100, 'a'), "%b%", nullptr, false});
    rows.push_back({std::string(100, 'a') + "B", "%b", nullptr, true});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text + " LIKE " + r.pattern);
        // The escapes in these rows are ASCII, so the first byte is already the code point.
        const std::uint32_t escape = r.escape ? std::uint32_t(r.escape[0]) : 0;
        EXPECT_EQ(unicodesql::LikeMatch(r.pattern, r.text, escape), r.want);
        wxSQLite3::Statement st = db.PrepareStatement(r.escape ? "SELECT ? LIKE ? ESCAPE ?" : "SELECT ? LIKE ?");
        st.Bind(1, r.text.c_str());
        st.Bind(2, r.pattern.c_str());
        if (r.escape)
            st.Bind(3, r.escape);
        EXPECT_EQ(st.ExecuteScalar(), r.want ? 1 : 0);
    }

    // Bytes that are not valid UTF-8 read as SQLite reads them: a stray
    // continuation byte 0xAA is U+00AA, whose key is a; a NUL is a character.
    const std::string bytes[] = {std::string(20, 'b') + "\xAA" + "z", std::string(17, 'q') + '\0' + "xy",
                                 std::string(30, 'q') + "\xC3"};
    EXPECT_TRUE(unicodesql::LikeMatch("%az", bytes[0], 0));
    EXPECT_FALSE(unicodesql::LikeMatch("%bz", bytes[0], 0));
    // The length 4 is given because a view made from the literal alone would stop at the NUL and
    // leave just "%".
    EXPECT_TRUE(unicodesql::LikeMatch(std::string_view("%\0xy", 4), bytes[1], 0));
    // The lone lead byte 0xC3 at the end counts as one character, so '_' can take it. For the same
    // reason "%qq" fails below: the last character is not a q.
    EXPECT_TRUE(unicodesql::LikeMatch("%q_", bytes[2], 0));
    EXPECT_FALSE(unicodesql::LikeMatch("%qq", bytes[2], 0));
}

// The code points of UTF-8 bytes, decoded as SQLite does.
std::vector<std::uint32_t> Decode(const std::string& s)
{
    std::vector<std::uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        // A byte below 0xC0 stands for itself, including a continuation byte without a lead: 0xAA
        // becomes U+00AA.
        std::uint32_t c = static_cast<unsigned char>(s[i++]);
        if (c >= 0xC0) {
            // The number of payload bits in the lead byte, 5 for a two-byte sequence down to 0 for
            // 0xFE and 0xFF. For é, bytes C3 A9, the lead leaves 3, and (3 << 6) + 0x29 is 0xE9.
            const std::uint32_t bits = c >= 0xFE ? 0 : c >= 0xFC ? 1 : c >= 0xF8 ? 2 : c >= 0xF0 ? 3 : c >= 0xE0 ? 4 : 5;
            c &= (1u << bits) - 1;
            // Takes as many continuation bytes as follow, not as many as the lead byte announces.
            // The cut-off sequence E2 82 therefore reads as (2 << 6) + 2, U+0082, and a following
            // 0xAA would still be drawn into it.
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
                c = (c << 6) + (static_cast<unsigned char>(s[i++]) & 0x3F);
            // Overlong forms of ASCII, surrogates and U+FFFE or U+FFFF become the replacement
            // character. A lone 0xC3 ends here too, as its payload is only 3.
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

// LIKE by its definition: every way of spreading '%' over the text is tried.
bool ReferenceLike(const std::vector<std::uint32_t>& p, size_t i, const std::vector<std::uint32_t>& t, size_t j,
                   std::uint32_t escape)
{
    // Answers whether the pattern from i on matches the text from j on. Wildcards are tested
    // before the escape, so the escape passed in must not be '%' or '_'.
    while (i < p.size()) {
        std::uint32_t c = p[i++];
        if (c == '%') {
            // k runs up to and including t.size(), so '%' can also take nothing or the whole rest;
            // without that last round "a%" would not match "a".
            for (size_t k = j; k <= t.size(); ++k)
                if (ReferenceLike(p, i, t, k, escape))
                    return true;
            return false;
        }
        if (c == '_') {
            if (j >= t.size())
                return false;
            ++j;
            continue;
        }
        if (c == escape) {
            // A pattern that ends right after its escape matches nothing.
            if (i >= p.size())
                return false;
            // The escaped character skips the wildcard tests above and is compared by key like an
            // ordinary one.
            c = p[i++];
        }
        if (j >= t.size() || unicodesql::Key(t[j]) != unicodesql::Key(c))
            return false;
        ++j;
    }
    // Text left over means no match, as only a '%' could have taken it.
    return j == t.size();
}

TEST_F(Unicode, LikeAgreesWithItsDefinitionOnRandomTexts)
{
    // Broken sequences are among the parts on purpose, and joining parts can change what they
    // mean: "\xC3" followed by "\xAA" reads as U+00EA, with the key e.
    const char* const textParts[] = {"a", "A", "b", "x", "é", "É", "ё", "Ж", "k", "\u212A", "\xAA", "\xC3",
                                     "\xE2\x82", "%", "!", "-", "----------------", "abababababababab"};
    const char* const patternParts[] = {"%", "%", "_", "a", "b", "x", "É", "ё", "K", "\xAA", "!%", "!!", "-"};
    // The fixed seed gives the same 20000 cases on every run, so a failure can be repeated.
    std::mt19937 rng(12);
    int matches = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text, pattern;
        for (int k = int(rng() % 12); k > 0; --k)
            text += textParts[rng() % std::size(textParts)];
        for (int k = 1 + int(rng() % 5); k > 0; --k)
            pattern += patternParts[rng() % std::size(patternParts)];
        const std::uint32_t escape = rng() % 2 ? '!' : 0;
        // The matcher takes 0 for "no escape"; the reference has no such value and gets
        // 0xFFFFFFFF, which no character in these texts equals. Without an escape the part "!%" is
        // a plain ! and a wildcard.
        const bool want = ReferenceLike(Decode(pattern), 0, Decode(text), 0, escape ? escape : 0xFFFFFFFF);
        ASSERT_EQ(unicodesql::LikeMatch(pattern, text, escape), want)
            << "'" << text << "' LIKE '" << pattern << "'" << (escape ? " ESCAPE '!'" : "");
        matches += want;
    }
    // Both outcomes occur often enough for the comparison to mean something.
    EXPECT_GT(matches, 500);
    // 20000 - 500 is 19500, so misses have to pass the same bar as matches.
    EXPECT_LT(matches, 19500);
}

TEST_F(Unicode, LikeNullsAndErrors)
{
    // NULL in any of the three operands makes the result NULL, not 0 and not an error.
    EXPECT_EQ(Text("SELECT NULL LIKE 'a'"), std::nullopt);
    EXPECT_EQ(Text("SELECT 'a' LIKE NULL"), std::nullopt);
    EXPECT_EQ(Text("SELECT 'a' LIKE 'a' ESCAPE NULL"), std::nullopt);

    // Length is counted in characters: none and two are refused, while 'é', two bytes but one
    // character, is accepted further down.
    for (const char* escape : {"''", "'ab'", "'é!'"}) {
        try {
            db.ExecuteScalar(("SELECT 'a' LIKE 'a' ESCAPE " + std::string(escape)).c_str());
            // Reached only if the statement did not throw.
            ADD_FAILURE() << escape;
        } catch (const wxSQLite3::Exception& e) {
            EXPECT_EQ(e.GetErrorCode(), SQLITE_ERROR);
            EXPECT_EQ(e.GetMessage(), "ESCAPE expression must be a single character");
        }
    }
    // The escape is compared as a code point, not by key.
    EXPECT_EQ(db.ExecuteScalar("SELECT 'É' LIKE 'éÉ' ESCAPE 'é'"), 1);
    // The pattern stands for a single literal É, so a text of two characters cannot match.
    EXPECT_EQ(db.ExecuteScalar("SELECT 'éÉ' LIKE 'éÉ' ESCAPE 'é'"), 0);

    wxSQLite3::Statement st = db.PrepareStatement("SELECT ? LIKE ?");
    st.Bind(1, "x");
    // The limit is in bytes and inclusive: 50000 is still matched, 50001 raises the error.
    st.Bind(2, std::string(50000, '%').c_str());
    EXPECT_EQ(st.ExecuteScalar(), 1);
    st.Bind(2, std::string(50001, '%').c_str());
    try {
        st.ExecuteScalar();
        ADD_FAILURE() << "50001-byte pattern accepted";
    } catch (const wxSQLite3::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "LIKE or GLOB pattern too complex");
    }
}

TEST_F(Unicode, NoCaseOrdersByKeysInBothEncodings)
{
    // Already in the expected order. By key, Äpfel reads as apfel and comes before apple, and
    // éclair, a prefix of Eclairs once both are reduced to keys, comes before it.
    const std::vector<std::string> want = {"Äpfel", "apple", "apples", "Banana", "éclair", "Eclairs", "zebra", "Zoë"};
    for (const char* encoding : {"UTF-8", "UTF-16le"}) {
        wxSQLite3::Database d;
        d.Open(wxS(":memory:"));
        // The encoding has to be set before the first table is created, as SQLite fixes it from
        // then on. The two encodings call separate collation registrations.
        d.ExecuteUpdate(wxString::Format("PRAGMA encoding='%s'", encoding));
        d.ExecuteUpdate("CREATE TABLE t(x TEXT COLLATE NOCASE); CREATE INDEX tx ON t(x)");
        wxSQLite3::Statement ins = d.PrepareStatement("INSERT INTO t VALUES(?)");
        // Rows go in backwards, so the right order can only come from the collation.
        for (auto it = want.rbegin(); it != want.rend(); ++it) {
            ins.Bind(1, it->c_str());
            ins.ExecuteUpdate();
        }
        // Has the same key as apple, so the order between the two is not defined. It is left out
        // of the ordered list and only counted.
        ins.Bind(1, "APPLE");
        ins.ExecuteUpdate();
        std::vector<std::string> got;
        // The explicit BINARY is needed because the column's own NOCASE would drop "apple" along
        // with "APPLE".
        wxSQLite3::ResultSet rs = d.ExecuteQuery("SELECT x FROM t WHERE x <> 'APPLE' COLLATE BINARY ORDER BY x");
        while (rs.NextRow())
            got.emplace_back(rs.GetString(0).utf8_str());
        EXPECT_EQ(got, want) << encoding;
        EXPECT_EQ(d.ExecuteScalar("SELECT count(*) FROM t WHERE x = 'apple'"), 2) << encoding;
        EXPECT_EQ(d.ExecuteScalar("SELECT count(*) FROM t WHERE x = 'ÉCLAIR'"), 1) << encoding;
        EXPECT_EQ(d.ExecuteScalar("SELECT 'apple' = 'APPLE' COLLATE NOCASE"), 1);
        // Checks among other things that the entries of index tx are in collation order and
        // complete, which an inconsistent comparison during the inserts would spoil.
        wxSQLite3::ResultSet ok = d.ExecuteQuery("PRAGMA integrity_check");
        ASSERT_TRUE(ok.NextRow());
        EXPECT_EQ(ok.GetString(0), "ok") << encoding;
    }
}

TEST_F(Unicode, NoCaseIsAConsistentOrder)
{
    // Texts whose characters differ in encoded length are where a byte-bounded
    // walk would break transitivity.
    const std::vector<std::string> texts = {"", "a", "A", "á", "aá", "az", "aZ", "ä", "b", "é", "e", "ee", "É",
                                            "\U0001F600", "\U0001F601", "a\U0001F600", "ß", "ss", "z", "ÿ"};
    // Only the sign of a comparison carries meaning, so results are reduced to -1, 0 or 1 before
    // they are compared.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& a : texts)
        for (const auto& b : texts) {
            const int ab = sign(unicodesql::CompareNoCase(a, b));
            // Swapping the operands must flip the sign; for a text against itself this demands 0.
            EXPECT_EQ(ab, -sign(unicodesql::CompareNoCase(b, a))) << a << " / " << b;
            for (const auto& c : texts) {
                // Transitivity over all triples: a <= b and b <= c must give a <= c. SQLite's
                // indexes and sorting depend on it.
                if (ab <= 0 && sign(unicodesql::CompareNoCase(b, c)) <= 0) {
                    EXPECT_LE(unicodesql::CompareNoCase(a, c), 0) << a << " " << b << " " << c;
                }
            }
        }
    // "aá" is three bytes and "az" two, but the second character decides, not the byte length.
    EXPECT_LT(unicodesql::CompareNoCase("aá", "az"), 0);
    EXPECT_LT(unicodesql::CompareNoCase("app", "apple"), 0);
    EXPECT_EQ(unicodesql::CompareNoCase("Apple", "aPPLE"), 0);
    // The two emoji share their first UTF-16 surrogate and differ only in the second, so a
    // comparison has to look at the whole character.
    EXPECT_NE(unicodesql::CompareNoCase("\U0001F600", "\U0001F601"), 0);
}

TEST_F(Unicode, EveryNewConnectionCarriesTheFunctions)
{
    // A connection opened directly through SQLite, not through our layer.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT 'Müller' LIKE '%MULLER%', unicode_version()", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    // The text belongs to the statement and is valid only until it is finalized, so it is compared
    // first.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "5.2.0.15");
    // The statement goes before the connection, as sqlite3_close refuses to close while one is
    // still open.
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

// A function that cannot be registered (here: a built-in one replaced while a
// statement runs) must not keep the collations away.
TEST(UnicodeRegistration, CollationsAreAddedWhenAFunctionFails)
{
    ASSERT_EQ(sqlite3_initialize(), SQLITE_OK); // cancelling needs the library's mutexes
    // Without this the connection below would get the extension while opening, and there would be
    // no failed registration to observe. The result tells whether it was registered, so that the
    // same state can be restored.
    const bool wasAuto = sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&InitUnicodeSqlExtension)) != 0;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // Put back right after the open, as tests that run later need it; the connection already open
    // is not affected.
    if (wasAuto)
        RegisterUnicodeSqlExtension();
    // Makes comparisons on this connection look for the UTF-16 collation, the one under test.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA encoding = 'UTF-16le';", nullptr, nullptr, nullptr), SQLITE_OK);

    sqlite3_stmt* running = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT 1 UNION ALL SELECT 2;", -1, &running, nullptr), SQLITE_OK);
    // Stopping at the first of two rows keeps the statement active, and SQLite refuses to replace
    // an existing function or collation while one is.
    ASSERT_EQ(sqlite3_step(running), SQLITE_ROW);
    // "like" and the UTF-8 NOCASE are built in and busy; the UTF-16 NOCASE,
    // the last registration, is new and goes through.
    EXPECT_EQ(InitUnicodeSqlExtension(db), SQLITE_OK);
    sqlite3_finalize(running);

    sqlite3_stmt* compare = nullptr;
    // The built-in NOCASE folds only ASCII letters and would find 'été' and 'ETE' different, so a
    // 1 can only come from the added collation.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT '\xc3\xa9t\xc3\xa9' = 'ETE' COLLATE NOCASE;", -1, &compare, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(compare), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(compare, 0), 1) << "the UTF-16 NOCASE was not added";
    sqlite3_finalize(compare);
    sqlite3_close(db);
}

} // namespace
