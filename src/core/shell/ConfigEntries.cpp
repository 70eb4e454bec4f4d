/*
 * Flattens a configuration tree into a map of full paths, and makes a configuration match such a
 * map again. The walk moves the configuration's current path, so both public functions remember it
 * first and set it back at the end.
 */
#include "core/shell/ConfigEntries.h"

#include <wx/config.h>

#include <vector>

namespace {

void Collect(wxConfigBase& config, const wxString& group, ConfigEntries& out)
{
    config.SetPath(group.empty() ? wxString("/") : group);
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie))
        out[group + "/" + name] = config.Read(name, wxString());
    // Subgroup names are gathered before the recursion, because each nested call moves the current
    // path that the enumeration depends on.
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
        groups.push_back(group + "/" + name);
    for (const wxString& g : groups)
        Collect(config, g, out);
}

} // namespace

ConfigEntries ReadConfigEntries(wxConfigBase& config)
{
    const wxString path = config.GetPath();
    ConfigEntries out;
    Collect(config, wxString(), out);
    config.SetPath(path);
    return out;
}

void RestoreConfigEntries(wxConfigBase& config, const ConfigEntries& entries)
{
    const wxString path = config.GetPath();
    // The loop runs over a snapshot, so deleting an entry, which also removes a group left empty,
    // cannot upset an enumeration.
    for (const auto& [key, value] : ReadConfigEntries(config)) {
        const auto was = entries.find(key);
        if (was == entries.end())
            config.DeleteEntry(key, true);
        else if (was->second != value)
            config.Write(key, was->second);
    }
    for (const auto& [key, value] : entries)
        if (!config.HasEntry(key))
            config.Write(key, value);
    config.SetPath(path);
}
