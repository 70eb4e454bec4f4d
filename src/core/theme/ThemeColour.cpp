/*
 * Converts theme colours to and from text. ToHtml writes the hex form; ParseColour trims its input
 * and picks a parser by how the text begins, either decoding hex digits in place or handing the
 * text between the brackets to ParseFunction. Text that breaks a rule gives nullopt, so a caller
 * never receives a partly read colour.
 */
#include "core/theme/ThemeColour.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

std::string ToHtml(const ThemeColour& c)
{
    // Exactly full: '#', six digits and the terminating zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

namespace {

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Only s is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// "r, g, b" or "r, g, b, a": channels 0..255, alpha 0..1.
std::optional<ThemeColour> ParseFunction(std::string_view args, bool withAlpha)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : args) {
        if (ch == ',') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    // The last piece has no comma after it. A trailing comma therefore adds an empty part, and
    // "1,2,3," fails the count for rgb.
    parts.push_back(cur);
    if (parts.size() != (withAlpha ? 4u : 3u))
        return std::nullopt;
    int ch[3];
    for (int i = 0; i < 3; ++i) {
        std::string p(Trim(parts[i]));
        // At most three digits keeps atoi far from overflow; signs and inner spaces fail the digit
        // test below.
        if (p.empty() || p.size() > 3)
            return std::nullopt;
        for (char c : p)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        ch[i] = std::atoi(p.c_str());
        if (ch[i] > 255)
            return std::nullopt;
    }
    std::uint8_t alpha = 255;
    if (withAlpha) {
        std::string p(Trim(parts[3]));
        // A decimal point in every interface language.
        double v = -1;
        const auto [end, error] = std::from_chars(p.data(), p.data() + p.size(), v);
        // Written as a negated range so that NaN, which from_chars can read, is refused too. The
        // end check rejects trailing text such as "0.5x".
        if (p.empty() || error != std::errc() || end != p.data() + p.size() || !(v >= 0.0 && v <= 1.0))
            return std::nullopt;
        // Rounds to nearest: 0.5 gives 127.5, stored as 128.
        alpha = std::uint8_t(std::lround(v * 255.0));
    }
    return ThemeColour(std::uint8_t(ch[0]), std::uint8_t(ch[1]), std::uint8_t(ch[2]), alpha);
}

} // namespace

std::optional<ThemeColour> ParseColour(std::string_view text)
{
    std::string_view s = Trim(text);
    if (!s.empty() && s[0] == '#') {
        s.remove_prefix(1);
        if (s.size() != 6 && s.size() != 3)
            return std::nullopt;
        int v[6];
        for (size_t i = 0; i < s.size(); ++i)
            if ((v[i] = HexDigit(s[i])) < 0)
                return std::nullopt;
        // Times 17 repeats the digit: "#F80" gives 255, 136, 0, the same as "#FF8800".
        if (s.size() == 3)
            return ThemeColour(std::uint8_t(v[0] * 17), std::uint8_t(v[1] * 17), std::uint8_t(v[2] * 17));
        return ThemeColour(std::uint8_t(v[0] * 16 + v[1]), std::uint8_t(v[2] * 16 + v[3]),
                           std::uint8_t(v[4] * 16 + v[5]));
    }
    for (bool alpha : {true, false}) {
        std::string_view fn = alpha ? "rgba(" : "rgb(";
        // The prefix ends in '(' and the text in ')', so the text is at least one longer than the
        // prefix and the length cannot wrap below zero.
        if (StartsWithNoCase(s, fn) && s.back() == ')')
            return ParseFunction(s.substr(fn.size(), s.size() - fn.size() - 1), alpha);
    }
    return std::nullopt;
}
