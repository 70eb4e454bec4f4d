#pragma once

// Changes to the list of tab groups ("/Tab/1", "/Tab/2", ... without gaps)
// made by the options dialog's database pages: adding a snippet tab at the
// first free number, exchanging two neighbours, deleting one and closing
// the gap. Each change is checked completely before the store is touched,
// so a refused change writes nothing; a step of the store that still fails
// is undone. The caller moves the live tabs along the renames returned.

#include "core/shell/TabConfig.h"
#include "core/shell/TabPaths.h"

#include <wx/string.h>

#include <vector>

class wxConfigBase;

namespace tabedit {

// The temporary group name while two groups exchange their numbers.
inline constexpr const char* kTempGroup = "TEMPTEMPTEMP";

struct Rename
{
    wxString from; // "/Tab/%i"
    wxString to;
};

struct Outcome
{
    bool done = false;
    wxString why;                // for the user when refused
    std::vector<Rename> renames; // the groups that changed their number
};

// The number of "/Tab/%i" of `group`; 0 for anything else.
int TabNumber(const wxString& group);

// The smallest n from 1 for which "/Tab/%i" is neither a group nor an entry.
int FirstFreeTabNumber(const wxConfigBase& config);

// Writes a new active, writable snippet tab for `dbPath` (portable form)
// named `name` at the first free number; returns its group.
wxString AddSnippetTab(wxConfigBase& config, const wxString& dbPath, const wxString& name);

// Exchanges the groups of numbers `a` and `b` through kTempGroup. Refused
// when either is not a group or the temporary name is taken.
Outcome SwapTabGroups(wxConfigBase& config, int a, int b);

// Why group `n` cannot be deleted; empty when it can.
wxString DeleteProblem(const wxConfigBase& config, int n);

// Deletes group `n` and renumbers the groups after it down by one.
// Refused when `n` or a group after it is not a plain group.
Outcome DeleteTabGroup(wxConfigBase& config, int n);

// True when removing `group` from the active tabs (deactivating or
// deleting it) would leave no active tab of a kind this build shows.
bool WouldLeaveNoActiveTab(const std::vector<TabGroup>& groups, const wxString& group,
                           const TabKindAvailable& available);

// True when both paths name one file as the file system sees it: the same
// file when both exist (links and ".." followed), else the same resolved
// path, letter case counting.
bool IsSameFile(const wxString& a, const wxString& b);

// True when some tab group (any kind, `portablePath`'s own included) has
// the database file `portablePath` (IsSameFile). `portablePath` is in the
// portable form of `folders`.
bool IsDatabaseUsedByOtherTab(const wxConfigBase& config, const TabPathContext& folders,
                              const wxString& portablePath);

// Why a database file cannot be used there, for the user; empty when it
// can. A file that does not exist yet is fine in a writable folder; an
// existing one must be readable, and writable with `needWrite`.
wxString DatabasePathProblem(const wxString& path, bool needWrite);

} // namespace tabedit
