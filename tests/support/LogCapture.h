#pragma once

// Log records and failed wx assertions collected while a test runs, instead
// of printed or shown. Each recorder puts back what was there before it.

#include <wx/debug.h>
#include <wx/log.h>

#include <string>
#include <vector>

namespace testsupport {

class LogCapture : public wxLog
{
public:
    // With allLevels, debug and trace records are kept too.
    explicit LogCapture(bool allLevels = false) : m_previousLevel(wxLog::GetLogLevel())
    {
        if (allLevels)
            wxLog::SetLogLevel(wxLOG_Max);
        m_previous = wxLog::SetActiveTarget(this);
    }
    ~LogCapture() override
    {
        wxLog::SetActiveTarget(m_previous);
        wxLog::SetLogLevel(m_previousLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Record
    {
        wxLogLevel level;
        wxString text;
    };
    std::vector<Record> records;

    // Records at `worst` or more severe (errors by default).
    std::vector<wxString> Errors(wxLogLevel worst = wxLOG_Error) const
    {
        std::vector<wxString> out;
        for (const Record& r : records)
            if (r.level <= worst)
                out.push_back(r.text);
        return out;
    }
    // Every record, one a line, UTF-8.
    std::string All() const
    {
        std::string s;
        for (const Record& r : records)
            s += r.text.utf8_string() + "\n";
        return s;
    }
    wxString Text() const { return wxString::FromUTF8(All()); }
    // Records at `worst` or more severe, one a line, UTF-8.
    std::string ErrorText(wxLogLevel worst = wxLOG_Error) const
    {
        std::string s;
        for (const wxString& e : Errors(worst))
            s += e.utf8_string() + "\n";
        return s;
    }
    // Records that contain `text`.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Record& r : records)
            n += r.text.utf8_string().find(text) != std::string::npos;
        return n;
    }
    bool Has(const std::string& text) const { return Count(text) > 0; }
    void Clear() { records.clear(); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        records.push_back({level, msg});
    }

private:
    wxLog* m_previous = nullptr;
    wxLogLevel m_previousLevel;
};

class AssertRecorder
{
public:
    AssertRecorder() : m_previous(wxSetAssertHandler(&Record)) { Messages().clear(); }
    ~AssertRecorder() { wxSetAssertHandler(m_previous); }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    // The messages of the assertions that failed since the recorder began.
    static std::vector<wxString>& Messages()
    {
        static std::vector<wxString> messages;
        return messages;
    }

private:
    static void Record(const wxString&, int, const wxString&, const wxString&, const wxString& msg)
    {
        Messages().push_back(msg);
    }
    wxAssertHandler_t m_previous;
};

} // namespace testsupport
