#include "core/shell/AssertHandler.h"

#include <wx/debug.h>
#include <wx/log.h>

#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace {

// Places are the program's own source lines, so the set stays small.
using Place = std::tuple<std::string, int, std::string>;

std::mutex g_mutex;
std::set<Place>& Reported()
{
    static std::set<Place> reported;
    return reported;
}

} // namespace

void InstallRuntimeAssertHandler()
{
    wxSetAssertHandler(&LogFailedAssert);
}

void LogFailedAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg)
{
    // A check failing inside the logging below must not recurse.
    thread_local bool reporting = false;
    if (reporting)
        return;
    {
        std::lock_guard lock(g_mutex);
        if (!Reported().emplace(file.utf8_string(), line, func.utf8_string()).second)
            return;
    }
    reporting = true;
    wxLogger(wxLOG_Error, __FILE__, __LINE__, __func__, kFailedCheckComponent)
        .Log("Internal check failed at %s(%d) in %s(): %s%s%s", file, line, func, cond, msg.empty() ? "" : " - ",
             msg);
    reporting = false;
}
