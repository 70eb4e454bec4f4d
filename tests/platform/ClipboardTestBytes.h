#pragma once

// Expected byte blocks for the clipboard tests, spelled out independently of
// the code under test.

#include <cstdint>
#include <string_view>
#include <vector>

namespace cliptest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes AsBytes(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// UTF-16LE with the terminating zero unit, as CF_UNICODETEXT holds text.
inline Bytes Utf16Z(std::u16string_view s)
{
    Bytes out;
    for (char16_t c : s) {
        out.push_back(std::uint8_t(c & 0xFF));
        out.push_back(std::uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

} // namespace cliptest
