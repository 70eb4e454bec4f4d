#pragma once
// How much text the editor panel's controls take and still load in about a
// second and answer a typed key at once. Past these the toolkit's control
// lays out for minutes on the GUI thread, so the panel refuses the text and
// says so. bench_rtf_editor_bench measures where the cost rises.

#include "core/rtf/RtfModel.h"

#include <cstddef>

namespace rtf {

struct EditorLoad
{
    size_t characters = 0;
    size_t runs = 0;
    size_t paragraphs = 0;
    size_t longestParagraph = 0; // characters
    size_t mostRuns = 0;         // runs of one paragraph
};

struct EditorLimits
{
    size_t characters;
    size_t runs;
    size_t paragraphs;
    size_t paragraphCharacters;
    size_t paragraphRuns;
};

// Measured on a loaded 8-core machine: the rich control lays out about one
// paragraph per millisecond on loading and a whole paragraph again for every
// typed key (2,500 runs in one paragraph: 250 ms a key; 200,000 characters in
// one paragraph: 480 ms); GTK's plain text view rewraps a whole line per key
// (25,000 characters: 240 ms) and loads 10,000 lines in about 2 s.
inline constexpr EditorLimits kRichEditorLimits{200000, 5000, 2000, 100000, 2000};
// Plain: runs stand for lines.
inline constexpr EditorLimits kPlainEditorLimits{400000, 10000, 10000, 25000, 1};

EditorLoad MeasureForEditor(const Document& doc);
EditorLoad MeasureForEditor(const wxString& plainText);

bool Fits(const EditorLoad& load, const EditorLimits& limits);

} // namespace rtf
