#pragma once

// A colour as the theme stores it: 8-bit RGBA, no toolkit types, so the
// colour arithmetic can be tested without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ThemeColour
{
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    constexpr ThemeColour() = default;
    constexpr ThemeColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}
    static constexpr ThemeColour Grey(std::uint8_t v) { return ThemeColour(v, v, v); }

    friend bool operator==(const ThemeColour&, const ThemeColour&) = default;
};

// "#RRGGBB" in upper case; alpha is dropped.
std::string ToHtml(const ThemeColour& c);

// The colour texts the toolkit's parser accepts without a colour database:
// "#RRGGBB", "#RGB", "rgb(r, g, b)" and "rgba(r, g, b, a)" with a of 0..1.
// Anything else (including names) is rejected.
std::optional<ThemeColour> ParseColour(std::string_view text);
