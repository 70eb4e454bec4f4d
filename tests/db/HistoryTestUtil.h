/*
 * Gives the history store tests a log capture for every level, a counter of wxWidgets assertions,
 * a ready text clip, its stored bytes and a table's column names. The assertion counter keeps its
 * tally in statics, because the handler is a plain function without an object. A new counter sets
 * that tally back to zero, so nested counters would share and lose counts.
 */
#pragma once

// Small helpers shared by the history store tests.

#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "db/SQLite.h"
#include "support/LogCapture.h"

#include <wx/log.h>

#include <string>

namespace historytest {

// Every level, debug included: the stores report details at debug level.
struct LogCapture : testsupport::LogCapture
{
    LogCapture() : testsupport::LogCapture(true) {}
};

// Counts failed assertions instead of reporting them.
class AssertCounter
{
public:
    AssertCounter()
    {
        s_count = 0;
        s_last.clear();
        m_previous = wxSetAssertHandler(&Handler);
    }
    // Puts back the handler found at construction, so counters must end in the reverse order of
    // their creation.
    ~AssertCounter() { wxSetAssertHandler(m_previous); }
    int Count() const { return s_count; }
    const std::string& Last() const { return s_last; }

private:
    static void Handler(const wxString&, int, const wxString&, const wxString& cond, const wxString& msg)
    {
        ++s_count;
        s_last = cond.utf8_string() + " | " + msg.utf8_string();
    }
    static inline int s_count = 0;
    static inline std::string s_last;
    wxAssertHandler_t m_previous = nullptr;
};

inline MCContentData TextClip(const wxString& text, const wxString& app = "editor")
{
    MCContentData clip;
    clip.AddTextFormat(text);
    clip.type = ClipTypeText;
    clip.title = text.Left(50);
    clip.description = text;
    clip.appname = app;
    clip.apptitle = app + " - window";
    return clip;
}

inline wxMemoryBuffer Blob(const MCContentDataBase& clip)
{
    wxMemoryBuffer buffer;
    auto blob = SerializeCompressedClip(clip, 1000000000);
    // When serializing yields nothing the buffer stays empty, so callers should check its length.
    if (blob)
        buffer.AppendData(blob->GetBytes(), blob->GetBytesLength());
    return buffer;
}

inline wxString ColumnNames(wxSQLite3::Database& db, const char* table)
{
    wxString names;
    auto rs = db.ExecuteQuery(wxString::Format("SELECT name FROM pragma_table_info('%s') ORDER BY cid;", table));
    // Each name is followed by a comma, the last one too: columns id and title give "id,title,".
    while (rs.NextRow())
        names += rs.GetString(0) + ",";
    return names;
}

} // namespace historytest
