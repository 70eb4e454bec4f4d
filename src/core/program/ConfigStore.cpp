/*
 * Answers configuration calls by keeping a current group, `m_current`, with its path, `m_path`,
 * and passing the work on to ConfigLines. DoSetPath moves the two together. Methods that take a
 * key with a path first move to the key's group, often through a wxConfigPathChanger that moves
 * back at the end of its scope, and then work on `m_current`. Numbers and binary values go as text
 * through the base class's Read and Write, and so end in DoReadString and DoWriteString.
 * `m_current` points into the tree `m_lines` owns, so it must not be left on a deleted group.
 */
#include "core/program/ConfigStore.h"

#include <wx/arrstr.h>
#include <wx/base64.h>

#include <vector>

// `m_lines` is declared before `m_current`, so it already holds the tree when Root is called on
// it.
ConfigStore::ConfigStore(ConfigLines lines) : m_lines(std::move(lines)), m_current(m_lines.Root()) {}

bool ConfigStore::DoSetPath(const wxString& path, bool create)
{
    if (path.empty()) {
        m_current = m_lines.Root();
        m_path.clear();
        return true;
    }
    wxArrayString parts;
    // At "/A", the path "../B" becomes "/A/../B", which splits into the single part "B".
    wxSplitPath(parts, path[0] == wxCONFIG_PATH_SEPARATOR ? path : m_path + wxCONFIG_PATH_SEPARATOR + path);
    ConfigGroup* group = m_lines.Root();
    for (const wxString& part : parts) {
        ConfigGroup* next = m_lines.Child(group, part);
        if (!next) {
            if (!create)
                return false;
            next = m_lines.AddChild(group, part);
        }
        group = next;
    }
    // Changed only once the whole path is resolved. Rebuilt from the parts, `m_path` holds no "."
    // or ".." steps and starts with a separator, except at the root, where it is empty.
    m_current = group;
    m_path.clear();
    for (const wxString& part : parts)
        m_path << wxCONFIG_PATH_SEPARATOR << part;
    return true;
}

void ConfigStore::SetPath(const wxString& path)
{
    DoSetPath(path, true);
}

bool ConfigStore::GetFirstGroup(wxString& name, long& index) const
{
    index = 0;
    return GetNextGroup(name, index);
}

bool ConfigStore::GetNextGroup(wxString& name, long& index) const
{
    // `index` is a position among the current group's names, so the path must stay the same
    // between calls. A negative one is refused before the cast would make it huge.
    if (index < 0 || !m_lines.ChildAt(m_current, size_t(index), name))
        return false;
    ++index;
    return true;
}

bool ConfigStore::GetFirstEntry(wxString& name, long& index) const
{
    index = 0;
    return GetNextEntry(name, index);
}

bool ConfigStore::GetNextEntry(wxString& name, long& index) const
{
    if (index < 0 || !m_lines.EntryAt(m_current, size_t(index), name))
        return false;
    ++index;
    return true;
}

size_t ConfigStore::CountBelow(bool recursive, size_t (ConfigLines::*count)(const ConfigGroup*) const) const
{
    if (!recursive)
        return (m_lines.*count)(m_current);
    size_t total = 0;
    // A stack of its own instead of recursion, as groups can nest thousands deep. With B and C in
    // the current group and D in B, ChildCount sums to 2 + 1 + 0 + 0 = 3.
    std::vector<const ConfigGroup*> stack{m_current};
    while (!stack.empty()) {
        const ConfigGroup* group = stack.back();
        stack.pop_back();
        total += (m_lines.*count)(group);
        wxString name;
        for (size_t i = 0; m_lines.ChildAt(group, i, name); ++i)
            stack.push_back(m_lines.Child(group, name));
    }
    return total;
}

size_t ConfigStore::GetNumberOfEntries(bool recursive) const
{
    return CountBelow(recursive, &ConfigLines::EntryCount);
}

size_t ConfigStore::GetNumberOfGroups(bool recursive) const
{
    return CountBelow(recursive, &ConfigLines::ChildCount);
}

bool ConfigStore::HasGroup(const wxString& path) const
{
    // No group has an empty name, though "" leads to the root.
    if (path.empty())
        return false;
    // Moves there and back, with `create` off so that asking makes no group.
    auto* self = const_cast<ConfigStore*>(this);
    const wxString old = m_path;
    const bool found = self->DoSetPath(path, false);
    self->DoSetPath(old, true);
    return found;
}

bool ConfigStore::HasEntry(const wxString& key) const
{
    // "a/b" gives the path "a". Both "b" and "/b" give an empty one: the first means the current
    // group, the second the root, which is told apart below.
    wxString path = key.BeforeLast(wxCONFIG_PATH_SEPARATOR);
    if (path.empty() && key.StartsWith(wxCONFIG_PATH_SEPARATOR))
        path = wxCONFIG_PATH_SEPARATOR;
    const ConfigGroup* group = m_current;
    if (!path.empty()) {
        auto* self = const_cast<ConfigStore*>(this);
        const wxString old = m_path;
        if (!self->DoSetPath(path, false))
            return false;
        // Taken before the path goes back; the move changes `m_current` but leaves the group
        // itself valid.
        group = m_current;
        self->DoSetPath(old, true);
    }
    return m_lines.HasEntry(group, key.AfterLast(wxCONFIG_PATH_SEPARATOR));
}

bool ConfigStore::Flush(bool)
{
    return true;
}

bool ConfigStore::RenameEntry(const wxString& oldName, const wxString& newName)
{
    wxString value;
    // Names compare without regard to ASCII case, so a new name that differs only in case counts
    // as taken.
    if (!m_lines.ReadEntry(m_current, oldName, value) || m_lines.HasEntry(m_current, newName))
        return false;
    m_lines.DeleteEntry(m_current, oldName);
    m_lines.WriteEntry(m_current, newName, value);
    return true;
}

bool ConfigStore::RenameGroup(const wxString& oldName, const wxString& newName)
{
    return m_lines.RenameChild(m_current, oldName, newName);
}

bool ConfigStore::DeleteEntry(const wxString& key, bool groupIfEmpty)
{
    wxConfigPathChanger path(this, key);
    if (!m_lines.DeleteEntry(m_current, path.Name()))
        return false;
    if (groupIfEmpty && m_current != m_lines.Root() && m_lines.EntryCount(m_current) == 0 &&
        m_lines.ChildCount(m_current) == 0) {
        // The name is copied and the path moved up first, because DeleteChild works from the
        // parent and `m_current` would otherwise point at a deleted group. Only this one group
        // goes; a parent left empty stays.
        const wxString name = m_lines.Name(m_current);
        SetPath("..");
        m_lines.DeleteChild(m_current, name);
    }
    return true;
}

bool ConfigStore::DeleteGroup(const wxString& key)
{
    // Without its trailing separator "/A/" names the group A, not an empty name inside A.
    wxConfigPathChanger path(this, RemoveTrailingSeparator(key));
    if (!m_lines.DeleteChild(m_current, path.Name()))
        return false;
    // Otherwise `path` would go back to its old path at the end, and if that lay in the deleted
    // group, SetPath would make the group again.
    path.UpdateIfDeleted();
    return true;
}

bool ConfigStore::DeleteAll()
{
    m_lines.Clear();
    // Clear ends the old groups, so the pointer must be fetched anew before anything uses it.
    m_current = m_lines.Root();
    m_path.clear();
    return true;
}

bool ConfigStore::DoReadString(const wxString& key, wxString* value) const
{
    // The changer moves with SetPath, so reading a key in a missing group adds that group to the
    // tree, though no line to the text.
    wxConfigPathChanger path(this, key);
    return m_lines.ReadEntry(m_current, path.Name(), *value);
}

bool ConfigStore::DoReadLong(const wxString& key, long* value) const
{
    wxString text;
    if (!Read(key, &text))
        return false;
    // Blanks after a number do not make it none.
    text.Trim();
    // The whole text has to be a number: "12 " reads as 12, while "12a" fails.
    return text.ToLong(value);
}

bool ConfigStore::DoReadBinary(const wxString& key, wxMemoryBuffer* buffer) const
{
    wxString text;
    if (!Read(key, &text))
        return false;
    *buffer = wxBase64Decode(text);
    return true;
}

bool ConfigStore::DoWriteString(const wxString& key, const wxString& value)
{
    wxConfigPathChanger path(this, key);
    const wxString& name = path.Name();
    // A key such as "/A/" ends here with `m_current` at A; `value` is not looked at.
    if (name.empty()) {
        // An empty value for no name makes the group itself.
        m_lines.AddHeader(m_current);
        return true;
    }
    // '!' marks a key the user made unchangeable in the file: such a key
    // keeps its value, and no name is written with it.
    if (name[0] == '!')
        return false;
    m_lines.WriteEntry(m_current, name, value);
    return true;
}

bool ConfigStore::DoWriteLong(const wxString& key, long value)
{
    return Write(key, wxString::Format("%ld", value));
}

bool ConfigStore::DoWriteBinary(const wxString& key, const wxMemoryBuffer& buffer)
{
    return Write(key, wxBase64Encode(buffer));
}
