#pragma once

// Remembers the keyboard layout a tab's search text was typed in, so that a
// search in other layouts knows which one the user meant. Deleting one run
// of adjacent characters keeps the layout; any other edit takes the layout
// active at that moment; an empty text forgets it.

#include <wx/string.h>

#include <functional>
#include <optional>

class SearchLayoutTracker
{
public:
    // `currentLayout` is asked only when the layout is taken anew.
    void Track(const wxString& text, const std::function<int()>& currentLayout);

    std::optional<int> Layout() const { return m_layout; }
    const wxString& LastText() const { return m_lastText; }

private:
    std::optional<int> m_layout;
    wxString m_lastText;
};
