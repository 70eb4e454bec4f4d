#pragma once
// A small model of rich text: paragraphs of runs with one character format
// each. It holds what the editor panel and the converters need, nothing more.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace rtf {

// Numbering of the paragraph alignments as the editor panel stores them.
enum class Align : uint8_t { Left = 1, Right = 2, Center = 3, Justify = 4 };

struct CharFormat
{
    wxString face;                     // empty: the reader's default font
    int halfPoints = 24;               // 12 pt
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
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

struct Paragraph
{
    Align align = Align::Left;
    std::vector<Run> runs;

    bool operator==(const Paragraph&) const = default;
};

struct Document
{
    std::vector<Paragraph> paragraphs;

    // Paragraphs joined by '\n'.
    wxString PlainText() const;

    bool operator==(const Document&) const = default;
};

} // namespace rtf
