#pragma once

// The tabs as the configuration keeps them: groups "/Tab/1", "/Tab/2", ...
// without gaps, each with "type", "active", "TabName" and the per-tab
// settings of the tab's kind. Only the options dialog adds, deletes,
// renames and reorders groups; loading never rewrites one (it only gives a
// snippet group that names no file a file of its own, TabPaths.h), so a
// group of a kind this build cannot show is kept as it is.

#include <wx/string.h>

#include <functional>
#include <vector>

class wxConfigBase;

enum TabKind : long
{
    kTabHistory = 1,  // MyTabFrameBase::MFB_CH
    kTabSnippets = 2, // MyTabFrameBase::MFB_SN
};

struct TabGroup
{
    wxString group; // "/Tab/%i", no trailing slash
    long type = kTabHistory;
    bool active = true;
    wxString name; // "TabName"; empty gives the kind's default caption
};

// "/Tab/%i" of n.
wxString TabGroupName(int n);

// On a configuration with neither a group nor an entry "/Tab/1", writes a
// history tab and a snippet tab, both active. True when it wrote them.
bool WriteDefaultTabsIfNone(wxConfigBase& config);

// Every group from "/Tab/1" up to the first missing number, in order.
std::vector<TabGroup> ReadTabGroups(const wxConfigBase& config);

// Whether a page can be made for a kind in this build.
using TabKindAvailable = std::function<bool(long type)>;

// The groups that become pages, in page order: active ones of an available
// kind.
std::vector<TabGroup> TabsToLoad(const std::vector<TabGroup>& groups, const TabKindAvailable& available);

// Where the page of `group` goes: the number of groups before it that
// became pages. A group that makes no page (inactive, or a kind not
// available) takes no place, so the index never points past the pages.
size_t PageIndexForGroup(const std::vector<TabGroup>& groups, const wxString& group,
                         const TabKindAvailable& available);
