#include "core/program/ConfigLines.h"

#include "core/program/ConfigBytes.h"
#include "core/util/AsciiCase.h"

#include <wx/arrstr.h>
#include <wx/confbase.h>
#include <wx/log.h>
#include <wx/wxcrt.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <list>
#include <map>

namespace {

constexpr size_t kNone = std::string::npos;

} // namespace

struct ConfigLine
{
    ConfigLine() = default;
    ConfigLine(std::string_view bytes, size_t equalsAt) : text(bytes), equals(equalsAt) {}
    ConfigLine(const ConfigLine&) = delete;
    ConfigLine& operator=(const ConfigLine&) = delete;

    bool IsKey() const { return equals != kNone; }
    void Set(std::string bytes, size_t equalsAt)
    {
        own = std::move(bytes);
        text = own;
        equals = equalsAt;
    }

    std::string_view text; // the file's bytes, or `own`
    std::string own;       // a line this run wrote
    size_t equals = kNone; // a key's '='; none for every other line
};

using LineList = std::list<ConfigLine>;

struct ConfigEntry
{
    wxString name; // as first written
    LineList::iterator line;
    bool fixed = false; // '!' before the name: the toolkit changes it no more
};

// Walking a sorted map by index, as the toolkit's enumeration asks for it,
// without starting over at every step.
template <class Map> class Cursor
{
public:
    typename Map::const_iterator At(const Map& map, size_t index) const
    {
        if (!m_valid || index < m_index) {
            m_at = map.begin();
            m_index = 0;
            m_valid = true;
        }
        while (m_index < index && m_at != map.end()) {
            ++m_at;
            ++m_index;
        }
        return m_at;
    }
    void Reset() { m_valid = false; }

private:
    mutable typename Map::const_iterator m_at;
    mutable size_t m_index = 0;
    mutable bool m_valid = false;
};

struct ConfigGroup
{
    using Entries = std::map<std::wstring, ConfigEntry>;
    using Children = std::map<std::wstring, ConfigGroup*>;

    wxString name;
    std::wstring folded;
    ConfigGroup* parent = nullptr;
    size_t slot = 0; // in ConfigLines::m_groups

    bool hasHeader = false;
    ConfigLine header;
    LineList lines;
    // Keyed by the folded name: the toolkit lists names in this order.
    Entries entries;
    Children children;
    std::vector<ConfigGroup*> order; // as written
    Cursor<Entries> entryCursor;
    Cursor<Children> childCursor;
};

namespace {

const ConfigBytesConv& Conv()
{
    static const ConfigBytesConv conv;
    return conv;
}

// Blanks around names and values: a space and a tab only, so that the file
// reads the same whatever the user's locale. A line that starts with another
// space (a vertical tab, a form feed, U+3000) opens no group; that space is
// part of the name of a key.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Any space character, in any locale: a value starting with one is quoted,
// or a reader in another locale would drop it.
bool IsAnySpace(wchar_t c)
{
    if (c == L' ' || (c >= L'\t' && c <= L'\r') || std::iswspace(wint_t(c)))
        return true;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

wxString Decode(std::string_view bytes)
{
    if (bytes.empty())
        return wxString();
    return wxString(bytes.data(), Conv(), bytes.size());
}

std::string Encode(const wchar_t* text, size_t length)
{
    if (length == 0)
        return std::string();
    const size_t size = Conv().FromWChar(nullptr, 0, text, length);
    if (size == wxCONV_FAILED)
        return std::string();
    std::string out(size, '\0');
    Conv().FromWChar(out.data(), size, text, length);
    return out;
}

std::string Encode(const std::wstring& text)
{
    return Encode(text.data(), text.size());
}

std::wstring Folded(const wxString& name)
{
    return AsciiFolded(name);
}

// A backslash takes the next character as it is; one at the very end goes.
std::string Unescaped(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && ++i == s.size())
            break;
        out += s[i];
    }
    return out;
}

// Where the ']' of a header that starts at `p` stands; none when the line
// has none (the toolkit skips the line).
size_t HeaderEnd(std::string_view line, size_t p)
{
    size_t end = p;
    for (;;) {
        if (++end >= line.size())
            return kNone;
        if (line[end] == ']')
            return end;
        if (line[end] == '\\' && ++end >= line.size())
            return kNone;
    }
}

// Where the '=' of a key whose name starts at `p` stands; none when the
// line has none (the toolkit skips the line).
size_t KeyEnd(std::string_view line, size_t p)
{
    size_t end = p;
    while (end < line.size() && line[end] != '=') {
        if (line[end] == '\\' && ++end >= line.size())
            return kNone;
        ++end;
    }
    return end < line.size() ? end : kNone;
}

// The value of a key's line, read as the toolkit reads it: a quoted value
// loses its quotes, and \n, \r, \t, \\ and \" stand for their characters (a
// backslash before another character drops both).
wxString ValueOf(const ConfigLine& line)
{
    size_t v = line.equals + 1;
    while (v < line.text.size() && IsBlank(line.text[v]))
        ++v;
    const wxString raw = Decode(line.text.substr(v));
    const wchar_t* s = raw.wc_str();
    const size_t n = raw.length();
    std::wstring out;
    out.reserve(n);
    size_t i = 0;
    const bool quoted = n > 0 && s[0] == L'"';
    if (quoted)
        ++i;
    for (; i < n; ++i) {
        if (s[i] == L'\\') {
            if (++i == n)
                break;
            switch (s[i]) {
            case L'n': out += L'\n'; break;
            case L'r': out += L'\r'; break;
            case L't': out += L'\t'; break;
            case L'\\': out += L'\\'; break;
            case L'"': out += L'"'; break;
            default: break;
            }
        } else if (s[i] != L'"' || !quoted) {
            out += s[i];
        }
        // A quote inside a quoted value is dropped, as the toolkit does.
    }
    return wxString(out);
}

// A name as the toolkit writes it: a backslash before every character that
// is neither a letter nor a digit nor one of "@_/-!.*%()".
std::wstring NameText(const wxString& name)
{
    std::wstring out;
    out.reserve(name.length());
    for (const wchar_t c : std::wstring(name.wc_str(), name.length())) {
        if (c == L'\0')
            break;
        const bool plain = (c < 0x80 ? std::isalnum(int(c)) != 0 : wxIsalnum(c)) || std::wcschr(L"@_/-!.*%()", c);
        if (!plain)
            out += L'\\';
        out += c;
    }
    return out;
}

// A value as the toolkit writes it: quoted when it starts with a space or a
// quote, with \n, \r, \t, \\ (and \" when quoted) for those characters.
std::wstring ValueText(const wxString& value)
{
    const wchar_t* s = value.wc_str();
    const size_t n = value.length();
    std::wstring out;
    out.reserve(n + 2);
    const bool quote = n > 0 && (IsAnySpace(s[0]) || s[0] == L'"');
    if (quote)
        out += L'"';
    for (size_t i = 0; i < n; ++i) {
        wchar_t escaped = 0;
        switch (s[i]) {
        case L'\n': escaped = L'n'; break;
        case L'\r': escaped = L'r'; break;
        case L'\t': escaped = L't'; break;
        case L'\\': escaped = L'\\'; break;
        case L'"': escaped = quote ? L'"' : 0; break;
        default: break;
        }
        if (escaped) {
            out += L'\\';
            out += escaped;
        } else {
            out += s[i];
        }
    }
    if (quote)
        out += L'"';
    return out;
}

} // namespace

ConfigLines::ConfigLines(std::string text, std::string_view lastGroup)
    : m_source(std::make_unique<const std::string>(std::move(text))),
      m_lastGroup(Folded(wxString::FromUTF8(lastGroup.data(), lastGroup.size())))
{
    m_root = NewGroup(nullptr, wxString());
    Parse();
    KeepLastGroupLast();
}

ConfigLines::~ConfigLines() = default;
ConfigLines::ConfigLines(ConfigLines&&) noexcept = default;
ConfigLines& ConfigLines::operator=(ConfigLines&&) noexcept = default;

void ConfigLines::Parse()
{
    // The toolkit's path splitting warns of a ".." too many.
    wxLogNull quiet;
    const std::string& s = *m_source;
    size_t at = 0;
    // The toolkit reads past a UTF-8 byte order mark; it writes none.
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at = 3;
    ConfigGroup* current = m_root;
    while (at < s.size()) {
        const char* start = s.data() + at;
        const void* newline = std::memchr(start, '\n', s.size() - at);
        size_t end = newline ? size_t(static_cast<const char*>(newline) - s.data()) : s.size();
        if (const void* cr = std::memchr(start, '\r', end - at))
            end = size_t(static_cast<const char*>(cr) - s.data());
        std::string_view line(start, end - at);
        at = end + (end + 1 < s.size() && s[end] == '\r' && s[end + 1] == '\n' ? 2 : 1);
        if (const size_t nul = line.find('\0'); nul != kNone) {
            m_hadNul = true;
            line = line.substr(0, nul);
        }

        size_t p = 0;
        while (p < line.size() && IsBlank(line[p]))
            ++p;
        if (p == line.size() || line[p] == ';' || line[p] == '#') {
            current->lines.emplace_back(line, kNone);
            continue;
        }
        if (line[p] == '[') {
            const size_t close = HeaderEnd(line, p);
            if (close == kNone) {
                current->lines.emplace_back(line, kNone);
                continue;
            }
            wxArrayString parts;
            wxSplitPath(parts, "/" + Decode(Unescaped(line.substr(p + 1, close - p - 1))));
            ConfigGroup* group = m_root;
            for (const wxString& part : parts)
                group = AddChild(group, part);
            // The root has no header of its own; a group named again keeps
            // its first one.
            if (group != m_root && !group->hasHeader) {
                group->hasHeader = true;
                group->header.text = line;
            }
            current = group;
            continue;
        }
        const size_t equals = KeyEnd(line, p);
        if (equals == kNone) {
            current->lines.emplace_back(line, kNone);
            continue;
        }
        std::string_view key = line.substr(p, equals - p);
        while (!key.empty() && IsBlank(key.back()))
            key.remove_suffix(1);
        wxString name = Decode(Unescaped(key));
        const bool fixed = !name.empty() && name[0] == '!';
        if (fixed)
            name.erase(0, 1);
        if (name.empty()) {
            current->lines.emplace_back(line, kNone);
            continue;
        }
        std::wstring folded = Folded(name);
        const auto found = current->entries.find(folded);
        if (found == current->entries.end()) {
            current->lines.emplace_back(line, equals);
            current->entries.emplace(std::move(folded), ConfigEntry{name, std::prev(current->lines.end()), fixed});
            current->entryCursor.Reset();
            continue;
        }
        ConfigEntry& entry = found->second;
        if (entry.fixed) {
            // The toolkit keeps the first value of such a key.
            current->lines.emplace_back(line, kNone);
            continue;
        }
        // Given again: the place and value of this line, the name as first
        // written.
        const ConfigLine& first = *entry.line;
        const std::string_view name0 = first.text.substr(0, first.equals);
        ConfigLine& last = current->lines.emplace_back(line, equals);
        if (name0 != line.substr(0, equals))
            last.Set(std::string(name0) + std::string(line.substr(equals)), name0.size());
        current->lines.erase(entry.line);
        entry.line = std::prev(current->lines.end());
    }
}

void ConfigLines::KeepLastGroupLast()
{
    if (m_lastGroup.empty())
        return;
    const auto found = m_root->children.find(m_lastGroup);
    if (found == m_root->children.end())
        return;
    ConfigGroup* last = found->second;
    std::vector<ConfigGroup*>& order = m_root->order;
    order.erase(std::find(order.begin(), order.end(), last));
    order.push_back(last);
    // Its comments and blank lines (one that ended a hand-written file lands
    // there once the mark is added) go above its header, so that the text
    // still ends with its keys.
    ConfigGroup* before = WrittenBefore(last);
    for (auto it = last->lines.begin(); it != last->lines.end();) {
        const auto next = std::next(it);
        if (!it->IsKey())
            before->lines.splice(before->lines.end(), last->lines, it);
        it = next;
    }
}

std::string ConfigLines::Text() const
{
    std::string out;
    out.reserve(m_source->size() + 64);
    const auto put = [&out](std::string_view line) {
        out.append(line);
        out += '\n';
    };
    // Depth first without recursion: a hostile header may nest very deep.
    std::vector<const ConfigGroup*> stack{m_root};
    while (!stack.empty()) {
        const ConfigGroup* group = stack.back();
        stack.pop_back();
        if (group->hasHeader)
            put(group->header.text);
        for (const ConfigLine& line : group->lines)
            put(line.text);
        stack.insert(stack.end(), group->order.rbegin(), group->order.rend());
    }
    return out;
}

ConfigGroup* ConfigLines::Parent(const ConfigGroup* group) const
{
    return group->parent;
}

const wxString& ConfigLines::Name(const ConfigGroup* group) const
{
    return group->name;
}

ConfigGroup* ConfigLines::Child(const ConfigGroup* group, const wxString& name) const
{
    const auto found = group->children.find(Folded(name));
    return found == group->children.end() ? nullptr : found->second;
}

ConfigGroup* ConfigLines::AddChild(ConfigGroup* group, const wxString& name)
{
    if (ConfigGroup* child = Child(group, name))
        return child;
    return NewGroup(group, name);
}

ConfigGroup* ConfigLines::NewGroup(ConfigGroup* parent, const wxString& name)
{
    auto owned = std::make_unique<ConfigGroup>();
    ConfigGroup* group = owned.get();
    group->name = name;
    group->folded = Folded(name);
    group->parent = parent;
    group->slot = m_groups.size();
    m_groups.push_back(std::move(owned));
    if (parent) {
        parent->children.emplace(group->folded, group);
        parent->childCursor.Reset();
        // A new top-level group goes before the one kept last.
        std::vector<ConfigGroup*>& order = parent->order;
        const bool beforeLast = parent == m_root && !m_lastGroup.empty() && !order.empty() &&
                                order.back()->folded == m_lastGroup && group->folded != m_lastGroup;
        order.insert(beforeLast ? order.end() - 1 : order.end(), group);
    }
    return group;
}

void ConfigLines::Forget(ConfigGroup* group)
{
    const size_t slot = group->slot;
    if (slot + 1 != m_groups.size()) {
        std::swap(m_groups[slot], m_groups.back());
        m_groups[slot]->slot = slot;
    }
    m_groups.pop_back();
}

// The group whose lines are written just before `group`'s header.
ConfigGroup* ConfigLines::WrittenBefore(const ConfigGroup* group) const
{
    ConfigGroup* parent = group->parent;
    const auto at = std::find(parent->order.begin(), parent->order.end(), group);
    if (at == parent->order.begin())
        return parent;
    ConfigGroup* before = *std::prev(at);
    while (!before->order.empty())
        before = before->order.back();
    return before;
}

wxString ConfigLines::FullName(const ConfigGroup* group) const
{
    std::vector<const wxString*> names;
    for (; group && group->parent; group = group->parent)
        names.push_back(&group->name);
    wxString path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path << '/' << **it;
    return path;
}

size_t ConfigLines::ChildCount(const ConfigGroup* group) const
{
    return group->children.size();
}

size_t ConfigLines::EntryCount(const ConfigGroup* group) const
{
    return group->entries.size();
}

bool ConfigLines::ChildAt(const ConfigGroup* group, size_t index, wxString& name) const
{
    const auto at = group->childCursor.At(group->children, index);
    if (at == group->children.end())
        return false;
    name = at->second->name;
    return true;
}

bool ConfigLines::EntryAt(const ConfigGroup* group, size_t index, wxString& name) const
{
    const auto at = group->entryCursor.At(group->entries, index);
    if (at == group->entries.end())
        return false;
    name = at->second.name;
    return true;
}

bool ConfigLines::HasEntry(const ConfigGroup* group, const wxString& name) const
{
    return group->entries.count(Folded(name)) != 0;
}

bool ConfigLines::ReadEntry(const ConfigGroup* group, const wxString& name, wxString& value) const
{
    const auto found = group->entries.find(Folded(name));
    if (found == group->entries.end())
        return false;
    value = ValueOf(*found->second.line);
    return true;
}

bool ConfigLines::WriteEntry(ConfigGroup* group, const wxString& name, const wxString& value)
{
    std::wstring folded = Folded(name);
    const auto found = group->entries.find(folded);
    if (found != group->entries.end() && found->second.fixed)
        return false;
    std::string line = Encode(NameText(found != group->entries.end() ? found->second.name : name));
    const size_t equals = line.size();
    line += '=';
    line += Encode(ValueText(value));
    // The file cannot hold a NUL: the toolkit, too, writes the line up to it.
    if (const size_t nul = line.find('\0'); nul != kNone)
        line.resize(nul);
    if (found != group->entries.end()) {
        found->second.line->Set(std::move(line), equals);
        return true;
    }
    AddHeader(group);
    // After the group's last key, before the comments that follow it.
    auto at = group->lines.end();
    while (at != group->lines.begin() && !std::prev(at)->IsKey())
        --at;
    const auto inserted = group->lines.emplace(at);
    inserted->Set(std::move(line), equals);
    group->entries.emplace(std::move(folded), ConfigEntry{name, inserted, false});
    group->entryCursor.Reset();
    return true;
}

void ConfigLines::AddHeader(ConfigGroup* group)
{
    if (group == m_root || group->hasHeader)
        return;
    group->hasHeader = true;
    group->header.Set(Encode(L"[" + NameText(FullName(group).Mid(1)) + L"]"), kNone);
}

bool ConfigLines::DeleteEntry(ConfigGroup* group, const wxString& name)
{
    const auto found = group->entries.find(Folded(name));
    if (found == group->entries.end())
        return false;
    group->lines.erase(found->second.line);
    group->entries.erase(found);
    group->entryCursor.Reset();
    return true;
}

bool ConfigLines::DeleteChild(ConfigGroup* group, const wxString& name)
{
    ConfigGroup* child = Child(group, name);
    if (!child)
        return false;
    ConfigGroup* keeper = WrittenBefore(child);
    std::vector<ConfigGroup*> gone;
    std::vector<ConfigGroup*> stack{child};
    while (!stack.empty()) {
        ConfigGroup* at = stack.back();
        stack.pop_back();
        gone.push_back(at);
        for (auto it = at->lines.begin(); it != at->lines.end();) {
            const auto next = std::next(it);
            if (!it->IsKey())
                keeper->lines.splice(keeper->lines.end(), at->lines, it);
            it = next;
        }
        stack.insert(stack.end(), at->order.rbegin(), at->order.rend());
    }
    group->children.erase(child->folded);
    group->childCursor.Reset();
    group->order.erase(std::find(group->order.begin(), group->order.end(), child));
    for (ConfigGroup* at : gone)
        Forget(at);
    return true;
}

bool ConfigLines::RenameChild(ConfigGroup* group, const wxString& from, const wxString& to)
{
    ConfigGroup* child = Child(group, from);
    if (!child || Child(group, to))
        return false;
    auto node = group->children.extract(child->folded);
    child->name = to;
    child->folded = Folded(to);
    node.key() = child->folded;
    group->children.insert(std::move(node));
    group->childCursor.Reset();
    // The headers below name the group too.
    std::vector<ConfigGroup*> stack{child};
    while (!stack.empty()) {
        ConfigGroup* at = stack.back();
        stack.pop_back();
        if (at->hasHeader) {
            at->hasHeader = false;
            AddHeader(at);
        }
        stack.insert(stack.end(), at->order.begin(), at->order.end());
    }
    return true;
}

void ConfigLines::Clear()
{
    m_groups.clear();
    m_root = NewGroup(nullptr, wxString());
}

bool ConfigLines::IsWithin(const ConfigGroup* group, const ConfigGroup* ancestor) const
{
    for (; group; group = group->parent)
        if (group == ancestor)
            return true;
    return false;
}
