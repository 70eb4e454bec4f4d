/*
 * Parses RTF in one pass into the paragraphs and runs of the model, and hashes, flattens and
 * re-encodes such text. Parse walks the input while a stack of State follows the braces; control
 * words change its top, and text gathers in m_text. CloseRun moves that into m_runs, and
 * EndParagraph moves those into the result. Raw bytes and a high surrogate may wait for their
 * other half, so steps that change group, destination or format flush the bytes first. Faults are
 * recorded in the result, and what was read before them is kept.
 */
#include "core/rtf/RtfReader.h"

#include <wx/strconv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace rtf {

namespace {

// RTF allows 32 letters in a control word and a parameter of a signed 16-bit
// number; writers in the wild use up to 10 digits (\binN).
constexpr int kMaxWordLetters = 32;
// Ten digits are at most 9,999,999,999, which a long long holds, so the parameter cannot overflow
// while it is read.
constexpr int kMaxParamDigits = 10;
// Longer names are cut at this length rather than refused.
constexpr size_t kMaxFontName = 255;
constexpr char32_t kReplacement = 0xFFFD;

// Where the text of a group goes. Body text reaches the paragraphs and FontTable text becomes font
// names; a ColourTable uses only its colour words and semicolons, and Skip drops everything.
// Nested groups inherit the value, so whatever lies inside a skipped group is skipped with it.
enum class Dest : uint8_t { Body, Skip, FontTable, ColourTable };

// The settings in force inside one group. '{' pushes a copy and '}' drops it, which is how
// formatting returns to what it was before the group.
struct State
{
    Dest dest = Dest::Body;
    // -1 until \f or \plain sets it; FontOf then takes the document's default font.
    int font = -1;
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    std::optional<uint32_t> colour, highlight;
    Script script = Script::Normal;
    Align align = Align::Left;
    Indents indents;
    int uc = 1;               // fallback characters after \uN
    bool uprSkipNext = false; // inside \upr: the next group is the ANSI twin of \ud
};

// One font table entry. Its name grows character by character until ';' sets `named`; after that
// further text no longer changes it.
struct Font
{
    wxString name;
    int codePage = 0; // 0: the document's
    bool named = false;
};

// Windows character sets of \fcharsetN and their code pages.
int CodePageOfCharset(long charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

// Builds the name by which wxCSConv finds the converter: 1251 becomes "CP1251", while the pages
// listed here need names of their own.
wxString CodePageName(int cp)
{
    switch (cp) {
    case 65001: return "UTF-8";
    case 10000: return "MACINTOSH";
    case 20127: return "US-ASCII";
    default: return wxString::Format("CP%d", cp);
    }
}

// Destinations whose content is not document text.
bool IsSkippedDestination(std::string_view w)
{
    // "fldinst" is here but "fldrslt" is not, so a field contributes its visible result and not
    // its instruction.
    static constexpr std::string_view kSkipped[] = {
        "author", "bkmkend", "bkmkstart", "buptim", "colorschememapping", "comment", "company",
        "creatim", "datafield", "datastore", "defchp", "defpap", "doccomm", "docvar", "falt",
        "fldinst", "filetbl", "footer", "footerf", "footerl", "footerr", "footnote", "ftncn",
        "ftnsep", "ftnsepc", "generator", "header", "headerf", "headerl", "headerr", "info",
        "keywords", "latentstyles", "listoverridetable", "listtable", "listtext", "manager",
        "mmathPr", "nonshppict", "object", "operator", "panose", "pgdsctbl", "pict", "pntext",
        "printim", "private", "revtbl", "revtim", "rsidtbl", "shpinst", "stylesheet", "subject",
        "tc", "template", "themedata", "title", "txe", "xe", "xmlnstbl"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
}

// Good for one document: ReadAll moves the result out. The input is only viewed, so the caller's
// bytes must outlive the Reader.
class Reader
{
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    ReadResult ReadAll()
    {
        size_t start = 0;
        while (start < m_in.size() && (m_in[start] == ' ' || m_in[start] == '\t' || m_in[start] == '\r' || m_in[start] == '\n'))
            ++start;
        // Only leading white space may come before the header; anything else is NotRtf with no
        // paragraphs.
        if (m_in.substr(start, 5) != "{\\rtf") {
            m_result.error = ReadError::NotRtf;
            return std::move(m_result);
        }
        // Parsing starts at the '{' itself, so the first thing Parse does is push the document's
        // group. The code that calls Cur() depends on that.
        m_pos = start;
        Parse();
        // Matters when Parse stopped early: the bytes still waiting are rescued here. After a
        // normal end the closing brace has already flushed them.
        FlushBytes();
        // Runs even when nothing is pending, so text ending in "\par}" gets an empty last
        // paragraph.
        EndParagraph();
        // The source is kept only when the model lost something and reading was otherwise
        // faultless. The fingerprint is taken after the last paragraph is in, so that it covers
        // the whole document.
        if (m_uncarried && m_result.error == ReadError::None) {
            auto v = std::make_shared<Verbatim>();
            v->rtf.assign(m_in.data(), m_in.size());
            v->fingerprint = Fingerprint(m_result.doc);
            m_result.doc.verbatim = std::move(v);
        }
        return std::move(m_result);
    }

private:
    void Fail(ReadError e)
    {
        // A fatal fault wins over a replaced character.
        if (m_result.Complete())
            m_result.error = e;
    }
    void Note(ReadError e)
    {
        // The first remark stays; later ones replace neither it nor a fatal fault.
        if (m_result.error == ReadError::None)
            m_result.error = e;
    }
    // Needs a non-empty stack; code that can run after the document's group has closed tests
    // m_stack first.
    State& Cur() { return m_stack.back(); }

    void Parse()
    {
        const size_t n = m_in.size();
        while (m_pos < n) {
            const char c = m_in[m_pos];
            // Line breaks do not end the start of a group, so "\*" may stand on the line after its
            // '{'. For a backslash ControlWord decides.
            if (c != '\\' && c != '\r' && c != '\n')
                m_groupStart = false;
            if (c == '{') {
                ++m_pos;
                if (!PushGroup())
                    return;
            } else if (c == '}') {
                ++m_pos;
                if (m_stack.empty()) // cannot happen after the header, kept for safety
                    return;
                // Must come before the pop: the waiting bytes need the code page, destination and
                // format of the group that is closing.
                FlushBytes();
                m_skip = 0;
                PopHighSurrogate();
                const State leaving = m_stack.back();
                m_stack.pop_back();
                if (m_stack.empty()) {
                    // The document's own group is closed; its last paragraph has no \par.
                    m_closingAlign = leaving.align;
                    m_closingIndents = leaving.indents;
                    // Whatever follows the document's closing brace is not read.
                    return;
                }
                // Entries such as "{\f0 Arial;}" close while the parent is still a font table and
                // keep the current entry. Only leaving the table itself ends it.
                if (leaving.dest == Dest::FontTable && Cur().dest != Dest::FontTable)
                    m_fontEntry = -1;
                // The outer format is back in force, so the next text must be compared with the
                // open run again.
                m_formatDirty = true;
            } else if (c == '\\') {
                ++m_pos;
                if (!ControlWord())
                    return;
            } else if (c == '\r' || c == '\n') {
                ++m_pos;
            } else {
                // Plain text: take the longest stretch of printable ASCII at once.
                if (m_skip > 0) {
                    --m_skip;
                    ++m_pos;
                    continue;
                }
                if (static_cast<unsigned char>(c) >= 0x80) {
                    // Not decoded yet, since it may be the first half of a double-byte character.
                    m_bytes.push_back(c);
                    ++m_pos;
                    continue;
                }
                FlushBytes();
                PopHighSurrogate();
                size_t end = m_pos;
                // A ';' ends a table entry outside the body and is ordinary text inside it, so the
                // stretch stops there only in the first case.
                while (end < n && static_cast<unsigned char>(m_in[end]) >= 0x20 && static_cast<unsigned char>(m_in[end]) < 0x7F
                       && m_in[end] != '\\' && m_in[end] != '{' && m_in[end] != '}'
                       && !(m_in[end] == ';' && Cur().dest != Dest::Body))
                    ++end;
                // Nothing was taken, so `c` is a ';' outside the body or a control byte. Of the
                // control bytes only the tab is kept.
                if (end == m_pos) {
                    if (c == ';')
                        Semicolon();
                    else if (c == '\t')
                        AppendChar(U'\t');
                    ++m_pos;
                    continue;
                }
                AppendAscii(m_in.substr(m_pos, end - m_pos));
                m_pos = end;
            }
        }
        // The input ended with groups still open. ReadAll still adds the text read so far as a
        // last paragraph.
        if (!m_stack.empty())
            Fail(ReadError::Truncated);
    }

    bool PushGroup()
    {
        // The waiting bytes belong to the outer group and must be decoded before the new one is
        // pushed.
        FlushBytes();
        PopHighSurrogate();
        m_skip = 0;
        if (m_stack.size() >= static_cast<size_t>(kMaxDepth)) {
            Fail(ReadError::TooDeep);
            return false;
        }
        if (m_stack.empty()) {
            m_stack.emplace_back();
        } else {
            State next = Cur();
            next.uprSkipNext = false;
            if (Cur().uprSkipNext) {
                Cur().uprSkipNext = false;
                next.dest = Dest::Skip;
            }
            m_stack.push_back(next);
        }
        m_groupStart = true;
        return true;
    }

    // After '\\'. Returns false when reading must stop.
    bool ControlWord()
    {
        const size_t n = m_in.size();
        if (m_pos >= n) {
            Fail(ReadError::Truncated);
            return false;
        }
        const char c = m_in[m_pos];
        // Saved before it is cleared, because both a symbol and a word must know whether they come
        // first in the group.
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        if (!IsAsciiLetter(c))
            return ControlSymbol(groupStart);

        const size_t wordStart = m_pos;
        while (m_pos < n && IsAsciiLetter(m_in[m_pos])) {
            if (m_pos - wordStart >= static_cast<size_t>(kMaxWordLetters)) {
                Fail(ReadError::WordTooLong);
                return false;
            }
            ++m_pos;
        }
        const std::string_view word = m_in.substr(wordStart, m_pos - wordStart);
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A '-' is a sign only when a digit follows; in "\b-x" it is text.
        if (m_pos < n && m_in[m_pos] == '-' && m_pos + 1 < n && IsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        const size_t digitsStart = m_pos;
        while (m_pos < n && IsDigit(m_in[m_pos])) {
            if (m_pos - digitsStart >= static_cast<size_t>(kMaxParamDigits)) {
                Fail(ReadError::WordTooLong);
                return false;
            }
            param = param * 10 + (m_in[m_pos] - '0');
            hasParam = true;
            ++m_pos;
        }
        if (negative)
            param = -param;
        // One blank after a control word only ends it and is swallowed; a second one is text.
        if (m_pos < n && m_in[m_pos] == ' ')
            ++m_pos;

        // Handled ahead of all other rules, even in skipped groups: the raw bytes may contain
        // braces and backslashes that must not be parsed.
        if (word == "bin")
            return Binary(hasParam ? param : 0);

        const bool starred = m_starred;
        m_starred = false;
        if (m_skip > 0 && word != "u") {
            // A control word inside a \uN fallback counts as one fallback character.
            --m_skip;
            return true;
        }
        // A destination counts as starred only when "\*" opened the group and this word comes
        // straight after it.
        Word(word, hasParam, param, groupStart && starred);
        return true;
    }

    bool ControlSymbol(bool groupStart)
    {
        const char c = m_in[m_pos++];
        if (c == '*') {
            // "\*" has a meaning only at the start of a group. Restoring m_groupStart lets the
            // word after it still count as the first.
            m_starred = groupStart;
            m_groupStart = groupStart;
            return true;
        }
        m_starred = false;
        if (c == '\'') {
            if (m_pos + 2 > m_in.size()) {
                Fail(ReadError::Truncated);
                return false;
            }
            const int hi = HexValue(m_in[m_pos]), lo = HexValue(m_in[m_pos + 1]);
            if (hi < 0 || lo < 0)
                return true; // not an escape after all; the characters are read as text
            m_pos += 2;
            // A whole \'hh is one fallback character, although it takes four bytes.
            if (m_skip > 0) {
                --m_skip;
                return true;
            }
            // Kept as a byte for FlushBytes to decode: \'cf is 12 * 16 + 15 = 207, and which
            // letter that is depends on the code page.
            m_bytes.push_back(static_cast<char>(hi * 16 + lo));
            return true;
        }
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        switch (c) {
        case '\\': case '{': case '}': AppendChar(static_cast<char32_t>(c)); break;
        case '~': AppendChar(0x00A0); break;
        case '_': AppendChar(0x2011); break;
        // A backslash before a line break means \par. Going through Word keeps it without effect
        // in a skipped group.
        case '\r': case '\n': Word("par", false, 0, false); break;
        case '\t': AppendChar(U'\t'); break;
        default: break; // \- optional hyphen, \| \: index marks, unknown symbols
        }
        return true;
    }

    bool Binary(long long count)
    {
        FlushBytes();
        // m_pos does not pass the end here, so the subtraction cannot wrap, and the count is
        // checked before it is added.
        if (count < 0 || static_cast<unsigned long long>(count) > m_in.size() - m_pos) {
            Fail(ReadError::BadBinary);
            return false;
        }
        // Binary data belongs to pictures and objects, which are skipped anyway.
        m_pos += static_cast<size_t>(count);
        if (m_skip > 0)
            --m_skip;
        return true;
    }

    void Word(std::string_view w, bool hasParam, long long param, bool starredDestination)
    {
        State& s = Cur();
        // Nothing in a skipped group has an effect, so the words inside it do not set m_uncarried
        // either.
        if (s.dest == Dest::Skip)
            return;
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !hasParam || param != 0;
        // Ten digits can exceed an int, so large values are clamped instead of wrapping.
        const int p = static_cast<int>(std::clamp<long long>(param, INT32_MIN, INT32_MAX));
        // Tested before the destinations, because \pict and \object go on to turn their group into
        // a skipped one.
        if (IsUncarried(w))
            m_uncarried = true;

        // Destinations.
        if (w == "fonttbl") { FlushBytes(); s.dest = Dest::FontTable; m_fontEntry = -1; return; }
        if (w == "colortbl") { FlushBytes(); s.dest = Dest::ColourTable; m_colourEntry = {}; m_colourSet = false; return; }
        // Without the flush, bytes read before this word would be decoded in a skipped group and
        // lost.
        if (IsSkippedDestination(w)) { FlushBytes(); s.dest = Dest::Skip; return; }
        if (w == "upr") { s.uprSkipNext = true; return; }
        if (w == "ud" || w == "fldrslt" || w == "field")
            return;
        if (w == "u") { // also in font names
            Unicode(hasParam, param);
            return;
        }
        // RTF marks with "\*" the destinations a reader may ignore when it does not know them, so
        // the group is dropped.
        if (starredDestination && !IsKnownBodyWord(w)) {
            FlushBytes();
            s.dest = Dest::Skip;
            return;
        }
        if (s.dest == Dest::FontTable) {
            FontTableWord(w, hasParam, p);
            return;
        }
        if (s.dest == Dest::ColourTable) {
            // Each word replaces only its own eight bits, so the order does not matter:
            // \red255\green128\blue0 gives 0xFF8000.
            const int v = std::clamp(p, 0, 255);
            if (w == "red") { m_colourEntry = (m_colourEntry & 0x00FFFF) | (uint32_t(v) << 16); m_colourSet = true; }
            else if (w == "green") { m_colourEntry = (m_colourEntry & 0xFF00FF) | (uint32_t(v) << 8); m_colourSet = true; }
            else if (w == "blue") { m_colourEntry = (m_colourEntry & 0xFFFF00) | uint32_t(v); m_colourSet = true; }
            return;
        }

        // Characters.
        if (w == "par" || w == "sect" || w == "page" || w == "row") { EndParagraph(); return; }
        if (w == "line") { AppendChar(U'\n'); return; }
        // Cells become tabs, and \row above ends a paragraph, so the text of a table stays
        // readable without a table in the model.
        if (w == "tab" || w == "cell" || w == "nestcell") { AppendChar(U'\t'); return; }
        // SpecialCharacter returns 0 for words it does not know, which falls through to the
        // formatting.
        if (const char32_t ch = SpecialCharacter(w)) { AppendChar(ch); return; }

        // Character and paragraph formatting, document settings.
        FlushBytes();
        // Only marks the format as possibly changed. It is compared when text arrives, so "\b\b0"
        // with nothing in between makes no run.
        m_formatDirty = true;
        if (w == "plain") {
            s.font = m_defaultFont; s.halfPoints = 24;
            s.bold = s.italic = s.underline = s.strike = s.hidden = false;
            s.script = Script::Normal;
            s.colour.reset(); s.highlight.reset();
        } else if (w == "b") s.bold = on;
        else if (w == "i") s.italic = on;
        else if (w == "strike" || w == "striked") s.strike = on;
        else if (w == "ulnone") s.underline = false;
        else if (w.substr(0, 2) == "ul" && w != "ulc") s.underline = on;
        else if (w == "v") s.hidden = on;
        else if (w == "f") s.font = p;
        else if (w == "fs") { if (hasParam && p > 0) s.halfPoints = p; }
        else if (w == "cf") s.colour = ColourAt(p);
        else if (w == "cb" || w == "highlight" || w == "chcbpat") s.highlight = ColourAt(p);
        else if (w == "sub") s.script = Script::Sub;
        else if (w == "super") s.script = Script::Super;
        else if (w == "nosupersub") s.script = Script::Normal;
        else if (w == "pard") { s.align = Align::Left; s.indents = {}; }
        else if (w == "li" || w == "lin") s.indents.left = Indent(p);
        else if (w == "ri" || w == "rin") s.indents.right = Indent(p);
        else if (w == "fi") s.indents.firstLine = Indent(p);
        else if (w == "ql") s.align = Align::Left;
        else if (w == "qr") s.align = Align::Right;
        else if (w == "qc") s.align = Align::Center;
        else if (w == "qj" || w == "qd") s.align = Align::Justify;
        else if (w == "uc") s.uc = std::clamp(p, 0, 16);
        else if (w == "deff") m_defaultFont = p;
        else if (w == "ansicpg") SetDocumentCodePage(p);
        else if (w == "mac") SetDocumentCodePage(10000);
        else if (w == "pc") SetDocumentCodePage(437);
        else if (w == "pca") SetDocumentCodePage(850);
    }

    // Indents past a page width in either direction are not layout.
    static int Indent(int twips) { return std::clamp(twips, -kMaxIndent, kMaxIndent); }

    // Content the model has no place for: tables, pictures, embedded objects.
    static bool IsUncarried(std::string_view w)
    {
        return w == "pict" || w == "object" || w == "shp" || w == "shppict" || w == "trowd" || w == "cell"
               || w == "nestcell" || w == "row" || w == "intbl" || w == "itap";
    }

    static bool IsKnownBodyWord(std::string_view w)
    {
        // Starred destinations we read rather than skip.
        return w == "ud" || w == "fldrslt";
    }

    static char32_t SpecialCharacter(std::string_view w)
    {
        struct Entry { std::string_view word; char32_t ch; };
        static constexpr Entry kTable[] = {
            {"emdash", 0x2014}, {"endash", 0x2013}, {"emspace", 0x2003}, {"enspace", 0x2002},
            {"qmspace", 0x2005}, {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019},
            {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D}, {"zwnj", 0x200C},
            {"ltrmark", 0x200E}, {"rtlmark", 0x200F}, {"zwbo", 0x200B}};
        for (const Entry& e : kTable)
            if (e.word == w)
                return e.ch;
        return 0;
    }

    // \fcharset and \cpg apply to the entry opened by the last \f and are ignored before one.
    // \fcharset204 gives code page 1251; a later \cpg replaces it.
    void FontTableWord(std::string_view w, bool hasParam, int p)
    {
        if (w == "f" && hasParam) {
            m_fontEntry = p;
            m_fonts[p]; // an entry without a name still exists
        } else if (w == "fcharset" && m_fontEntry >= 0) {
            // 0 for an unlisted character set means the document's code page is used, so there is
            // no converter to check.
            m_fonts[m_fontEntry].codePage = CodePageOfCharset(p);
            if (m_fonts[m_fontEntry].codePage != 0)
                CheckCodePage(m_fonts[m_fontEntry].codePage);
        } else if (w == "cpg" && m_fontEntry >= 0) {
            m_fonts[m_fontEntry].codePage = p;
            CheckCodePage(p);
        }
    }

    void Semicolon()
    {
        // The last letters of a font name may still be waiting as bytes and must be in before the
        // name is closed.
        FlushBytes();
        if (Cur().dest == Dest::FontTable) {
            if (m_fontEntry >= 0 && !m_fonts[m_fontEntry].named) {
                Font& f = m_fonts[m_fontEntry];
                f.name = f.name.Strip(wxString::both);
                f.named = true;
            }
        } else if (Cur().dest == Dest::ColourTable) {
            // An entry without components is stored as "automatic". In
            // "\colortbl;\red255\green0\blue0;" index 0 is automatic and index 1 is 0xFF0000.
            m_colours.push_back(m_colourSet ? std::optional<uint32_t>(m_colourEntry) : std::nullopt);
            m_colourEntry = 0;
            m_colourSet = false;
        }
    }

    std::optional<uint32_t> ColourAt(int index) const
    {
        // An index outside the table gives no colour, the same as an automatic entry.
        if (index < 0 || static_cast<size_t>(index) >= m_colours.size())
            return std::nullopt;
        return m_colours[static_cast<size_t>(index)];
    }

    void Unicode(bool hasParam, long long param)
    {
        FlushBytes();
        // Set after the flush and before the checks, so the fallback is dropped for an invalid
        // number as well.
        m_skip = Cur().uc;
        if (!hasParam || param < -32768 || param > 65535) {
            Note(ReadError::BadUnicode);
            PopHighSurrogate();
            Emit(kReplacement);
            return;
        }
        // RTF writes code units above 32767 as negative numbers: -3913 becomes 61623, which is
        // U+F0B7. Positive values up to 65535 are accepted too.
        char32_t ch = static_cast<char32_t>(param < 0 ? param + 65536 : param);
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            PopHighSurrogate();
            m_highSurrogate = ch;
            return;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF) {
            if (m_highSurrogate) {
                ch = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (ch - 0xDC00);
                m_highSurrogate = 0;
            } else {
                Note(ReadError::BadUnicode);
                ch = kReplacement;
            }
        }
        Emit(ch);
    }

    // A high surrogate not followed by its low half.
    void PopHighSurrogate()
    {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            Note(ReadError::BadUnicode);
            Emit(kReplacement);
        }
    }

    // Code pages -------------------------------------------------------------

    void SetDocumentCodePage(int cp)
    {
        // Stored even when no converter exists; FlushBytes then keeps the ASCII bytes and replaces
        // the others.
        m_codePage = cp;
        CheckCodePage(cp);
    }

    static wxMBConv* Converter(int cp)
    {
        // Opening a converter searches the system's conversion modules, which
        // is slow for names that do not exist: remember both outcomes, per
        // thread (a converter is not shared between threads). Code pages are
        // 16-bit, so failures fit a bit set; the system knows only so many
        // names, so the converters made are few.
        constexpr int kCodePages = 65536;
        thread_local std::map<int, std::unique_ptr<wxMBConv>> known;
        thread_local std::vector<bool> failed(kCodePages, false);
        thread_local int lastCp = -1;
        thread_local wxMBConv* last = nullptr;
        if (cp == lastCp)
            return last;
        // The range test also guards the index into `failed`.
        if (cp <= 0 || cp >= kCodePages || failed[size_t(cp)])
            return nullptr;
        auto it = known.find(cp);
        if (it == known.end()) {
            auto conv = std::make_unique<wxCSConv>(CodePageName(cp));
            if (!conv->IsOk()) {
                failed[size_t(cp)] = true;
                return nullptr;
            }
            it = known.emplace(cp, std::move(conv)).first;
        }
        lastCp = cp;
        // Adding to a std::map does not move its elements, so this pointer stays good as the map
        // grows. The map owns the converter; callers must not delete it.
        last = it->second.get();
        return last;
    }

    void CheckCodePage(int cp)
    {
        if (!Converter(cp))
            Note(ReadError::UnknownCodePage);
    }

    int CurrentCodePage()
    {
        const State& s = Cur();
        // A font's name is written in that font's own character set.
        const int font = s.dest == Dest::FontTable ? m_fontEntry : FontOf(s);
        if (font >= 0) {
            auto it = m_fonts.find(font);
            if (it != m_fonts.end() && it->second.codePage != 0)
                return it->second.codePage;
        }
        // Reached when there is no font, when it is not in the table or when it names no code page
        // of its own.
        return m_codePage;
    }

    // Bytes of \'hh and raw 8-bit text wait here so that double-byte code pages
    // see both halves of a character.
    void FlushBytes()
    {
        if (m_bytes.empty())
            return;
        std::string bytes;
        bytes.swap(m_bytes);
        // The high surrogate was read before these bytes, so its replacement character has to come
        // out first.
        PopHighSurrogate();
        wxMBConv* conv = Converter(CurrentCodePage());
        if (conv) {
            // The first call only measures and the second converts. One bad sequence fails the
            // whole batch, which then takes the byte by byte path below.
            const size_t len = conv->ToWChar(nullptr, 0, bytes.data(), bytes.size());
            if (len != wxCONV_FAILED) {
                std::wstring w(len, L'\0');
                conv->ToWChar(w.data(), len, bytes.data(), bytes.size());
                for (wchar_t ch : w)
                    Emit(static_cast<char32_t>(ch));
                return;
            }
        }
        // Without a usable conversion ASCII survives and every other byte becomes U+FFFD.
        for (unsigned char b : bytes)
            Emit(b < 0x80 ? b : kReplacement);
    }

    // Text -------------------------------------------------------------------

    void AppendAscii(std::string_view text)
    {
        const Dest d = Cur().dest;
        if (d == Dest::Skip || d == Dest::ColourTable)
            return;
        // Font names go through Emit, which applies the length limit and the check for a closed
        // entry.
        if (d == Dest::FontTable) {
            for (char c : text)
                Emit(static_cast<char32_t>(c));
            return;
        }
        if (Cur().hidden)
            return;
        PrepareRun();
        // The whole stretch is added at once. Parse has already flushed the bytes, settled the
        // surrogate and limited the text to printable ASCII.
        m_text.append(text.begin(), text.end());
    }

    // A character from the text or from a control word.
    void AppendChar(char32_t ch)
    {
        FlushBytes();
        PopHighSurrogate();
        Emit(ch);
    }

    void Emit(char32_t ch)
    {
        if (m_stack.empty())
            return;
        const State& s = Cur();
        if (s.dest == Dest::FontTable) {
            if (m_fontEntry >= 0) {
                Font& f = m_fonts[m_fontEntry];
                if (!f.named && f.name.length() < kMaxFontName && ch >= 0x20 && ch != 0x7F)
                    f.name.append(wxUniChar(static_cast<wxUint32>(ch)));
            }
            return;
        }
        // C0 controls other than tab and line break are no text.
        if (s.dest != Dest::Body || s.hidden || (ch < 0x20 && ch != U'\t' && ch != U'\n') || ch == 0x7F)
            return;
        PrepareRun();
        // wchar_t has 32 bits on Linux, so a character above U+FFFF takes a single element.
        m_text.push_back(static_cast<wchar_t>(ch));
    }

    // Starts a new run when the format in effect differs from the open run's.
    void PrepareRun()
    {
        if (!m_formatDirty)
            return;
        m_formatDirty = false;
        CharFormat f = FormatNow();
        if (f == m_runFormat)
            return;
        // Past the bound no text is lost: it goes on in the open run, with that run's format.
        if (m_runCount + 1 >= kMaxRuns) {
            Note(ReadError::TooManyRuns);
            return;
        }
        // The gathered text belongs to the old format, so it must be stored before the format
        // number changes.
        CloseRun();
        m_runFormatId = FormatId(f);
        m_runFormat = f;
    }

    // Formats are kept once per paragraph's runs by index; runs in a paragraph
    // mostly switch between a few formats, so only the latest are searched.
    uint32_t FormatId(const CharFormat& f)
    {
        const size_t n = m_formats.size();
        // Looks at the last 16 formats. Written as i + 16 > n so that nothing wraps below zero
        // when there are fewer. An older equal format is simply stored again.
        for (size_t i = n; i > 0 && i + 16 > n; --i)
            if (m_formats[i - 1] == f)
                return uint32_t(i - 1);
        m_formats.push_back(f);
        return uint32_t(n);
    }

    int FontOf(const State& s) const { return s.font >= 0 ? s.font : m_defaultFont; }

    CharFormat FormatNow() const
    {
        const State& s = m_stack.back();
        CharFormat f;
        // A font number missing from the table leaves the face empty, the reader's default.
        auto it = m_fonts.find(FontOf(s));
        if (it != m_fonts.end())
            f.face = it->second.named ? it->second.name : it->second.name.Strip(wxString::both);
        f.halfPoints = s.halfPoints;
        f.bold = s.bold;
        f.italic = s.italic;
        f.underline = s.underline;
        f.strike = s.strike;
        f.script = s.script;
        f.colour = s.colour;
        f.highlight = s.highlight;
        return f;
    }

    void CloseRun()
    {
        if (m_text.empty())
            return;
        if (!m_runs.empty() && m_runs.back().format == m_runFormatId) {
            m_runs.back().text += m_text;
        } else {
            m_runs.push_back(RawRun{m_runFormatId, std::move(m_text)});
            ++m_runCount;
        }
        // A moved-from string has no defined content, so it is emptied explicitly.
        m_text.clear();
    }

    void EndParagraph()
    {
        // Bytes and a surrogate still waiting belong to the paragraph that ends here.
        FlushBytes();
        PopHighSurrogate();
        // Past the bound a paragraph end goes on as a line break.
        if (m_result.doc.paragraphs.size() + 1 >= kMaxParagraphs && !m_stack.empty()) {
            Note(ReadError::TooManyRuns);
            const State& s = Cur();
            if (s.dest == Dest::Body && !s.hidden) {
                PrepareRun();
                m_text.push_back(L'\n');
            }
            return;
        }
        CloseRun();
        Paragraph p;
        // The stack is empty only in ReadAll's last call, where the values saved at the document's
        // closing brace stand in.
        p.align = m_stack.empty() ? m_closingAlign : Cur().align;
        p.indents = m_stack.empty() ? m_closingIndents : Cur().indents;
        // wxString has no move: build each run in place, once.
        p.runs.reserve(m_runs.size());
        for (const RawRun& r : m_runs)
            p.runs.emplace_back(m_formats[r.format], wxString(r.text.data(), r.text.size()));
        m_runs.clear();
        m_result.doc.paragraphs.push_back(std::move(p));
        m_formatDirty = true;
    }

    static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A view of the caller's bytes; ReadAll copies them only for Verbatim.
    std::string_view m_in;
    size_t m_pos = 0;
    ReadResult m_result;
    std::vector<State> m_stack;
    bool m_groupStart = false;
    // "\*" was just read at the start of a group; the next control word uses it up.
    bool m_starred = false;
    int m_skip = 0; // \uN fallback characters still to drop
    char32_t m_highSurrogate = 0;

    // The Windows Western page, until \ansicpg, \mac, \pc or \pca names another.
    int m_codePage = 1252;
    int m_defaultFont = -1;
    std::map<int, Font> m_fonts;
    // The font number that names and character sets now apply to; -1 when there is none.
    int m_fontEntry = -1;
    std::vector<std::optional<uint32_t>> m_colours;
    uint32_t m_colourEntry = 0;
    // Tells black, with components given as 0, from an automatic entry without any.
    bool m_colourSet = false;

    std::string m_bytes;
    struct RawRun
    {
        uint32_t format;
        std::wstring text;
    };
    std::vector<RawRun> m_runs; // of the open paragraph
    // Entry 0 is the default format, matching the initial m_runFormat and m_runFormatId. The list
    // is not cleared between paragraphs, so the numbers stay valid.
    std::vector<CharFormat> m_formats{CharFormat()};
    CharFormat m_runFormat;
    uint32_t m_runFormatId = 0;
    Align m_closingAlign = Align::Left;
    Indents m_closingIndents;
    bool m_uncarried = false;
    std::wstring m_text;
    bool m_formatDirty = true;
    size_t m_runCount = 0; // in the whole document
};

} // namespace

namespace {

// 64-bit FNV-1a: each byte is mixed in by xor, then multiplied. Numbers are taken apart by shifts,
// lowest byte first, so the byte order of the machine does not matter.
class Fnv
{
public:
    void Add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            m_h ^= (v >> (8 * i)) & 0xFF;
            m_h *= 0x100000001b3ULL;
        }
    }
    void Add(const wxString& s)
    {
        // The length goes in first, so "ab" followed by "c" hashes differently from "a" followed
        // by "bc".
        Add(s.length());
        for (wxUniChar c : s)
            Add(c.GetValue());
    }
    uint64_t Value() const { return m_h; }

private:
    uint64_t m_h = 0xcbf29ce484222325ULL;
};

} // namespace

// Counts are hashed ahead of their elements, so moving a run or paragraph boundary changes the
// value even when the text stays the same. A field added to CharFormat, Indents or Paragraph must
// be added here too, or a change to it would go unnoticed.
uint64_t Fingerprint(const Document& doc)
{
    Fnv h;
    h.Add(doc.paragraphs.size());
    for (const Paragraph& p : doc.paragraphs) {
        h.Add(uint64_t(p.align));
        h.Add(uint64_t(int64_t(p.indents.left)));
        h.Add(uint64_t(int64_t(p.indents.right)));
        h.Add(uint64_t(int64_t(p.indents.firstLine)));
        h.Add(p.runs.size());
        for (const Run& r : p.runs) {
            const CharFormat& f = r.format;
            h.Add(f.face);
            h.Add(uint64_t(f.halfPoints));
            // Each flag has bits of its own. The two has_value bits separate "no colour" from
            // black, which both give 0 below.
            h.Add(uint64_t(f.bold) | uint64_t(f.italic) << 1 | uint64_t(f.underline) << 2 | uint64_t(f.strike) << 3
                  | uint64_t(f.script) << 4 | uint64_t(f.colour.has_value()) << 8
                  | uint64_t(f.highlight.has_value()) << 9);
            h.Add(f.colour.value_or(0));
            h.Add(f.highlight.value_or(0));
            h.Add(r.text);
        }
    }
    return h.Value();
}

wxString Document::PlainText() const
{
    size_t total = 0;
    // An upper estimate used only to reserve memory.
    for (const Paragraph& p : paragraphs)
        for (const Run& r : p.runs)
            total += r.text.length() + 1;
    wxString out;
    out.reserve(total + paragraphs.size());
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        // The '\n' stands between paragraphs and not after the last, so two empty paragraphs give
        // a single "\n".
        if (i > 0)
            out += '\n';
        for (const Run& r : paragraphs[i].runs)
            out += r.text;
    }
    return out;
}

ReadResult Read(std::string_view rtf)
{
    return Reader(rtf).ReadAll();
}

std::string BytesFromText(const wxString& rtf)
{
    std::string out;
    out.reserve(rtf.length());
    // Units above 0x7FFF are written as negative numbers, the signed 16-bit form of RTF.
    auto unit = [&out](wxUint32 u) { out += "\\u" + std::to_string(u > 0x7FFF ? int(u) - 0x10000 : int(u)) + "?"; };
    for (wxUniChar uc : rtf) {
        const wxUint32 ch = uc.GetValue();
        if (ch < 0x80) {
            out += char(ch);
        } else if (ch > 0xFFFF && ch <= 0x10FFFF) {
            unit(0xD800 + ((ch - 0x10000) >> 10));
            unit(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            unit(ch);
        }
    }
    return out;
}

// Returns whatever text was read even when there was a fault, so a caller that cares must pass
// `error`; it may be null.
wxString ToPlainText(std::string_view rtf, ReadError* error)
{
    ReadResult r = Read(rtf);
    if (error)
        *error = r.error;
    return r.doc.PlainText();
}

const char* ErrorName(ReadError error)
{
    switch (error) {
    case ReadError::None: return "none";
    case ReadError::UnknownCodePage: return "unknown code page";
    case ReadError::BadUnicode: return "bad \\u character";
    case ReadError::TooManyRuns: return "too many format changes or paragraphs";
    case ReadError::NotRtf: return "not RTF";
    case ReadError::Truncated: return "truncated";
    case ReadError::TooDeep: return "groups nested too deep";
    case ReadError::WordTooLong: return "control word too long";
    case ReadError::BadBinary: return "bad \\bin length";
    }
    // Reached only for a value outside the enumeration. With no default in the switch, compilers
    // can warn about a new error without a name.
    return "?";
}

} // namespace rtf
