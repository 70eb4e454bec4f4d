/*
 * Breaks a notice into lines that fit a width and decides how high its strip may grow. Each
 * paragraph is filled word by word; a word too wide for a line of its own is cut into pieces, and
 * its remainder starts the next line.
 */
#include "core/kit/NoticeLayout.h"

#include <wx/tokenzr.h>

#include <algorithm>

namespace {

// How many leading characters of `word` fit `width`; at least one.
size_t FittingLength(const wxString& word, int width, const TextWidthFn& measure)
{
    // A length of 1 is taken without measuring, so the caller's loop shortens the word on each
    // pass even at a width of zero.
    size_t low = 1, high = word.length();
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (measure(word.Left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

} // namespace

std::vector<wxString> WrapNoticeText(const wxString& text, int width, const TextWidthFn& measure)
{
    std::vector<wxString> lines;
    // Empty tokens are kept, so a blank line in the text stays a blank line in the result.
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens()) {
        wxString line;
        wxStringTokenizer words(paragraphs.GetNextToken(), " ", wxTOKEN_STRTOK);
        while (words.HasMoreTokens()) {
            wxString word = words.GetNextToken();
            const wxString candidate = line.empty() ? word : line + " " + word;
            if (measure(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.empty())
                lines.push_back(line);
            while (word.length() > 1 && measure(word) > width) {
                const size_t fit = FittingLength(word, width, measure);
                const size_t slash = word.Left(fit).find_last_of('/');
                // The slash stays on the upper line: if 9 characters of "C:/data/file" fit, the
                // cut comes after "C:/data/". A slash at index 0 is ignored, as it would leave a
                // line holding nothing else.
                const size_t cut = slash != wxString::npos && slash > 0 ? slash + 1 : fit;
                lines.push_back(word.Left(cut));
                word = word.Mid(cut);
            }
            line = word;
        }
        lines.push_back(line);
    }
    return lines;
}

NoticeHeight DecideNoticeHeight(int needed, int room, int least)
{
    // With least = 60, a room of 300 gives a cap of 150, while a room of 80 gives 60 instead of
    // 40.
    const int cap = std::max(room / 2, least);
    if (room <= 0 || needed <= cap)
        return {needed, false};
    return {cap, true};
}
