#pragma once

// Internal: the generated mapping tables (see scripts/gen_unicode_tables.py).

#include <cstdint>

namespace unicodesql::tables {

// Two-level lookup of code unit c: block k = index[c / blockSize]; the
// mapping is data[blockStart[k] + offsets[k][i] .. blockStart[k] +
// offsets[k][i + 1]) with i = c % blockSize. One unit 0xFFFF means "itself".
struct Table
{
    int blockSize;
    int indexEntries;
    int blocks;
    int mappedCount;
    int multiUnitCount;
    const std::uint16_t* index;
    const std::uint8_t* offsets;  // blocks x (blockSize + 1)
    const std::uint16_t* data;
    const std::uint32_t* blockStart;
};

extern const Table kFold;
extern const Table kLower;
extern const Table kUpper;
extern const Table kTitle;
extern const Table kUnaccent;

} // namespace unicodesql::tables
