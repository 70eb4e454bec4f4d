// RTF reading and writing: round trips, plain text, hostile input.

#include "core/rtf/RtfEditorLimits.h"
#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace rtf;

namespace {

Run R(const wxString& text, CharFormat f = {})
{
    return Run{std::move(f), text};
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The edit
// starts from a default format, and fields it does not touch keep their defaults.
CharFormat F(void (*edit)(CharFormat&))
{
    CharFormat f;
    edit(f);
    return f;
}

// Indents are left at their defaults; cases that need them build the Paragraph directly.
Paragraph P(std::vector<Run> runs, Align a = Align::Left)
{
    return Paragraph{a, std::move(runs)};
}

wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

// Turns a document into one line of text, so that a failed comparison shows which run or attribute
// differs. Run borders are part of the text: the same letters split differently do not compare
// equal. An unset colour prints nothing while black prints " c0", which keeps automatic and
// explicit black apart. The kept source in verbatim is not shown.
std::string Describe(const Document& d)
{
    std::string s;
    for (const Paragraph& p : d.paragraphs) {
        // The alignment is printed as the enumerator's number, so expected strings written out by
        // hand depend on the order of Align.
        s += "[align " + std::to_string(int(p.align)) + " indents " + std::to_string(p.indents.left) + ","
             + std::to_string(p.indents.right) + "," + std::to_string(p.indents.firstLine) + "]";
        for (const Run& r : p.runs) {
            const CharFormat& f = r.format;
            s += "(" + f.face.utf8_string() + " " + std::to_string(f.halfPoints) + (f.bold ? " b" : "")
                 + (f.italic ? " i" : "") + (f.underline ? " u" : "") + (f.strike ? " s" : "")
                 + (f.script == Script::Sub ? " sub" : f.script == Script::Super ? " super" : "")
                 + (f.colour ? " c" + std::to_string(*f.colour) : "")
                 + (f.highlight ? " h" + std::to_string(*f.highlight) : "") + ")'" + r.text.utf8_string() + "'";
        }
    }
    return s;
}

} // namespace

// Writes each document, reads it back and compares the two models. Neighbouring runs differ in
// format in every case, so the outcome does not depend on whether equal neighbours would be
// joined.
TEST(RtfCodec, RoundTripKeepsTheRunModel)
{
    struct Case { const char* name; Document doc; };
    // Sizes are in half points, so 10.5 pt is 21. The "colours" case sets 0x000000 explicitly next
    // to a run with no colour, and a newline inside a run stands for a line break, not for a new
    // paragraph. The empty document still has one paragraph, without runs.
    const Case cases[] = {
        {"effects", {{P({R("plain "), R("bold", F([](CharFormat& f) { f.bold = true; })),
                         R("italic", F([](CharFormat& f) { f.italic = true; })),
                         R("under", F([](CharFormat& f) { f.underline = true; })),
                         R("struck", F([](CharFormat& f) { f.strike = true; })),
                         R("all", F([](CharFormat& f) { f.bold = f.italic = f.underline = f.strike = true; }))})}}},
        {"sizes and faces", {{P({R("10.5 pt", F([](CharFormat& f) { f.halfPoints = 21; f.face = "Arial"; })),
                                 R("72 pt", F([](CharFormat& f) { f.halfPoints = 144; f.face = "Times New Roman"; })),
                                 R("wide face", F([](CharFormat& f) { f.face = U("ＭＳ 明朝"); }))})}}},
        {"colours", {{P({R("red", F([](CharFormat& f) { f.colour = 0xFF0000; })),
                         R("black on yellow", F([](CharFormat& f) { f.colour = 0x000000; f.highlight = 0xFFFF00; })),
                         R("auto on blue", F([](CharFormat& f) { f.highlight = 0x0000FF; }))})}}},
        {"half points, sub and superscript",
         {{P({R("10.5 pt", F([](CharFormat& f) { f.halfPoints = 21; })), R("H"),
              R("2", F([](CharFormat& f) { f.script = Script::Sub; f.halfPoints = 15; })), R("O x"),
              R("2", F([](CharFormat& f) { f.script = Script::Super; })), R(" 7.5 pt", F([](CharFormat& f) { f.halfPoints = 15; }))})}}},
        {"indents", {{Paragraph{Align::Left, {R("hanging")}, Indents{720, 0, -360}},
                      Paragraph{Align::Right, {R("both sides")}, Indents{1440, 2880, 0}},
                      Paragraph{Align::Justify, {R("first line")}, Indents{0, 0, 567}}, P({R("none")})}}},
        {"alignments", {{P({R("left")}, Align::Left), P({R("centre")}, Align::Center),
                         P({R("right")}, Align::Right), P({R("justified")}, Align::Justify)}}},
        {"non-ASCII and beyond U+FFFF",
         {{P({R(U("Größe Привет 日本語 €")), R(U("😀 𝄞 𠀋"), F([](CharFormat& f) { f.bold = true; }))})}}},
        {"breaks, tabs, specials", {{P({R("a\tb\nc {braces} back\\slash ; semi")}), P({}), P({R("after empty")})}}},
        {"empty document", {{P({})}}},
    };
    for (const Case& c : cases) {
        const std::string rtf = Write(c.doc);
        // The loop variable is unsigned because a plain char may be signed; bytes from 0x80 up
        // would then be negative and pass the check.
        for (unsigned char ch : rtf)
            ASSERT_LT(ch, 0x80) << c.name << ": the writer keeps to ASCII";
        const ReadResult back = Read(rtf);
        EXPECT_EQ(back.error, ReadError::None) << c.name << ": " << ErrorName(back.error);
        EXPECT_EQ(Describe(back.doc), Describe(c.doc)) << c.name << "\n" << rtf;
        EXPECT_EQ(back.doc.PlainText(), c.doc.PlainText()) << c.name;
    }
}

TEST(RtfCodec, HiddenTextIsDroppedAndStaysDropped)
{
    // Both ways of ending hidden text are used: the first \v ends with its group, the second lasts
    // until \v0.
    const ReadResult r = Read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 shown {\\v secret}\\v more secret\\v0  again}");
    ASSERT_EQ(r.error, ReadError::None);
    // Two spaces remain: the one before the group, and the second one after \v0. The first one
    // after \v0 only ends the control word.
    EXPECT_EQ(r.doc.PlainText(), "shown  again");
    const ReadResult again = Read(Write(r.doc));
    EXPECT_EQ(again.doc, r.doc);
}

TEST(RtfCodec, ReadsFormatsOfOtherWriters)
{
    // A word processor's shape: generator and theme destinations, \lang,
    // \sa spacing, formatting switched off with parameter 0.
    const char* rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
        "{\\f1\\fswiss\\fprq2\\fcharset204{\\*\\panose 020b0604020202020204}Arial Cyr;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green176\\blue80;}\r\n"
        "{\\*\\generator Riched20 10.0.19041}{\\*\\themedata 0102abcd}\\viewkind4\\uc1 \r\n"
        "\\pard\\sa200\\sl276\\slmult1\\qc\\b\\f0\\fs22\\lang9 Bold\\b0  \\cf1 red\\cf0  "
        "\\f1\\'cf\\'f0\\'e8\\f0  \\ul u\\ulnone  \\highlight2 hi\\highlight0\\par\r\n"
        "\\pard\\qr\\i\\fs21 right\\par\r\n}\r\n";
    const ReadResult r = Read(rtf);
    ASSERT_EQ(r.error, ReadError::None) << ErrorName(r.error);
    // Two \par give three paragraphs, since the last \par opens an empty one.
    ASSERT_EQ(r.doc.paragraphs.size(), 3u);
    const Paragraph& p = r.doc.paragraphs[0];
    EXPECT_EQ(p.align, Align::Center);
    EXPECT_EQ(r.doc.paragraphs[1].align, Align::Right);
    // The three escaped bytes cf f0 e8 are Cyrillic because font 1 has charset 204. The document's
    // own code page, 1252, would give other letters.
    EXPECT_EQ(r.doc.PlainText(), U("Bold red При u hi\nright\n"));
    // The spaces between the words are runs of their own, as the formatting is switched off before
    // them. That puts "Bold" at 0, "red" at 2 and the Cyrillic word at 4.
    ASSERT_GE(p.runs.size(), 6u);
    EXPECT_EQ(p.runs[0].text, "Bold");
    EXPECT_TRUE(p.runs[0].format.bold);
    EXPECT_EQ(p.runs[0].format.face, "Calibri");
    EXPECT_EQ(p.runs[0].format.halfPoints, 22);
    EXPECT_EQ(p.runs[2].text, "red");
    // Entry 0 of the colour table is the empty one before the first semicolon and means automatic,
    // so \cf1 is the red entry.
    EXPECT_EQ(p.runs[2].format.colour, 0xFF0000u);
    EXPECT_EQ(p.runs[4].text, U("При"));
    EXPECT_EQ(p.runs[4].format.face, "Arial Cyr");
    const rtf::Run& hi = p.runs.back();
    EXPECT_EQ(hi.text, "hi");
    // \highlight2 picks the second colour after the empty entry: 0, 176, 80 is 0x00B050.
    EXPECT_EQ(hi.format.highlight, 0x00B050u);
    EXPECT_EQ(r.doc.paragraphs[1].runs[0].format.halfPoints, 21);

    // Text before any \f is in the default font; a font's name is in its own charset.
    const ReadResult names = Read("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 A;}{\\f1\\fcharset204 \\'c0\\'e1\\'e2;}}x\\f0 y}");
    ASSERT_EQ(names.error, ReadError::None);
    ASSERT_EQ(names.doc.paragraphs[0].runs.size(), 2u);
    // "x" comes before any \f, so \deff1 gives it font 1. The bytes of that font's name are
    // decoded with charset 204 although the document is plain \ansi.
    EXPECT_EQ(names.doc.paragraphs[0].runs[0].format.face, U("Абв"));
    EXPECT_EQ(names.doc.paragraphs[0].runs[1].format.face, "A");
    EXPECT_TRUE(r.doc.paragraphs[1].runs[0].format.italic);
}

TEST(RtfCodec, ReadsScriptsAndIndentsOfOtherWriters)
{
    const ReadResult r = Read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\li720\\fi-360\\ri240\\f0\\fs21 H{\\sub 2}O "
                              "x\\super 2\\nosupersub  y\\super z\\plain  w\\par\\pard next\\par\\lin300\\rin20 kept}");
    ASSERT_EQ(r.error, ReadError::None) << ErrorName(r.error);
    // \plain clears face and script and goes back to size 24, and since \pard resets only the
    // paragraph, "next" stays at 24. \lin and \rin are read like \li and \ri.
    EXPECT_EQ(Describe(r.doc), "[align 1 indents 720,240,-360](Arial 21)'H'(Arial 21 sub)'2'(Arial 21)'O x'"
                               "(Arial 21 super)'2'(Arial 21)' y'(Arial 21 super)'z'( 24)' w'"
                               "[align 1 indents 0,0,0]( 24)'next'[align 1 indents 300,20,0]( 24)'kept'");
    // Indents past any page are held to one.
    const ReadResult wide = Read("{\\rtf1\\li2000000000\\fi-2000000000 x}");
    ASSERT_EQ(wide.doc.paragraphs.size(), 1u);
    // Both signs are limited, so a huge negative first line indent ends at -kMaxIndent.
    EXPECT_EQ(wide.doc.paragraphs[0].indents, (Indents{kMaxIndent, 0, -kMaxIndent}));
}

TEST(RtfCodec, TablesAndPicturesPassThroughUntilTheTextChanges)
{
    // The model has no tables or pictures, so Read keeps the source beside the text it could
    // extract. Write gives that source back byte for byte as long as the document still says what
    // was read.
    const std::string table =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard before\\par"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two\\cell\\row"
        "\\pard after}";
    const std::string picture =
        "{\\rtf1\\ansi see {\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a} here"
        "{\\*\\shppict{\\pict\\wmetafile8 0100}}{\\object\\objemb{\\*\\objdata 01}{\\result r}}}";
    const std::string plain = "{\\rtf1\\ansi\\b bold\\b0  text}";
    for (const std::string& source : {table, picture}) {
        const ReadResult r = Read(source);
        ASSERT_EQ(r.error, ReadError::None) << source;
        EXPECT_EQ(Write(r.doc), source) << "unedited, what the model cannot hold is kept";
        Document copy = r.doc;
        EXPECT_EQ(Write(copy), source) << "a copy is the same document";

        Document edited = r.doc;
        // The edit goes straight into the run's field, so nothing announces it. Write has to find
        // out from the content that the kept source no longer fits.
        edited.paragraphs[0].runs[0].text += "!";
        const std::string rewritten = Write(edited);
        EXPECT_NE(rewritten, source);
        EXPECT_EQ(Read(rewritten).doc.PlainText(), edited.PlainText()) << "an edit is written from the model";

        Document restyled = r.doc;
        // The text stays the same here, so comparing plain text alone would miss the change and
        // return the old source.
        restyled.paragraphs[0].runs[0].format.bold = !restyled.paragraphs[0].runs[0].format.bold;
        EXPECT_NE(Write(restyled), source) << "a format change counts as an edit";
    }
    // Documents the model holds whole are written from the model.
    const ReadResult p = Read(plain);
    // Bold text fits the model completely, so no source is kept and the output need not match the
    // input's spelling.
    EXPECT_EQ(p.doc.verbatim, nullptr);
    EXPECT_NE(Write(p.doc), plain);
    // A source that was not read cleanly is never given back.
    EXPECT_EQ(Read("{\\rtf1 a{\\pict 00").doc.verbatim, nullptr);
    EXPECT_EQ(Read("{\\rtf1 a{\\pict 00}\\u99999 b}").doc.verbatim, nullptr);
}

TEST(RtfCodec, PlainTextExtraction)
{
    struct Case { const char* rtf; const char* text; };
    const Case cases[] = {
        {"{\\rtf1 Hello}", "Hello"},
        {"{\\rtf1 one\\par two\\line three\\tab four}", "one\ntwo\nthree\tfour"},
        {"{\\rtf1 a\r\nb\rc\nd}", "abcd"},
        {"{\\rtf1 \\b bold\\b0 ,\\i  x}", "bold, x"},
        {"{\\rtf1 esc \\\\ \\{ \\} ;}", "esc \\ { } ;"},
        {"{\\rtf1 a{\\*\\unknowndest skipped {\\nested too}}b}", "ab"},
        {"{\\rtf1 a\\unknownword42 b\\zzz c}", "abc"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}"
         "{\\info{\\title T}{\\author A}}body}", "body"},
        {"{\\rtf1\\ansi caf\\'e9 \\'80}", "café €"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", "Привет"},
        {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}", "あい"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset161 G;}}\\f1 \\'e1\\f0 \\'e1}", "αá"},
        {"{\\rtf1 \\u8364?\\uc2\\u8364 EU\\uc0\\u8364 x}", "€€€x"},
        {"{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
        {"{\\rtf1 \\u8364\\'80 after}", "€ after"},
        {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://example.org\"}{\\fldrslt link}} done}", "link done"},
        {"{\\rtf1 {\\upr{ansi twin}{\\*\\ud{unicode twin}}}}", "unicode twin"},
        {"{\\rtf1 {\\pntext\\f1 \\'b7\\tab}item}", "item"},
        {"{\\rtf1 \\~\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\_\\-}",
         "\xC2\xA0\xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x91"},
        {"{\\rtf1 a{\\pict\\wmetafile8\\bin4 {}\\x}b}", "ab"},
        {"{\\rtf1 cell1\\cell cell2\\cell\\row next}", "cell1\tcell2\t\nnext"},
        {"{\\rtf1 visible{\\v hidden}\\v hidden too\\v0 !}", "visible!"},
        {"{\\rtf1 a\\par}", "a\n"},
        {"  \r\n{\\rtf1 lead}", "lead"},
        {"{\\rtf1 kept} trailing junk", "kept"},
    };
    for (const Case& c : cases) {
        // Starts as an error no case expects, so the check also proves that ToPlainText sets it on
        // success.
        ReadError error = ReadError::TooDeep;
        const wxString text = ToPlainText(c.rtf, &error);
        EXPECT_EQ(error, ReadError::None) << c.rtf << ": " << ErrorName(error);
        EXPECT_EQ(text.utf8_string(), std::string(c.text)) << c.rtf;
    }
}

TEST(RtfCodec, HostileInputGivesBoundedResultAndFailure)
{
    // No group is ever closed, so the input is truncated as well. The depth limit must be hit
    // first, and the "x" at the end is never reached.
    const std::string deep = "{\\rtf1 abc" + std::string(100000, '{') + "x";
    const std::string longWord = "{\\rtf1 abc\\" + std::string(4 << 20, 'a') + " x}";
    const std::string longParam = "{\\rtf1 abc\\fs" + std::string(1 << 20, '9') + " x}";
    // 200000 \par with no text between them, to grow the paragraph list as fast as the input
    // allows.
    const std::string manyPars = "{\\rtf1 " + [] { std::string s; for (int i = 0; i < 200000; ++i) s += "\\par"; return s; }() + "}";
    // The expected text is what was read up to the point of failure, not an empty string.
    struct Case { const char* name; std::string rtf; ReadError error; const char* text; };
    const Case cases[] = {
        {"100000 nested groups", deep, ReadError::TooDeep, "abc"},
        {"\\bin with a huge count", "{\\rtf1 abc{\\pict\\bin4000000000 xyz}}", ReadError::BadBinary, "abc"},
        {"\\bin with a count past the end", "{\\rtf1 abc{\\pict\\bin20 xyz}}", ReadError::BadBinary, "abc"},
        {"negative \\bin", "{\\rtf1 abc\\bin-5 xyz}", ReadError::BadBinary, "abc"},
        {"truncated in a group", "{\\rtf1 abc{\\b def", ReadError::Truncated, "abcdef"},
        {"truncated in an escape", "{\\rtf1 abc\\'4", ReadError::Truncated, "abc"},
        {"truncated after a backslash", "{\\rtf1 abc\\", ReadError::Truncated, "abc"},
        {"\\u beyond 65535", "{\\rtf1 a\\u99999?b}", ReadError::BadUnicode, "a\xEF\xBF\xBD" "b"},
        {"\\u below -32768", "{\\rtf1 a\\u-40000?b}", ReadError::BadUnicode, "a\xEF\xBF\xBD" "b"},
        {"lone high surrogate", "{\\rtf1 a\\u-10179?b}", ReadError::BadUnicode, "a\xEF\xBF\xBD" "b"},
        {"lone low surrogate", "{\\rtf1 a\\u-8704?b}", ReadError::BadUnicode, "a\xEF\xBF\xBD" "b"},
        {"unknown code page", "{\\rtf1\\ansi\\ansicpg99999 caf\\'e9}", ReadError::UnknownCodePage, "caf\xEF\xBF\xBD"},
        {"megabytes of one control word", longWord, ReadError::WordTooLong, "abc"},
        {"megabytes of one parameter", longParam, ReadError::WordTooLong, "abc"},
        {"not RTF", "plain text {\\rtf1 x}", ReadError::NotRtf, ""},
        {"empty", "", ReadError::NotRtf, ""},
    };
    for (const Case& c : cases) {
        const ReadResult r = Read(c.rtf);
        EXPECT_EQ(r.error, c.error) << c.name << ": " << ErrorName(r.error);
        EXPECT_EQ(r.doc.PlainText().utf8_string(), std::string(c.text)) << c.name;
    }
    const ReadResult pars = Read(manyPars);
    EXPECT_EQ(pars.error, ReadError::None);
    // One more than the number of \par, as the text after the last one is a paragraph too. The
    // count is within the reader's bound, so no error is reported.
    EXPECT_EQ(pars.doc.paragraphs.size(), 200001u);
}

TEST(RtfCodec, CompleteSeparatesReplacedCharactersFromStoppedReads)
{
    // Complete tells whether the read got to the end, not whether it was free of errors: replaced
    // characters and an unknown code page leave it true, a truncated or non-RTF input makes it
    // false.
    EXPECT_TRUE(Read("{\\rtf1 x}").Complete());
    EXPECT_TRUE(Read("{\\rtf1 \\u99999?}").Complete());
    EXPECT_TRUE(Read("{\\rtf1\\ansicpg424242 x}").Complete());
    EXPECT_FALSE(Read("{\\rtf1 x").Complete());
    EXPECT_FALSE(Read("x").Complete());
    // A stop after a replaced character reports the stop.
    EXPECT_EQ(Read("{\\rtf1 \\u99999? {").error, ReadError::Truncated);
}

// Random damage to valid documents: the reader stays bounded, and whatever it
// reads, the writer writes so that it reads back the same.
TEST(RtfCodec, RandomMutationsStayBoundedAndRoundTrip)
{
    // The seeds already hold code pages, double-byte text, surrogates, fields, raw binary and
    // skipped groups, so small edits reach deep into the reader instead of failing at the header.
    std::vector<std::string> seeds = {
        "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1 Times;}}{\\colortbl;\\red9\\green8\\blue7;}"
        "\\pard\\qc\\f0\\fs21\\b\\'cf\\'f0\\b0\\cf1 x\\par\\ql\\f1\\u8364?\\uc2\\u-10179 ab\\u-8704 cd{\\v h}"
        "{\\*\\foo bar}{\\pict\\bin3 {}x}\\line\\tab e\\highlight1 f\\par}",
        "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0{\\field{\\*\\fldinst X}{\\fldrslt y}}{\\upr{a}{\\*\\ud{b}}}}",
    };
    {
        Document d{{P({R(U("Größe 😀 {x}\\ \ty"), F([](CharFormat& f) { f.bold = true; f.colour = 0x123456; }))},
                      Align::Justify)}};
        // One seed is the writer's own output, so its way of spelling things gets damaged too.
        seeds.push_back(Write(d));
    }
    // A fixed seed makes each run produce the same inputs, and the values are taken with % because
    // the standard's distributions may differ between libraries. The iteration number in a failure
    // is therefore enough to repeat it.
    std::mt19937 rng(20261214);
    // Mostly characters that mean something in RTF, so that inserted ones often change the
    // structure. The size used below is one less, to leave out the terminating zero.
    const char pieces[] = "{}\\';?-0123456789abuvcfx \r\n\x80\xE9";
    for (int iteration = 0; iteration < 10000; ++iteration) {
        std::string s = seeds[size_t(iteration) % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        // Cutting at position 0 can empty the string, and the modulo below would then divide by
        // zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 5) {
            case 0: s[at] = char(rng() & 0xFF); break;
            case 1: s.insert(at, 1, pieces[rng() % (sizeof(pieces) - 1)]); break;
            // erase and substr stop at the end of the string, so only the start position has to be
            // in range.
            case 2: s.erase(at, 1 + rng() % 16); break;
            case 3: s.insert(at, s.substr(at, rng() % 32)); break;
            case 4: s.resize(at); break;
            }
        }
        const ReadResult r = Read(s);
        // Damage to the opening can make the input no RTF at all. The document must then be empty,
        // and there is nothing to write back.
        if (r.error == ReadError::NotRtf) {
            ASSERT_TRUE(r.doc.paragraphs.empty());
            continue;
        }
        const wxString text = r.doc.PlainText();
        // Output may not outgrow input: a few bytes must not be able to ask for a large document.
        ASSERT_LE(text.length(), s.size() + 1) << "iteration " << iteration;
        ASSERT_LE(r.doc.paragraphs.size(), s.size() + 1) << "iteration " << iteration;
        const std::string written = Write(r.doc);
        const ReadResult again = Read(written);
        // The input may be broken, but what the writer makes of it must read without any error.
        ASSERT_EQ(again.error, ReadError::None) << "iteration " << iteration << ": " << ErrorName(again.error);
        ASSERT_EQ(Describe(again.doc), Describe(r.doc)) << "iteration " << iteration << "\ninput: " << s
                                                        << "\nwritten: " << written;
    }
}

// A document's structure is bounded, not its text: past the bounds format
// changes no longer open runs and paragraph ends become line breaks, every
// character is kept, and the result says so. Keeping every run made 10 MB
// of alternating bold cost 40 times its size.
TEST(RtfCodec, RunsAndParagraphsAreBoundedTextIsKept)
{
    // Each unit is repeated 100 times more than its bound. The first one holds two format changes,
    // so it asks for about twice kMaxRuns.
    struct Case
    {
        const char* what;
        const char* unit;
        size_t count;
    } cases[] = {
        {"format changes", "\\b x\\b0 y", rtf::kMaxRuns},
        {"paragraph ends", "z\\par ", rtf::kMaxParagraphs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string in = "{\\rtf1 ";
        for (size_t i = 0; i < c.count + 100; ++i)
            in += c.unit;
        in += "}";
        const rtf::ReadResult r = rtf::Read(in);
        EXPECT_EQ(r.error, rtf::ReadError::TooManyRuns);
        // No character was lost, so the read counts as complete although the error is set.
        EXPECT_TRUE(r.Complete());
        size_t runs = 0;
        for (const rtf::Paragraph& p : r.doc.paragraphs)
            runs += p.runs.size();
        // A paragraph holds at least one run of its own.
        EXPECT_LE(runs, rtf::kMaxRuns + r.doc.paragraphs.size());
        EXPECT_LE(r.doc.paragraphs.size(), rtf::kMaxParagraphs);
        // Paragraph ends and the line breaks that replace them both appear as newlines. Removing
        // them leaves the letters, whose number must not depend on where the bound was met.
        wxString letters = r.doc.PlainText();
        letters.Replace("\n", "");
        // "x" and "y" make two letters per unit, "z" makes one.
        const size_t perUnit = std::string(c.unit).find('y') != std::string::npos ? 2 : 1;
        EXPECT_EQ(letters.length(), (c.count + 100) * perUnit);
    }
    // Below the bounds nothing is merged.
    const rtf::ReadResult small = rtf::Read("{\\rtf1 \\b x\\b0 y\\par z}");
    EXPECT_EQ(small.error, rtf::ReadError::None);
    ASSERT_EQ(small.doc.paragraphs.size(), 2u);
    EXPECT_EQ(small.doc.paragraphs[0].runs.size(), 2u);
}

// Fonts and colours beyond any cache of the writer keep their own entries,
// and a document switching among more code pages than any cache holds reads
// each text in its own code page.
TEST(RtfCodec, ManyFontsColoursAndCodePagesStayDistinct)
{
    rtf::Document doc;
    doc.paragraphs.resize(1);
    // Faces repeat after 1500 runs and colours after 700, so old entries are needed again long
    // after many others were used. Neighbours have different faces, so no two runs can be joined
    // and the counts must match.
    for (int i = 0; i < 3000; ++i) {
        rtf::CharFormat f;
        f.face = wxString::Format("Face %d", i % 1500);
        // The factor spreads the colours over all three channels; the largest, 699 * 0x1503 =
        // 0x395F31, still fits in 24 bits, so all 700 are distinct.
        f.colour = uint32_t(i % 700) * 0x1503u;
        doc.paragraphs[0].runs.push_back({f, wxString::Format("%d", i)});
    }
    const rtf::ReadResult back = rtf::Read(rtf::Write(doc));
    ASSERT_TRUE(back.Complete());
    ASSERT_EQ(back.doc.paragraphs.size(), 1u);
    ASSERT_EQ(back.doc.paragraphs[0].runs.size(), doc.paragraphs[0].runs.size());
    for (size_t i = 0; i < doc.paragraphs[0].runs.size(); ++i) {
        const rtf::Run& a = back.doc.paragraphs[0].runs[i];
        const rtf::Run& b = doc.paragraphs[0].runs[i];
        ASSERT_TRUE(a == b) << i << ": " << a.format.face << " " << a.format.colour.value_or(0) << " / "
                            << b.format.face << " " << b.format.colour.value_or(0);
    }

    // 200 code page switches come first, then text in two more. The bytes c4 e0 must be read as
    // 1251 and e9 as 1252, even though no text separates the switch from what came before.
    std::string in = "{\\rtf1";
    for (int cp = 100; cp < 300; ++cp)
        in += "\\ansicpg" + std::to_string(cp);
    in += "\\ansicpg1251 \\'c4\\'e0\\ansicpg1252 \\'e9}";
    const rtf::ReadResult mixed = rtf::Read(in);
    EXPECT_EQ(mixed.doc.PlainText(), wxString::FromUTF8("\xD0\x94\xD0\xB0\xC3\xA9"));
}

TEST(RtfEditorLimits, EachBoundRefusesOnItsOwn)
{
    // In order: characters, runs in all, paragraphs, characters in one paragraph, runs in one
    // paragraph.
    const EditorLimits limits{100, 6, 3, 40, 4};
    struct Case { const char* name; Document doc; bool fits; };
    // Makes n runs of the given length. Bold alternates so that neighbours stay separate runs.
    auto runs = [](size_t n, size_t chars) {
        std::vector<rtf::Run> out;
        for (size_t i = 0; i < n; ++i) {
            out.push_back(R(wxString('a', chars)));
            out.back().format.bold = i % 2 == 1;
        }
        return out;
    };
    // Each refused case breaks one bound and keeps within the others. Five runs in one paragraph
    // are still under six in all, 4 + 3 = 7 runs break only the total, and 20 * 4 + 21 = 101
    // characters are spread so that no paragraph is longer than 40.
    const Case cases[] = {
        {"at every bound", {{P(runs(4, 10)), P(runs(2, 20)), P({})}}, true},
        {"one character too many", {{P(runs(2, 20)), P(runs(2, 20)), P({R(wxString('x', 21))})}}, false},
        {"a paragraph too many", {{P({}), P({}), P({}), P({})}}, false},
        {"runs in one paragraph", {{P(runs(5, 1))}}, false},
        {"runs in all", {{P(runs(4, 1)), P(runs(3, 1))}}, false},
        {"a paragraph too long", {{P({R(wxString('x', 41))})}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fits(MeasureForEditor(c.doc), limits), c.fits) << c.name;

    // Plain text is measured by its newlines: they count as characters, giving 9, and the empty
    // line counts as a paragraph, giving 4. The longest paragraph is "cde", without its newline.
    const EditorLoad text = MeasureForEditor(wxString("ab\ncde\n\nf"));
    EXPECT_EQ(text.characters, 9u);
    EXPECT_EQ(text.paragraphs, 4u);
    EXPECT_EQ(text.longestParagraph, 3u);
}
