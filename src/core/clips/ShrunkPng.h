#pragma once

// A clip's PNG decoded straight to a smaller size: rows are read one at a
// time and averaged into the target as they come, so a picture of 64
// million pixels costs a few rows and the target, not its whole RGBA copy.

#include "core/clips/ClipImages.h"

#include <cstdint>
#include <optional>

class MCFormatData;

// The PNG guard, then the picture shrunk by area averaging to exactly
// width x height (each at most the picture's own side; no enlarging);
// nullopt when the guard or the decode fails. An interlaced picture is
// decoded whole first: its passes need every row at once.
std::optional<RgbaImage> DecodePngShrunk(const MCFormatData& format, uint64_t pixelLimit, uint32_t width,
                                         uint32_t height);
