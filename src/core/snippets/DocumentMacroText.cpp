/*
 * Replaces ranges of plain text inside a rich-text document and keeps two views of it in step:
 * m_doc, paragraphs of formatted runs, and m_text, where a paragraph end counts as one character.
 * Positions refer to m_text, and Locate turns them into a paragraph and an offset. Replace edits
 * m_doc in place for one range, cutting runs with SplitRuns and merging them with Tidy. ReplaceAll
 * instead streams the old document into a new one, so its ranges must be in ascending order, must
 * not overlap and must refer to the text before the call.
 */
#include "core/snippets/DocumentMacroText.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using rtf::Paragraph;
using rtf::Run;

size_t Length(const Paragraph& p)
{
    size_t n = 0;
    for (const Run& r : p.runs)
        n += r.text.length();
    return n;
}

// Makes a run boundary at `offset`; returns the index of the first run after it.
size_t SplitRuns(Paragraph& p, size_t offset)
{
    // Runs "abc" and "def" cut at 4 become "abc", "d", "ef" and give 2. An offset on a boundary
    // cuts nothing, and one past the end gives the run count.
    size_t at = 0;
    for (size_t i = 0; i < p.runs.size(); ++i) {
        if (offset == at)
            return i;
        const size_t length = p.runs[i].text.length();
        if (offset < at + length) {
            // The tail is copied before the run is truncated, and keeps the run's format.
            Run tail{p.runs[i].format, p.runs[i].text.Mid(offset - at)};
            p.runs[i].text.Truncate(offset - at);
            p.runs.insert(p.runs.begin() + std::ptrdiff_t(i) + 1, std::move(tail));
            return i + 1;
        }
        at += length;
    }
    return p.runs.size();
}

// Drops empty runs and joins neighbours of one format, so that repeated
// replacements do not splinter the paragraph.
void Tidy(Paragraph& p)
{
    std::vector<Run> runs;
    runs.reserve(p.runs.size());
    for (Run& r : p.runs) {
        if (r.text.empty())
            continue;
        if (!runs.empty() && runs.back().format == r.format)
            runs.back().text += r.text;
        else
            runs.push_back(std::move(r));
    }
    p.runs = std::move(runs);
}

// Returns at least one entry, so callers may use lines[0]: an empty text gives one empty line, and
// "a\r\n" gives "a" and an empty line.
std::vector<wxString> Lines(wxString text)
{
    // Pairs go first; otherwise each would turn into two line ends.
    text.Replace("\r\n", "\n");
    text.Replace("\r", "\n");
    std::vector<wxString> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == wxString::npos) {
            lines.push_back(text.Mid(start));
            return lines;
        }
        lines.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
}

} // namespace

DocumentMacroText::DocumentMacroText(rtf::Document doc) : m_doc(std::move(doc))
{
    // Locate and FormatAt index a paragraph without a check, so the document must hold at least
    // one.
    if (m_doc.paragraphs.empty())
        m_doc.paragraphs.emplace_back();
    m_text = m_doc.PlainText();
}

DocumentMacroText::Place DocumentMacroText::Locate(size_t pos) const
{
    size_t start = 0;
    size_t length = 0;
    for (size_t k = 0; k < m_doc.paragraphs.size(); ++k) {
        length = Length(m_doc.paragraphs[k]);
        // A paragraph's end belongs to it: in "ab\ncd" position 2 is paragraph 0 offset 2, and
        // position 3 is paragraph 1 offset 0.
        if (pos <= start + length)
            return {k, pos - start};
        start += length + 1;
    }
    return {m_doc.paragraphs.size() - 1, length};
}

rtf::CharFormat DocumentMacroText::FormatAt(size_t pos) const
{
    const Place place = Locate(pos);
    const Paragraph& p = m_doc.paragraphs[place.paragraph];
    size_t at = 0;
    for (const Run& r : p.runs) {
        at += r.text.length();
        if (place.offset < at)
            return r.format;
    }
    // At a paragraph's end the text goes on in the format before it.
    return p.runs.empty() ? rtf::CharFormat() : p.runs.back().format;
}

void DocumentMacroText::Replace(size_t from, size_t to, const wxString& value)
{
    if (to < from)
        std::swap(from, to);
    // Read before the removal takes the macro's own runs away. A range of one character or none
    // uses the format at its start.
    const rtf::CharFormat format = FormatAt(to > from + 1 ? from + 1 : from);
    // Both places are found before m_doc changes, since the removal shifts what lies behind it.
    const Place a = Locate(from);
    const Place b = Locate(to);
    std::vector<Paragraph>& paragraphs = m_doc.paragraphs;

    // Remove [from, to); a range over paragraph ends joins the paragraphs,
    // the first one keeping its alignment.
    {
        Paragraph& first = paragraphs[a.paragraph];
        if (a.paragraph == b.paragraph) {
            // The lower offset is cut first: the second cut then adds runs at or after i, so i
            // stays valid.
            const size_t i = SplitRuns(first, a.offset);
            const size_t j = SplitRuns(first, b.offset);
            first.runs.erase(first.runs.begin() + std::ptrdiff_t(i), first.runs.begin() + std::ptrdiff_t(j));
        } else {
            Paragraph& last = paragraphs[b.paragraph];
            const size_t j = SplitRuns(last, b.offset);
            // What follows the range in the last paragraph is saved before that paragraph is
            // erased.
            std::vector<Run> rest(std::make_move_iterator(last.runs.begin() + std::ptrdiff_t(j)),
                                  std::make_move_iterator(last.runs.end()));
            const size_t i = SplitRuns(first, a.offset);
            first.runs.erase(first.runs.begin() + std::ptrdiff_t(i), first.runs.end());
            first.runs.insert(first.runs.end(), std::make_move_iterator(rest.begin()),
                              std::make_move_iterator(rest.end()));
            paragraphs.erase(paragraphs.begin() + std::ptrdiff_t(a.paragraph) + 1,
                             paragraphs.begin() + std::ptrdiff_t(b.paragraph) + 1);
        }
    }

    const std::vector<wxString> lines = Lines(value);
    {
        wxString joined = lines[0];
        for (size_t k = 1; k < lines.size(); ++k)
            joined << '\n' << lines[k];
        // Clamped to the text's length, as Locate clamps in the document, so both views change
        // alike.
        const size_t end = std::min(to, m_text.length());
        m_text.replace(std::min(from, end), end - std::min(from, end), joined);
    }
    Paragraph& target = paragraphs[a.paragraph];
    const size_t i = SplitRuns(target, a.offset);
    if (lines.size() == 1) {
        target.runs.insert(target.runs.begin() + std::ptrdiff_t(i), Run{format, lines[0]});
        Tidy(target);
        return;
    }
    // The text after the macro moves to the last new paragraph: "aXb" with X replaced by "1\n2"
    // becomes "a1" and "2b".
    std::vector<Run> rest(std::make_move_iterator(target.runs.begin() + std::ptrdiff_t(i)),
                          std::make_move_iterator(target.runs.end()));
    target.runs.erase(target.runs.begin() + std::ptrdiff_t(i), target.runs.end());
    target.runs.push_back(Run{format, lines[0]});
    Tidy(target);
    std::vector<Paragraph> added(lines.size() - 1);
    for (size_t k = 1; k < lines.size(); ++k) {
        added[k - 1].align = target.align;
        added[k - 1].runs.push_back(Run{format, lines[k]});
    }
    added.back().runs.insert(added.back().runs.end(), std::make_move_iterator(rest.begin()),
                             std::make_move_iterator(rest.end()));
    for (Paragraph& p : added)
        Tidy(p);
    // The insert may reallocate the vector, so `target` must not be used after it.
    paragraphs.insert(paragraphs.begin() + std::ptrdiff_t(a.paragraph) + 1, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
}

void DocumentMacroText::ReplaceAll(const std::vector<MacroReplacement>& replacements)
{
    if (replacements.empty())
        return;
    // Each value takes the format at its macro's first brace + 1, found in
    // one walk over the runs.
    std::vector<rtf::CharFormat> formats;
    formats.reserve(replacements.size());
    {
        size_t k = 0;
        size_t start = 0; // of the paragraph in the plain text
        for (size_t pi = 0; pi < m_doc.paragraphs.size() && k < replacements.size(); ++pi) {
            const Paragraph& p = m_doc.paragraphs[pi];
            const size_t length = Length(p);
            // Positions up to and including the paragraph's end belong to it.
            while (k < replacements.size()) {
                const MacroReplacement& r = replacements[k];
                const size_t pos = r.to > r.from + 1 ? r.from + 1 : r.from;
                // Later positions wait for their own paragraph; the last paragraph takes all that
                // are left, even those past the end.
                if (pos > start + length && pi + 1 < m_doc.paragraphs.size())
                    break;
                // Clamped at both ends, so the unsigned subtraction cannot wrap.
                const size_t offset = std::min(pos - std::min(pos, start), length);
                // Stands when the offset is at the paragraph's end, the same choice FormatAt
                // makes.
                rtf::CharFormat format = p.runs.empty() ? rtf::CharFormat() : p.runs.back().format;
                size_t at = 0;
                for (const Run& run : p.runs) {
                    at += run.text.length();
                    if (offset < at) {
                        format = run.format;
                        break;
                    }
                }
                formats.push_back(std::move(format));
                ++k;
            }
            start += length + 1;
        }
        while (formats.size() < replacements.size())
            formats.emplace_back();
    }

    std::vector<Paragraph> out;
    out.reserve(m_doc.paragraphs.size());
    Paragraph current;
    bool touched = false;
    // Closes the current paragraph and starts one with nextAlign. A paragraph that no value
    // touched skips Tidy and keeps its runs as they were.
    auto finish = [&](rtf::Align nextAlign) {
        if (touched)
            Tidy(current);
        out.push_back(std::move(current));
        current = Paragraph();
        current.align = nextAlign;
        touched = false;
    };
    auto emitValue = [&](const rtf::CharFormat& format, const wxString& value) {
        touched = true;
        const std::vector<wxString> lines = Lines(value);
        for (size_t k = 0; k < lines.size(); ++k) {
            // A line end in the value closes the paragraph, and the next one takes over its
            // alignment. finish clears `touched`, so it is set again below.
            if (k > 0)
                finish(current.align);
            touched = true;
            if (!lines[k].empty())
                current.runs.push_back(Run{format, lines[k]});
        }
    };

    // The document as a sequence of pieces (runs and paragraph ends, an end
    // being one character of the plain text), each emitted whole, cut, or
    // skipped where a replacement covers it.
    const size_t n = replacements.size();
    size_t k = 0;        // the replacement at hand
    bool inside = false; // its value is out; its range is being skipped
    // Brings the state up to position c: leaves a range that ends at or before c and emits the
    // value of one that has started by then. It loops because ranges can touch: with [2,5) and
    // [5,8), reach(5) leaves the first and emits the second. Afterwards either `inside` holds and
    // c is covered, or the next range starts after c.
    auto reach = [&](size_t c) {
        for (;;) {
            if (inside) {
                if (replacements[k].to > c)
                    return;
                inside = false;
                ++k;
                continue;
            }
            if (k < n && replacements[k].from <= c) {
                emitValue(formats[k], replacements[k].value);
                inside = true;
                continue;
            }
            return;
        }
    };
    if (!m_doc.paragraphs.empty())
        current.align = m_doc.paragraphs.front().align;
    size_t pos = 0;
    for (size_t pi = 0; pi < m_doc.paragraphs.size(); ++pi) {
        const Paragraph& p = m_doc.paragraphs[pi];
        for (const Run& run : p.runs) {
            const size_t end = pos + run.text.length();
            size_t c = pos;
            while (c < end) {
                reach(c);
                if (inside) {
                    // After reach the range ends beyond c, so c moves forward; the rest of a
                    // longer range is skipped in the following runs.
                    c = std::min(end, replacements[k].to);
                    continue;
                }
                // Copies up to the next range or the run's end. After reach the next range starts
                // beyond c, so this branch moves forward too.
                const size_t next = k < n ? std::min(end, std::max(c, replacements[k].from)) : end;
                if (c == pos && next == end)
                    current.runs.push_back(run);
                else if (next > c)
                    current.runs.push_back(Run{run.format, run.text.Mid(c - pos, next - c)});
                c = next;
            }
            pos = end;
        }
        if (pi + 1 == m_doc.paragraphs.size())
            break;
        reach(pos);
        // A covered paragraph end is dropped: the next paragraph's runs then join the current one
        // under its alignment.
        if (!inside)
            finish(m_doc.paragraphs[pi + 1].align);
        pos += 1;
    }
    // Values of ranges that start at the very end of the text go out here.
    reach(pos);
    // Ranges that reach past the end stop there.
    for (; k < n; ++k) {
        // The first range left may have its value out already; then just the flag is cleared.
        if (!inside)
            emitValue(formats[k], replacements[k].value);
        inside = false;
    }
    if (touched)
        Tidy(current);
    out.push_back(std::move(current));
    m_doc.paragraphs = std::move(out);

    // The plain text in one sweep as well.
    wxString text;
    size_t at = 0;
    // Reads the old m_text throughout, with `at` marking how far it has been copied or skipped.
    // For "a{x}b" and the range [1,4) it adds "a" and the value, then "b" after the loop.
    for (const MacroReplacement& r : replacements) {
        const size_t from = std::min(r.from, m_text.length());
        text.append(m_text, at, from - std::min(at, from));
        wxString value = r.value;
        // The same line-end folding as in Lines, so that m_text matches the new paragraphs.
        value.Replace("\r\n", "\n");
        value.Replace("\r", "\n");
        text += value;
        at = std::max(at, std::min(r.to, m_text.length()));
    }
    text.append(m_text, at, wxString::npos);
    m_text = std::move(text);
}

rtf::Document DocumentFromPlainText(const wxString& text)
{
    rtf::Document doc;
    for (wxString& line : Lines(text)) {
        Paragraph& p = doc.paragraphs.emplace_back();
        // An empty line becomes a paragraph without runs, so an empty text still gives one
        // paragraph.
        if (!line.empty())
            p.runs.push_back(Run{rtf::CharFormat(), std::move(line)});
    }
    return doc;
}
