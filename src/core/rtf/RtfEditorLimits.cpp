/*
 * Counts the characters, runs and paragraphs of a text and compares them with a set of limits.
 * Both MeasureForEditor overloads fill the same EditorLoad, so Fits serves rich and plain text
 * alike.
 */
#include "core/rtf/RtfEditorLimits.h"

#include <algorithm>

namespace rtf {

EditorLoad MeasureForEditor(const Document& doc)
{
    EditorLoad load;
    load.paragraphs = doc.paragraphs.size();
    for (const Paragraph& p : doc.paragraphs) {
        size_t chars = 0;
        for (const Run& r : p.runs)
            chars += r.text.length();
        load.characters += chars;
        load.runs += p.runs.size();
        load.longestParagraph = std::max(load.longestParagraph, chars);
        load.mostRuns = std::max(load.mostRuns, p.runs.size());
    }
    return load;
}

EditorLoad MeasureForEditor(const wxString& plainText)
{
    EditorLoad load;
    load.characters = plainText.length();
    size_t line = 0;
    // Line feeds separate lines, so there is one line more than there are '\n', and empty text has
    // one. "ab\nc" gives 2 paragraphs, a longest one of 2 and 4 characters, the '\n' included.
    load.paragraphs = 1;
    for (wxUniChar c : plainText) {
        if (c == '\n') {
            ++load.paragraphs;
            line = 0;
        } else {
            load.longestParagraph = std::max(load.longestParagraph, ++line);
        }
    }
    load.runs = load.paragraphs;
    load.mostRuns = 1;
    return load;
}

bool Fits(const EditorLoad& load, const EditorLimits& limits)
{
    // Limits are inclusive, and exceeding a single one is enough to refuse the text.
    return load.characters <= limits.characters && load.runs <= limits.runs && load.paragraphs <= limits.paragraphs
           && load.longestParagraph <= limits.paragraphCharacters && load.mostRuns <= limits.paragraphRuns;
}

} // namespace rtf
