/*
 * Swaps the bulky part of long lines for numbered tokens and later swaps it back.
 * SetLongLinesAside has to run first: it fills the SetAsideLines that the other two functions
 * need, since a token carries only an index into `values`. When nothing was set aside, the text
 * comes back unchanged both ways.
 */
#include "core/program/ConfigLongLines.h"

#include <cstdio>
#include <random>

namespace {

// Letters and digits only: the toolkit neither quotes nor escapes them.
std::string NewToken(const std::string& text)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Draws again until the token occurs nowhere in the text, so that putting lines back cannot
    // hit bytes of the user's own.
    for (;;) {
        char hex[17];
        snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
        // The closing 'n' parts the random hex digits from the decimal index appended later.
        std::string token = std::string("KestrivonLongLine") + hex + "n";
        if (text.find(token) == std::string::npos)
            return token;
    }
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Where the part of `line` to set aside starts, as the toolkit reads the
// line: after the '=' of an entry (a '\' in the key escapes the next
// character), or after the sign of a comment; npos for a group header or a
// line the toolkit skips.
size_t AsidePartStart(const std::string& text, size_t begin, size_t end)
{
    size_t p = begin;
    while (p < end && IsBlank(text[p]))
        ++p;
    if (p == end || text[p] == '[')
        return std::string::npos;
    if (text[p] == ';' || text[p] == '#')
        return p + 1;
    // In `a\=b=c` the '\' skips the first '=', so the part starts at the `c`, offset 5. The bound
    // keeps a '\' at the very end of the line from stepping past it.
    for (; p < end && text[p] != '='; ++p)
        if (text[p] == '\\' && p + 1 < end)
            ++p;
    return p < end ? p + 1 : std::string::npos;
}

} // namespace

std::string SetLongLinesAside(const std::string& text, size_t longerThan, SetAsideLines& aside)
{
    aside = SetAsideLines();
    std::string out;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        // The length leaves out the '\n', and a line of exactly `longerThan` bytes stays.
        const size_t start = end - begin > longerThan ? AsidePartStart(text, begin, end) : std::string::npos;
        if (start == std::string::npos) {
            if (!aside.values.empty())
                out.append(text, begin, end - begin);
        } else {
            // Nothing is copied until the first long line; here all the text before it is caught
            // up at once.
            if (aside.values.empty()) {
                aside.token = NewToken(text);
                out.reserve(text.size());
                out.assign(text, 0, begin);
            }
            out.append(text, begin, start - begin);
            out += aside.token + std::to_string(aside.values.size());
            aside.values.emplace_back(text, start, end - start);
        }
        // The last line gets a '\n' only if it had one, so the round trip is exact.
        if (end < text.size() && !aside.values.empty())
            out += '\n';
        begin = end + 1;
    }
    return aside.values.empty() ? text : out;
}

std::string PutLongLinesBack(const std::string& text, const SetAsideLines& aside)
{
    if (aside.values.empty())
        return text;
    size_t size = text.size();
    for (const std::string& value : aside.values)
        size += value.size();
    std::string out;
    out.reserve(size);
    size_t from = 0;
    // Searches `text`, not `out`, so bytes just put back are not scanned for tokens.
    for (size_t at = text.find(aside.token); at != std::string::npos; at = text.find(aside.token, at)) {
        size_t digits = at + aside.token.size();
        size_t index = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            index = index * 10 + size_t(text[digits++] - '0');
        // No digits, or an index out of range: `from` stays where it is, so these bytes are copied
        // later as ordinary text.
        if (digits == at + aside.token.size() || index >= aside.values.size()) {
            at = digits;
            continue;
        }
        out.append(text, from, at - from);
        out += aside.values[index];
        from = at = digits;
    }
    out.append(text, from, std::string::npos);
    return out;
}

long SetAsideIndex(const wxString& value, const SetAsideLines& aside)
{
    if (aside.values.empty())
        return -1;
    const wxString token = wxString::FromAscii(aside.token.c_str());
    wxString digits;
    // The whole value must be the token and digits. Nine digits, 999999999 at most, fit even a
    // 32-bit long.
    if (!value.StartsWith(token, &digits) || digits.empty() || digits.size() > 9)
        return -1;
    size_t index = 0;
    for (const wxUniChar c : digits) {
        if (c < '0' || c > '9')
            return -1;
        index = index * 10 + size_t(c.GetValue() - '0');
    }
    return index < aside.values.size() ? long(index) : -1;
}
