/*
 * Finds a tab setting whatever the letter case of its stored name, and reads or writes it through
 * the store. Each read first asks StoredKey for the full name actually present and falls back to
 * the default when there is none. Writes go through WriteOne, which removes the variant spellings
 * before it stores the value under the given one.
 */
#include "core/shell/TabKeys.h"

#include "core/util/AsciiCase.h"

#include <wx/config.h>

namespace tabkeys {

namespace {

// Every entry name directly in `group` that equals `key` without ASCII case,
// the exact spelling first.
wxArrayString Spellings(const wxConfigBase& config, const wxString& group, const wxString& key)
{
    wxArrayString found;
    if (config.HasEntry(group + "/" + key))
        found.Add(key);
    // Leaving here keeps SetPath away from a missing group, which a file-based store would create
    // during a mere read.
    if (!config.HasGroup(group))
        return found;
    // Enumerating needs the store's current path; it is put back at once.
    auto& store = const_cast<wxConfigBase&>(config);
    const wxString oldPath = store.GetPath();
    store.SetPath(group);
    wxString name;
    long cookie = 0;
    // The exact spelling was added above, so it is skipped here to keep the list free of
    // duplicates.
    for (bool more = store.GetFirstEntry(name, cookie); more; more = store.GetNextEntry(name, cookie))
        if (name != key && SameIgnoringAsciiCase(name, key))
            found.Add(name);
    store.SetPath(oldPath);
    return found;
}

template <class T>
bool WriteOne(wxConfigBase& config, const wxString& group, const wxString& key, const T& value)
{
    // The names are collected before the first delete, so the store is not changed while it is
    // being enumerated. The false argument keeps the group when its last entry goes.
    for (const wxString& other : Spellings(config, group, key))
        if (other != key)
            config.DeleteEntry(group + "/" + other, false);
    return config.Write(group + "/" + key, value);
}

} // namespace

wxString StoredKey(const wxConfigBase& config, const wxString& group, const wxString& key)
{
    const wxArrayString found = Spellings(config, group, key);
    // The exact spelling wins if present; otherwise it is the first variant in the store's own
    // order.
    return found.empty() ? wxString() : group + "/" + found[0];
}

bool Has(const wxConfigBase& config, const wxString& group, const wxString& key)
{
    return !StoredKey(config, group, key).empty();
}

wxString ReadString(const wxConfigBase& config, const wxString& group, const wxString& key, const wxString& def)
{
    const wxString stored = StoredKey(config, group, key);
    return stored.empty() ? def : config.Read(stored, def);
}

long ReadLong(const wxConfigBase& config, const wxString& group, const wxString& key, long def)
{
    const wxString stored = StoredKey(config, group, key);
    return stored.empty() ? def : config.ReadLong(stored, def);
}

bool ReadBool(const wxConfigBase& config, const wxString& group, const wxString& key, bool def)
{
    const wxString stored = StoredKey(config, group, key);
    return stored.empty() ? def : config.ReadBool(stored, def);
}

bool Write(wxConfigBase& config, const wxString& group, const wxString& key, const wxString& value)
{
    return WriteOne(config, group, key, value);
}

// An int argument fits long and bool equally well and would not compile, hence the long(...) casts
// at the callers.
bool Write(wxConfigBase& config, const wxString& group, const wxString& key, long value)
{
    return WriteOne(config, group, key, value);
}

bool Write(wxConfigBase& config, const wxString& group, const wxString& key, bool value)
{
    return WriteOne(config, group, key, value);
}

} // namespace tabkeys
