#pragma once

// Helpers shared by the snippet store tests: database files made with the
// access layer, crafted schemas, file modes and hand-driven timers.

#include "core/snippets/SnippetTimer.h"
#include "db/SQLite.h"

#include <sqlite3.h>
#include <wx/string.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace snippettest {

inline constexpr const char* kCommon =
    "CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
    "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null default '',"
    "data TEXT not null default '',description TEXT not null default '');";

// Runs statements on a file database (created when missing) and closes it.
inline void Exec(const std::string& path, const std::string& sql, const wxString& key = wxString())
{
    wxSQLite3::Database db;
    db.Open(wxString::FromUTF8(path), key);
    db.ExecuteUpdate(sql.c_str());
    db.Close();
}

inline int Scalar(const std::string& path, const std::string& sql, const wxString& key = wxString())
{
    wxSQLite3::Database db;
    db.Open(wxString::FromUTF8(path), key, SQLITE_OPEN_READONLY);
    const int value = db.ExecuteScalar(sql.c_str());
    db.Close();
    return value;
}

// Replaces the stored CREATE text of an object, as a hostile file would.
inline void ForgeSchemaSql(const std::string& path, const std::string& name, const std::string& sql)
{
    wxSQLite3::Database db;
    db.Open(wxString::FromUTF8(path));
    db.ExecuteUpdate("PRAGMA writable_schema=ON;");
    wxSQLite3::Statement st = db.PrepareStatement("UPDATE sqlite_schema SET sql = ? WHERE name = ?");
    st.Bind(1, wxString::FromUTF8(sql));
    st.Bind(2, wxString::FromUTF8(name));
    st.ExecuteUpdate();
    db.ExecuteUpdate("PRAGMA writable_schema=OFF;");
    db.Close();
}

inline std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline int ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Timers the test fires by hand.
struct FakeTimer : SnippetTimer
{
    void StartOnce(int milliseconds) override
    {
        running = true;
        lastMs = milliseconds;
        ++starts;
    }
    void Stop() override { running = false; }
    bool IsRunning() const override { return running; }
    // Fires like the event loop would: once, then stopped.
    void Fire()
    {
        running = false;
        onFire();
    }

    bool running = false;
    int lastMs = 0;
    int starts = 0;
    std::function<void()> onFire;
};

struct FakeTimers
{
    std::map<int, FakeTimer*> byId;

    SnippetTimerFactory Factory()
    {
        return [this](int id, std::function<void()> onFire) -> std::unique_ptr<SnippetTimer> {
            auto timer = std::make_unique<FakeTimer>();
            timer->onFire = std::move(onFire);
            byId[id] = timer.get();
            return timer;
        };
    }
};

} // namespace snippettest
