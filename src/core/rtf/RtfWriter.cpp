/*
 * Serialises a Document to RTF as plain ASCII bytes. When the document still matches the
 * fingerprint kept with its verbatim source, that source is returned as it is. Otherwise a first
 * pass over the runs collects faces and colours, because the header tables must be complete before
 * the body refers to them. A second pass writes paragraphs and runs, looking up the same tables
 * for their numbers.
 */
#include "core/rtf/RtfWriter.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace rtf {

namespace {

// Table positions in order of first use, found in constant time: a linear
// search per run made documents of many fonts or colours quadratic.
template <typename T, typename Key>
class Table
{
public:
    size_t IndexOf(const T& value, const Key& key)
    {
        // The size is read before the push, so a new key gets the position its value is about to
        // take; a known key keeps its first one.
        const auto [it, added] = m_index.try_emplace(key, m_list.size());
        if (added)
            m_list.push_back(value);
        return it->second;
    }
    const std::vector<T>& List() const { return m_list; }

private:
    std::vector<T> m_list;
    std::unordered_map<Key, size_t> m_index;
};

using FaceTable = Table<wxString, std::wstring>;
using ColourTable = Table<uint32_t, uint32_t>;

void AppendUnit(std::string& out, unsigned unit)
{
    // \uN takes a signed 16-bit number.
    const int n = unit > 0x7FFF ? int(unit) - 0x10000 : int(unit);
    out += "\\u";
    out += std::to_string(n);
    out += '?';
}

void AppendText(std::string& out, const wxString& text)
{
    for (wxUniChar uc : text) {
        const wxUint32 ch = uc.GetValue();
        if (ch == '\\' || ch == '{' || ch == '}') {
            out += '\\';
            out += char(ch);
        } else if (ch == '\n') {
            // The trailing space ends the control word and is not read as text.
            out += "\\line ";
        } else if (ch == '\t') {
            out += "\\tab ";
        } else if (ch >= 0x20 && ch < 0x7F) {
            out += char(ch);
        } else if (ch < 0x20 || ch == 0x7F || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
            continue; // control characters and stray surrogates have no place in text
        } else if (ch > 0xFFFF) {
            // Split into a surrogate pair: U+1F600 gives v = 0xF600, hence 0xD83D and 0xDE00.
            const wxUint32 v = ch - 0x10000;
            AppendUnit(out, 0xD800 + (v >> 10));
            AppendUnit(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendUnit(out, ch);
        }
    }
}

void AppendFontName(std::string& out, const wxString& face)
{
    wxString clean = face;
    // A semicolon ends a font table entry, so one inside the name would cut it short.
    clean.Replace(";", "");
    AppendText(out, clean);
}

const char* AlignWord(Align a)
{
    switch (a) {
    case Align::Right: return "\\qr";
    case Align::Center: return "\\qc";
    case Align::Justify: return "\\qj";
    case Align::Left: break;
    }
    return "\\ql";
}

} // namespace

std::string Write(const Document& doc)
{
    if (doc.verbatim && Fingerprint(doc) == doc.verbatim->fingerprint)
        return doc.verbatim->rtf;

    FaceTable faces;
    ColourTable colours;
    for (const Paragraph& p : doc.paragraphs)
        for (const Run& r : p.runs) {
            faces.IndexOf(r.format.face, r.format.face.ToStdWstring());
            if (r.format.colour)
                colours.IndexOf(*r.format.colour, *r.format.colour);
            if (r.format.highlight)
                colours.IndexOf(*r.format.highlight, *r.format.highlight);
        }
    // \deff0 refers to font 0, so the table needs an entry even when the document has no runs.
    if (faces.List().empty())
        faces.IndexOf(wxString(), std::wstring());

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < faces.List().size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil ";
        AppendFontName(out, faces.List()[i]);
        out += ";}";
    }
    // The lone semicolon makes entry 0 the automatic colour, so listed colours are numbered from 1
    // and the body adds 1 to each index.
    out += "}\n{\\colortbl;";
    // Colours are packed as 0xRRGGBB: 0xFF8000 becomes \red255\green128\blue0.
    for (uint32_t c : colours.List())
        out += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF)
               + "\\blue" + std::to_string(c & 0xFF) + ";";
    out += "}\n";

    for (size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        const Paragraph& p = doc.paragraphs[pi];
        if (pi > 0)
            out += "\\par\n";
        // \pard resets what the previous paragraph set, which is why zero indents can be left out.
        out += "\\pard";
        out += AlignWord(p.align);
        if (p.indents.left != 0)
            out += "\\li" + std::to_string(p.indents.left);
        if (p.indents.right != 0)
            out += "\\ri" + std::to_string(p.indents.right);
        if (p.indents.firstLine != 0)
            out += "\\fi" + std::to_string(p.indents.firstLine);
        for (const Run& r : p.runs) {
            const CharFormat& f = r.format;
            // \plain clears the previous run's formatting, so only attributes that are on need
            // writing. Every face was added in the first pass, so this lookup adds nothing to the
            // table already written.
            out += "\\plain\\f" + std::to_string(faces.IndexOf(f.face, f.face.ToStdWstring())) + "\\fs" + std::to_string(f.halfPoints);
            if (f.bold) out += "\\b";
            if (f.italic) out += "\\i";
            if (f.underline) out += "\\ul";
            if (f.strike) out += "\\strike";
            if (f.script == Script::Sub) out += "\\sub";
            if (f.script == Script::Super) out += "\\super";
            if (f.colour) out += "\\cf" + std::to_string(colours.IndexOf(*f.colour, *f.colour) + 1);
            if (f.highlight) out += "\\highlight" + std::to_string(colours.IndexOf(*f.highlight, *f.highlight) + 1);
            // Without this space, text starting with a digit would join the last number: \fs24 and
            // "12" would read as \fs2412.
            out += ' ';
            AppendText(out, r.text);
        }
    }
    out += "}";
    return out;
}

} // namespace rtf
