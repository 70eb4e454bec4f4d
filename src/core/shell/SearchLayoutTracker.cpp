/*
 * Compares each new search text with the last one to decide whether the remembered layout is kept,
 * replaced or forgotten.
 */
#include "core/shell/SearchLayoutTracker.h"

namespace {

// `text` is `last` with one run of adjacent characters taken out.
bool LostOneRun(const wxString& last, const wxString& text)
{
    if (text.length() >= last.length())
        return false;
    size_t i = 0;
    while (i < text.length() && text[i] == last[i])
        ++i;
    // "hello" to "heo" shares "he" and the rest "o" ends "hello": one run lost.
    return last.EndsWith(text.Mid(i));
}

} // namespace

void SearchLayoutTracker::Track(const wxString& text, const std::function<int()>& currentLayout)
{
    if (text == m_lastText)
        return;
    if (text.empty())
        m_layout.reset();
    else if (!LostOneRun(m_lastText, text))
        m_layout = currentLayout();
    m_lastText = text;
}
