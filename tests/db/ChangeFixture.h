/*
 * Gives tests a real MyDataProvider on an in-memory database and writes clips around it with plain
 * SQL, so that the provider's own methods are exercised on rows they did not create. SetUp opens
 * the database before the test body runs, and Add returns the new row's id, which Tags and Ids
 * then work with. The log capture lives as long as the fixture, so tests that trigger several
 * failures clear it in between.
 */
#pragma once

// A history database in memory with rows written straight into `log`, plus
// recorders for log records and assertions, shared by the tests of changing
// and deleting stored clips.

#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <vector>

namespace changetest {

using testsupport::AssertRecorder;

struct NewClip
{
    wxString title = "title";
    int type = 1;
    int starred = 0;
    wxString tags = ",";
    wxString appname = "";
    int ageDays = 0;     // created this many days before now
    wxString data = "x"; // stored as a blob
};

class HistoryFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(provider.Open(":memory:", "")); }

    wxSQLite3::Database& Db() { return *provider.GetDatabase(); }

    int Add(const NewClip& c)
    {
        // ?2 reuses the title, so a clip titled "first" also gets the description "desc first" and
        // the window title "window first". A plain ? takes the number after the highest so far,
        // hence data is 4 even though ?2 stands before it.
        wxSQLite3::Statement st = Db().PrepareStatement(
            "INSERT INTO log (created, title, type, description, data, datasize, appname, apptitle, starred, tags, "
            "url) VALUES (datetime('now', 'localtime', ?), ?, ?, 'desc ' || ?2, ?, ?, ?, 'window ' || ?2, ?, ?, "
            "'https://example.org/' || ?2);");
        st.Bind(1, wxString::Format("-%d days", c.ageDays));
        st.Bind(2, c.title);
        st.Bind(3, c.type);
        const wxScopedCharBuffer bytes = c.data.utf8_str();
        // Length in UTF-8 bytes, not characters, and the same number goes into datasize.
        st.BindBlob(4, bytes.data(), int(bytes.length()));
        st.Bind(5, int(bytes.length()));
        st.Bind(6, c.appname);
        st.Bind(7, c.starred);
        st.Bind(8, c.tags);
        st.ExecuteUpdate();
        return int(Db().GetLastRowId());
    }

    wxString Tags(int id)
    {
        wxSQLite3::ResultSet rs = Db().ExecuteQuery(wxString::Format("SELECT tags FROM log WHERE id = %d;", id));
        // A deleted row stays distinguishable from one with empty tags.
        return rs.NextRow() ? rs.GetString(0) : wxString("<missing>");
    }

    std::vector<int> Ids(const char* where = "1")
    {
        std::vector<int> ids;
        wxSQLite3::ResultSet rs = Db().ExecuteQuery(wxString::Format("SELECT id FROM log WHERE %s ORDER BY id;", where));
        while (rs.NextRow())
            ids.push_back(rs.GetInt(0));
        return ids;
    }

    MyDataProvider provider;
    testsupport::LogCapture log{true};
};

} // namespace changetest
