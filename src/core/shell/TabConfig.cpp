/*
 * Reads the numbered tab groups into a list and works out from it which of them become pages and
 * at which index. One rule, active and of an available kind, decides both, so pages and indexes
 * agree as long as callers pass the same list and the same availability test. The defaults have to
 * be written before the groups are read, or a new configuration yields an empty list.
 */
#include "core/shell/TabConfig.h"

#include "core/shell/TabKeys.h"

#include <wx/config.h>

namespace {

bool GroupExists(const wxConfigBase& config, const wxString& group)
{
    return config.HasGroup(group) || config.HasEntry(group);
}

bool MakesPage(const TabGroup& g, const TabKindAvailable& available)
{
    // An empty `available` makes no page; testing it first avoids the exception that calling it
    // would throw.
    return g.active && available && available(g.type);
}

} // namespace

wxString TabGroupName(int n)
{
    return wxString::Format("/Tab/%i", n);
}

bool WriteDefaultTabsIfNone(wxConfigBase& config)
{
    if (GroupExists(config, "/Tab/1"))
        return false;
    config.Write("/Tab/1/type", long(kTabHistory));
    config.Write("/Tab/1/active", true);
    config.Write("/Tab/2/type", long(kTabSnippets));
    config.Write("/Tab/2/active", true);
    return true;
}

std::vector<TabGroup> ReadTabGroups(const wxConfigBase& config)
{
    std::vector<TabGroup> groups;
    for (int n = 1;; ++n) {
        TabGroup g;
        g.group = TabGroupName(n);
        if (!GroupExists(config, g.group))
            break;
        g.type = tabkeys::ReadLong(config, g.group, "type", kTabHistory);
        g.active = tabkeys::ReadBool(config, g.group, "active", true);
        g.name = tabkeys::ReadString(config, g.group, "TabName", wxString());
        groups.push_back(g);
    }
    return groups;
}

std::vector<TabGroup> TabsToLoad(const std::vector<TabGroup>& groups, const TabKindAvailable& available)
{
    std::vector<TabGroup> pages;
    for (const TabGroup& g : groups) {
        if (MakesPage(g, available))
            pages.push_back(g);
    }
    return pages;
}

size_t PageIndexForGroup(const std::vector<TabGroup>& groups, const wxString& group,
                         const TabKindAvailable& available)
{
    // With /Tab/1 active, /Tab/2 inactive and /Tab/3 active, /Tab/3 gets index 1; a group not in
    // the list gets the page count.
    size_t index = 0;
    for (const TabGroup& g : groups) {
        if (g.group == group)
            break;
        if (MakesPage(g, available))
            ++index;
    }
    return index;
}
