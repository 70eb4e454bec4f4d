#pragma once

// Unicode-aware replacements for SQLite's LIKE, lower, upper and NOCASE, plus
// fold, title, unaccent and unicode_version. Matching ignores case and
// accents: "Müller" LIKE "%muller%", "ÉTÉ" LIKE "ete".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_api_routines;

// Makes every connection opened afterwards carry the functions (SQLite
// automatic extension). Call once at start-up before opening a database.
int RegisterUnicodeSqlExtension();

// The extension entry point SQLite calls for each new connection; also usable
// directly on a connection opened before registration. The functions stop at
// the first that fails; both NOCASE collations are added regardless, and the
// result is that of the last registration.
int InitUnicodeSqlExtension(sqlite3* db, char** errorMessage = nullptr,
                            const sqlite3_api_routines* api = nullptr);

namespace unicodesql {

// The Unicode version the tables were made from, as "unicode_version" reports.
inline constexpr const char* kUnicodeVersion = "5.2.0.15";

enum class Mapping { Fold, Lower, Upper, Title, Unaccent };

// Shape of one mapping table, for checks against the data it was built from.
struct TableInfo
{
    int blockSize;
    int indexEntries;
    int blocks;
    int mappedCount;     // code units that do not map to themselves
    int multiUnitCount;  // of those, the ones mapping to more than one unit
};
TableInfo GetTableInfo(Mapping mapping);

// The units a code unit maps to; empty when it maps to itself.
std::u16string_view MapUnit(Mapping mapping, char16_t unit);

// The whole text mapped unit by unit, as the SQL functions do.
std::u16string MapText(Mapping mapping, std::u16string_view text);

// Comparison key of a code point: case-folded first unit of its unaccented
// form. Code points above U+FFFF are their own key.
std::uint32_t Key(std::uint32_t codePoint);

// The LIKE match on UTF-8 texts: '%' and '_' wildcards, keys compared,
// escape 0 for none.
bool LikeMatch(std::string_view pattern, std::string_view text, std::uint32_t escape = 0);

// The NOCASE collation on UTF-8 texts: <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b);

} // namespace unicodesql
