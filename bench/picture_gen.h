#pragma once

// A picture with detail for the picture benchmarks: gradients, and noise
// in every 8th row so that its PNG does not shrink to nothing yet is made
// in a reasonable time. RGB, `w` x `h`.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> DetailedRgb(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < px.size(); i += 3) {
        const std::size_t p = i / 3;
        seed = seed * 1103515245u + 12345u;
        px[i] = std::uint8_t((p % w) * 255 / w);
        px[i + 1] = std::uint8_t((p / w) * 255 / h);
        px[i + 2] = (p / w) % 8 == 0 ? std::uint8_t(seed >> 24) : std::uint8_t(p % 251);
    }
    return px;
}
