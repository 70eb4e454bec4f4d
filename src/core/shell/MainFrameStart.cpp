/*
 * Answers start-up questions from stored configuration values; only the share prompt's turn writes
 * anything back.
 */
#include "core/shell/MainFrameStart.h"

#include "core/help/ShareRules.h"

#include <wx/config.h>

StartWindowState ReadStartWindowState(const wxConfigBase& config, bool restarted)
{
    StartWindowState state;
    state.firstRun = config.ReadLong("/Stat/Wizard", 0) == 0;
    // With neither key stored, this counts as a first run, so the window shows although minimising
    // defaults to on.
    state.hidden = config.ReadBool("/Options/MinimizeOnRun", true) && !restarted && !state.firstRun;
    return state;
}

std::optional<int> StoredCurrentPage(const wxConfigBase& config, int pageCount)
{
    const long page = config.ReadLong("/Options/CurrentTabNumber", 0);
    // Checked as a long, before the narrowing to int; with no pages, no index passes.
    if (page < 0 || page >= pageCount)
        return std::nullopt;
    return int(page);
}

bool TakeShareDialogTurn(wxConfigBase& config, int64_t copiesAndPastes, int64_t now)
{
    if (config.ReadLong("/Stat/showShareMesageAfteXCount", 1) == 0 || copiesAndPastes <= 1000)
        return false;
    const int64_t last = help::LeadingInt64(config.Read("/Stat/LastShareDialogShown", "0"));
    // 90 days are 7776000 seconds, so exactly that gap is due. A stored time later than `now` is
    // not.
    const bool due = last <= 0 || (now >= last && now - last > 7775999);
    if (!due)
        return false;
    config.Write("/Stat/LastShareDialogShown", wxString::Format("%lld", static_cast<long long>(now)));
    config.Flush();
    return true;
}
