#pragma once

// Warning and error records gathered for the user, from any thread: a
// burst of them is told as one notice.

#include <wx/string.h>

#include <mutex>
#include <optional>
#include <vector>

class LogBurst
{
public:
    struct Notice
    {
        wxString text;
        bool error = false; // else a warning
    };

    // True when this record starts a burst (nothing was waiting).
    bool Add(bool error, const wxString& text);
    // The records since the last call as one notice: the first few
    // distinct texts and how many more there were. Empty when none came.
    std::optional<Notice> Take();

    // Texts named in one notice; the rest are only counted.
    static constexpr size_t kShown = 3;

private:
    std::mutex m_mutex;
    std::vector<wxString> m_texts;
    size_t m_count = 0;
    bool m_error = false;
};
