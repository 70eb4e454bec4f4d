#include "core/program/ConfigText.h"

#include "core/program/ConfigBytes.h"

#include <wx/string.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A backslash takes the next character as it is; one at the very end goes.
std::string Unescape(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && ++i == s.size())
            break;
        out += s[i];
    }
    return out;
}

// The parts of a group path. A "." part is not cleared but joined with the
// next one, as the toolkit does it: the same header must name the same
// group here and there.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0;; ++i) {
        if (i == path.size() || path[i] == '/') {
            if (current == ".") {
                // kept, see above
            } else if (current == "..") {
                if (!parts.empty())
                    parts.pop_back();
                current.clear();
            } else if (!current.empty()) {
                parts.push_back(std::move(current));
                current.clear();
            }
            if (i == path.size())
                break;
        } else {
            current += path[i];
        }
    }
    return parts;
}

// Names match without regard to case, read as the toolkit reads them (a
// stray byte is a character without case).
std::string Folded(const std::string& name)
{
    const ConfigBytesConv conv;
    const wxString wide(name.data(), conv, name.size());
    const wxCharBuffer folded = wide.Lower().mb_str(conv);
    return std::string(folded.data(), folded.length());
}

// The name of the group a header line starting at `p` ('[') opens, or
// nothing when the line has no closing bracket (the toolkit skips it).
std::optional<std::string> HeaderName(std::string_view line, size_t p)
{
    size_t end = p;
    for (;;) {
        if (++end >= line.size())
            return std::nullopt;
        if (line[end] == ']')
            break;
        if (line[end] == '\\' && ++end >= line.size())
            return std::nullopt;
    }
    return Unescape(line.substr(p + 1, end - p - 1));
}

struct Key
{
    std::string name;
    size_t equals; // where its '=' stands
};

// The key of an entry line whose name starts at `p`, or nothing when it has
// no '=' (the toolkit skips it).
std::optional<Key> KeyOf(std::string_view line, size_t p)
{
    size_t end = p;
    while (end < line.size() && line[end] != '=') {
        if (line[end] == '\\' && ++end >= line.size())
            break;
        ++end;
    }
    if (end >= line.size())
        return std::nullopt;
    std::string_view name = line.substr(p, end - p);
    while (!name.empty() && IsSpace(name.back()))
        name.remove_suffix(1);
    return Key{Unescape(name), end};
}

// The lines of `text`, as views into it: a long line is not copied.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

struct Line
{
    std::string_view text;
    std::optional<std::string> key; // folded; none for comments and skipped lines
    size_t equals = 0;
};

struct Group
{
    std::optional<std::string_view> header; // the first header line naming it
    std::vector<Line> lines;
    std::vector<size_t> children;           // in the order they first appear
    std::map<std::string, size_t> byName; // folded name -> index
};

class Groups
{
public:
    Groups() : m_groups(1) {}

    Group& At(size_t index) { return m_groups[index]; }
    size_t Count() const { return m_groups.size(); }

    size_t Find(const std::vector<std::string>& parts)
    {
        size_t at = 0;
        for (const std::string& part : parts) {
            const std::string name = Folded(part);
            const auto found = m_groups[at].byName.find(name);
            if (found != m_groups[at].byName.end()) {
                at = found->second;
                continue;
            }
            const size_t child = m_groups.size();
            m_groups.emplace_back();
            m_groups[at].byName.emplace(name, child);
            m_groups[at].children.push_back(child);
            at = child;
        }
        return at;
    }

private:
    std::vector<Group> m_groups;
};

} // namespace

std::string TidyConfigText(const std::string& text, const std::string& lastGroup)
{
    Groups groups;
    size_t current = 0;
    // The toolkit reads past a UTF-8 byte order mark; it writes none.
    const std::string_view bom = "\xEF\xBB\xBF";
    const bool marked = text.compare(0, bom.size(), bom) == 0;
    for (const std::string_view raw : SplitLines(std::string_view(text).substr(marked ? bom.size() : 0))) {
        // A line is read up to its first NUL (the reader cuts it there).
        const std::string_view line = raw.substr(0, raw.find('\0'));
        size_t p = 0;
        while (p < line.size() && IsSpace(line[p]))
            ++p;
        std::optional<std::string> key;
        size_t equals = 0;
        if (p < line.size() && line[p] == '[') {
            if (const std::optional<std::string> name = HeaderName(line, p)) {
                current = groups.Find(SplitPath("/" + *name));
                // The root has no header of its own; a group named again
                // keeps its first one.
                Group& group = groups.At(current);
                if (current != 0 && !group.header)
                    group.header = raw;
                continue;
            }
        } else if (p < line.size() && line[p] != ';' && line[p] != '#') {
            if (const std::optional<Key> found = KeyOf(line, p)) {
                key = Folded(found->name);
                equals = found->equals;
            }
        }
        groups.At(current).lines.push_back(Line{raw, std::move(key), equals});
    }

    Group& root = groups.At(0);
    const auto last = root.byName.find(Folded(lastGroup));
    std::optional<size_t> lastIndex;
    if (last != root.byName.end()) {
        lastIndex = last->second;
        root.children.erase(std::find(root.children.begin(), root.children.end(), *lastIndex));
        root.children.push_back(*lastIndex);
    }

    std::string out;
    out.reserve(text.size() + 1);
    const auto put = [&out](std::string_view part, std::string_view rest = {}) {
        out.append(part);
        out.append(rest);
        out += '\n';
    };
    // Depth first without recursion: a hostile header may nest very deep.
    std::vector<size_t> stack{0};
    while (!stack.empty()) {
        const size_t index = stack.back();
        Group& group = groups.At(index);
        stack.pop_back();
        // Comments and blank lines that follow the last group's header (a
        // comment that ended a hand-written file lands there when the mark
        // is added) go above it, so that the file still ends with the mark.
        if (index == lastIndex) {
            std::vector<Line> keys;
            for (Line& line : group.lines) {
                if (line.key)
                    keys.push_back(std::move(line));
                else
                    put(line.text);
            }
            group.lines = std::move(keys);
        }
        // A group only named as another's parent gets no header here: the
        // toolkit gives it one when it first writes a key into it.
        if (group.header)
            put(*group.header);
        // A key given again keeps the place and value of its last line and,
        // as the toolkit does, the name as first written.
        std::map<std::string, std::pair<size_t, size_t>> firstAndLast;
        for (size_t i = 0; i < group.lines.size(); ++i)
            if (group.lines[i].key)
                firstAndLast.try_emplace(*group.lines[i].key, i, i).first->second.second = i;
        for (size_t i = 0; i < group.lines.size(); ++i) {
            const Line& line = group.lines[i];
            if (!line.key) {
                put(line.text);
                continue;
            }
            const auto [first, last] = firstAndLast[*line.key];
            if (i == last && i == first)
                put(line.text);
            else if (i == last)
                put(group.lines[first].text.substr(0, group.lines[first].equals), line.text.substr(line.equals));
        }
        stack.insert(stack.end(), group.children.rbegin(), group.children.rend());
    }
    return out;
}
