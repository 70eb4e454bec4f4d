/*
 * Collects records under one mutex until the next Take, which builds one notice and resets the
 * burst. The Add that finds nothing waiting returns true, so its caller can arrange that Take.
 */
#include "core/shell/LogBurst.h"

#include <wx/intl.h>

#include <algorithm>

bool LogBurst::Add(bool error, const wxString& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool first = m_count == 0;
    // Counts repeats too, while m_texts keeps each trimmed text once.
    ++m_count;
    m_error = m_error || error;
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    if (std::find(m_texts.begin(), m_texts.end(), trimmed) == m_texts.end())
        m_texts.push_back(trimmed);
    return first;
}

std::optional<LogBurst::Notice> LogBurst::Take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0)
        return std::nullopt;
    Notice notice;
    notice.error = m_error;
    const size_t shown = std::min(m_texts.size(), kShown);
    for (size_t i = 0; i < shown; ++i)
        notice.text += (i ? "\n" : "") + m_texts[i];
    // Repeats of a shown text are not news; other texts are counted.
    const size_t more = m_texts.size() - shown;
    // Adding A, B, A, C, D shows A, B and C, then "And 1 more problem."
    if (more > 0)
        notice.text += "\n" + wxString::Format(wxPLURAL("And %zu more problem.", "And %zu more problems.", more), more);
    m_texts.clear();
    m_count = 0;
    m_error = false;
    return notice;
}
