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
    size_t at = 0;
    for (size_t i = 0; i < p.runs.size(); ++i) {
        if (offset == at)
            return i;
        const size_t length = p.runs[i].text.length();
        if (offset < at + length) {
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

std::vector<wxString> Lines(wxString text)
{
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
    const rtf::CharFormat format = FormatAt(to > from + 1 ? from + 1 : from);
    const Place a = Locate(from);
    const Place b = Locate(to);
    std::vector<Paragraph>& paragraphs = m_doc.paragraphs;

    // Remove [from, to); a range over paragraph ends joins the paragraphs,
    // the first one keeping its alignment.
    {
        Paragraph& first = paragraphs[a.paragraph];
        if (a.paragraph == b.paragraph) {
            const size_t i = SplitRuns(first, a.offset);
            const size_t j = SplitRuns(first, b.offset);
            first.runs.erase(first.runs.begin() + std::ptrdiff_t(i), first.runs.begin() + std::ptrdiff_t(j));
        } else {
            Paragraph& last = paragraphs[b.paragraph];
            const size_t j = SplitRuns(last, b.offset);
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
    paragraphs.insert(paragraphs.begin() + std::ptrdiff_t(a.paragraph) + 1, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
}

rtf::Document DocumentFromPlainText(const wxString& text)
{
    rtf::Document doc;
    for (wxString& line : Lines(text)) {
        Paragraph& p = doc.paragraphs.emplace_back();
        if (!line.empty())
            p.runs.push_back(Run{rtf::CharFormat(), std::move(line)});
    }
    return doc;
}
