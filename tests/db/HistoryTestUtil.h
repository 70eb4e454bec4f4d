#pragma once

// Small helpers shared by the history store tests.

#include "core/ClipBlob.h"
#include "core/ClipData.h"
#include "db/SQLite.h"

#include <wx/log.h>

#include <string>

namespace historytest {

// Collects log records (all levels, debug included) while it exists.
class LogCapture : public wxLog
{
public:
    LogCapture()
    {
        m_previousLevel = wxLog::GetLogLevel();
        wxLog::SetLogLevel(wxLOG_Max);
        m_previous = wxLog::SetActiveTarget(this);
    }
    ~LogCapture() override
    {
        wxLog::SetActiveTarget(m_previous);
        wxLog::SetLogLevel(m_previousLevel);
    }
    bool Has(const std::string& text) const { return all.find(text) != std::string::npos; }
    std::string errors;  // error-level records only
    std::string all;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        const std::string line = msg.utf8_string() + "\n";
        all += line;
        if (level <= wxLOG_Error)
            errors += line;
    }

private:
    wxLog* m_previous = nullptr;
    wxLogLevel m_previousLevel = wxLOG_Max;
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
    if (blob)
        buffer.AppendData(blob->GetBytes(), blob->GetBytesLength());
    return buffer;
}

inline wxString ColumnNames(wxSQLite3::Database& db, const char* table)
{
    wxString names;
    auto rs = db.ExecuteQuery(wxString::Format("SELECT name FROM pragma_table_info('%s') ORDER BY cid;", table));
    while (rs.NextRow())
        names += rs.GetString(0) + ",";
    return names;
}

} // namespace historytest
