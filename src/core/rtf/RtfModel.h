#pragma once
// A small model of rich text: paragraphs of runs with one character format
// each. It holds what the editor panel and the converters need, nothing more.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rtf {

// Numbering of the paragraph alignments as the editor panel stores them.
enum class Align : uint8_t { Left = 1, Right = 2, Center = 3, Justify = 4 };

enum class Script : uint8_t { Normal, Sub, Super };

struct CharFormat
{
    wxString face;                     // empty: the reader's default font
    int halfPoints = 24;               // 12 pt
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    Script script = Script::Normal;
    std::optional<uint32_t> colour;    // 0xRRGGBB; none: automatic
    std::optional<uint32_t> highlight; // 0xRRGGBB; none: no background

    bool operator==(const CharFormat&) const = default;
};

struct Run
{
    CharFormat format;
    wxString text; // '\n' is a line break inside the paragraph, '\t' a tab

    bool operator==(const Run&) const = default;
};

// Paragraph indents in twips, as RTF writes them: the first line starts at
// left + firstLine, the other lines at left.
struct Indents
{
    int left = 0;
    int right = 0;
    int firstLine = 0;

    bool operator==(const Indents&) const = default;
};

struct Paragraph
{
    Align align = Align::Left;
    std::vector<Run> runs;
    Indents indents = {};

    bool operator==(const Paragraph&) const = default;
};

// The source of a document that held what the model cannot carry (tables,
// pictures, objects), with the fingerprint of what was read from it.
struct Verbatim
{
    std::string rtf;
    uint64_t fingerprint = 0;
};

struct Document
{
    std::vector<Paragraph> paragraphs;
    // Set by the reader; the writer gives the source back unchanged while the
    // paragraphs still have the fingerprint read from it.
    std::shared_ptr<const Verbatim> verbatim = {};

    // Paragraphs joined by '\n'.
    wxString PlainText() const;

    // Equal content; where it was read from does not count.
    bool operator==(const Document& other) const { return paragraphs == other.paragraphs; }
};

// A 64-bit hash of the paragraphs: text, formats, alignment and indents.
uint64_t Fingerprint(const Document& doc);

} // namespace rtf
