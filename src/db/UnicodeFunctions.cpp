#include "db/UnicodeFunctions.h"

#include "db/UnicodeTables.h"

#include <sqlite3.h>

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unicodesql {

namespace {

using tables::Table;

constexpr std::uint16_t kSelf = 0xFFFF;
constexpr int kMaxPatternBytes = 50000;

const Table& TableOf(Mapping mapping)
{
    switch (mapping) {
    case Mapping::Fold: return tables::kFold;
    case Mapping::Lower: return tables::kLower;
    case Mapping::Upper: return tables::kUpper;
    case Mapping::Title: return tables::kTitle;
    case Mapping::Unaccent: break;
    }
    return tables::kUnaccent;
}

// The units of c's mapping; count 1 with value kSelf means "itself".
inline const std::uint16_t* Lookup(const Table& t, std::uint16_t c, int& count)
{
    const int k = t.index[c / t.blockSize];
    const int i = c % t.blockSize;
    const std::uint8_t* offsets = t.offsets + k * (t.blockSize + 1);
    count = offsets[i + 1] - offsets[i];
    return t.data + t.blockStart[k] + offsets[i];
}

inline std::uint16_t MapSingle(const Table& t, std::uint16_t c)
{
    int count;
    const std::uint16_t u = *Lookup(t, c, count);
    return u == kSelf ? c : u;
}

// key(c) for every BMP code unit, computed once: the LIKE inner loop then
// costs one load per character.
struct KeyTable
{
    std::array<std::uint16_t, 0x10000> key;
    // For each key below 0x80 the (at most two) ASCII bytes that have it;
    // 0x80 fills the unused places, a byte the scan stops at anyway.
    std::array<std::array<unsigned char, 2>, 0x80> asciiWithKey;
    KeyTable()
    {
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            std::uint16_t u = std::uint16_t(c);
            if (c >= 0x80) {
                int count;
                const std::uint16_t first = *Lookup(tables::kUnaccent, u, count);
                if (first != kSelf)
                    u = first;
            }
            key[c] = MapSingle(tables::kFold, u);
        }
        for (auto& bytes : asciiWithKey)
            bytes = {0x80, 0x80};
        for (unsigned char b = 0; b < 0x80; ++b) {
            auto& bytes = asciiWithKey[key[b]];
            bytes[bytes[0] == 0x80 ? 0 : 1] = b;
        }
    }
};

const KeyTable& TheKeyTable()
{
    static const KeyTable table;
    return table;
}

const std::uint16_t* Keys()
{
    return TheKeyTable().key.data();
}

inline std::uint32_t KeyOf(const std::uint16_t* keys, std::uint32_t c)
{
    return c < 0x10000 ? keys[c] : c;
}

// UTF-8 decoding as SQLite does it: a lead byte takes every following
// continuation byte; overlong forms, surrogates and U+FFFE/U+FFFF read as
// U+FFFD. Never reads at or past `end`.
const unsigned char kLeadMask[64] = {
    0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,
    0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,
    0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x03, 0x03, 0x03, 0x03, 0x01, 0x01, 0x00, 0x00,
};

inline std::uint32_t ReadUtf8(const unsigned char*& p, const unsigned char* end)
{
    std::uint32_t c = *p++;
    if (c >= 0xC0) {
        c &= kLeadMask[c - 0xC0];
        while (p < end && (*p & 0xC0) == 0x80)
            c = (c << 6) + (0x3F & *p++);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

int Utf8CharCount(const unsigned char* p, const unsigned char* end)
{
    int n = 0;
    while (p < end) {
        if (*p++ >= 0xC0)
            while (p < end && (*p & 0xC0) == 0x80)
                ++p;
        ++n;
    }
    return n;
}

enum { kMatch = 0, kNoMatch = 1, kNoWildcardMatch = 2 };

struct Pattern
{
    std::uint32_t matchAll;
    std::uint32_t matchOne;
    std::uint32_t escape;
    const std::uint16_t* keys;
    const std::array<std::array<unsigned char, 2>, 0x80>* asciiWithKey;
};

// The first byte at or after s that can start a character with the key
// `want`: an ASCII byte with that key, or any byte >= 0x80 (decoded by the
// caller, since non-ASCII characters and even stray continuation bytes,
// such as 0xAA for U+00AA, can have an ASCII key). Every byte skipped is an
// ASCII character with another key, as the byte-wise walk would find.
inline const unsigned char* SkipToCandidate(const unsigned char* s, const unsigned char* sEnd, std::uint32_t want,
                                            const Pattern& pat)
{
    unsigned char b0 = 0x80, b1 = 0x80;
    if (want < 0x80) {
        b0 = (*pat.asciiWithKey)[want][0];
        b1 = (*pat.asciiWithKey)[want][1];
    }
#if defined(__SSE2__)
    const __m128i v0 = _mm_set1_epi8(char(b0));
    const __m128i v1 = _mm_set1_epi8(char(b1));
    while (sEnd - s >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, v0), _mm_cmpeq_epi8(chunk, v1));
        // movemask takes the top bit of each byte: a hit, or a byte >= 0x80.
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(hit, chunk)));
        if (mask != 0)
            return s + __builtin_ctz(mask);
        s += 16;
    }
#endif
    while (s < sEnd && *s < 0x80 && *s != b0 && *s != b1)
        ++s;
    return s;
}

// SQLite's LIKE algorithm with key comparison. kNoWildcardMatch tells an
// enclosing '%' that trying further positions cannot help.
int Compare(const unsigned char* p, const unsigned char* pEnd, const unsigned char* s, const unsigned char* sEnd,
            const Pattern& pat)
{
    const std::uint16_t* keys = pat.keys;
    while (p < pEnd) {
        std::uint32_t c = ReadUtf8(p, pEnd);
        if (c == pat.matchAll) {
            // Collapse "%%_%" runs; each '_' still takes one character.
            while (p < pEnd) {
                const unsigned char* save = p;
                c = ReadUtf8(p, pEnd);
                if (c == pat.matchAll)
                    continue;
                if (c == pat.matchOne) {
                    if (s >= sEnd)
                        return kNoWildcardMatch;
                    ReadUtf8(s, sEnd);
                    continue;
                }
                p = save;
                break;
            }
            if (p >= pEnd)
                return kMatch;
            c = ReadUtf8(p, pEnd);
            if (c == pat.escape) {
                if (p >= pEnd)
                    return kNoWildcardMatch;
                c = ReadUtf8(p, pEnd);
            }
            const std::uint32_t want = KeyOf(keys, c);
            while ((s = SkipToCandidate(s, sEnd, want, pat)) < sEnd) {
                const std::uint32_t b = *s;
                std::uint32_t k;
                if (b < 0x80) {
                    ++s;
                    k = keys[b];
                } else {
                    k = KeyOf(keys, ReadUtf8(s, sEnd));
                }
                if (k != want)
                    continue;
                const int r = Compare(p, pEnd, s, sEnd, pat);
                if (r != kNoMatch)
                    return r;
            }
            return kNoWildcardMatch;
        }
        if (c == pat.matchOne) {
            if (s >= sEnd)
                return kNoMatch;
            ReadUtf8(s, sEnd);
            continue;
        }
        if (c == pat.escape) {
            if (p >= pEnd)
                return kNoMatch;
            c = ReadUtf8(p, pEnd);
        }
        if (s >= sEnd)
            return kNoMatch;
        if (KeyOf(keys, ReadUtf8(s, sEnd)) != KeyOf(keys, c))
            return kNoMatch;
    }
    return s >= sEnd ? kMatch : kNoMatch;
}

bool Like(const unsigned char* p, std::size_t pn, const unsigned char* s, std::size_t sn, std::uint32_t escape)
{
    // An escape character equal to a wildcard makes that wildcard literal.
    const std::uint32_t none = 0xFFFFFFFF;
    const KeyTable& table = TheKeyTable();
    Pattern pat{escape == '%' ? none : '%', escape == '_' ? none : '_', escape ? escape : none, table.key.data(),
                &table.asciiWithKey};
    return Compare(p, p + pn, s, s + sn, pat) == kMatch;
}

// Full key-sequence comparison over the common characters, then the shorter
// text first, then the byte length: a consistent total order that compares
// keys first (a SQLite index relies on that).
int CompareUtf8(const unsigned char* a, int la, const unsigned char* b, int lb)
{
    const std::uint16_t* keys = Keys();
    const unsigned char* ea = a + la;
    const unsigned char* eb = b + lb;
    while (a < ea && b < eb) {
        std::uint32_t ka, kb;
        if ((*a | *b) < 0x80) {
            ka = keys[*a++];
            kb = keys[*b++];
        } else {
            ka = KeyOf(keys, ReadUtf8(a, ea));
            kb = KeyOf(keys, ReadUtf8(b, eb));
        }
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    if (a < ea)
        return 1;
    if (b < eb)
        return -1;
    return la - lb;
}

// SQLite hands over the keys inside its record buffers, at any alignment:
// the units are copied out, never loaded through a uint16_t pointer.
int CompareUtf16(const void* a, int la, const void* b, int lb)
{
    const std::uint16_t* keys = Keys();
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    const int na = la / 2, nb = lb / 2;
    const int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        std::uint16_t ua, ub;
        std::memcpy(&ua, pa + 2 * i, 2);
        std::memcpy(&ub, pb + 2 * i, 2);
        const std::uint16_t ka = keys[ua], kb = keys[ub];
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    if (na != nb)
        return na < nb ? -1 : 1;
    return la - lb;
}

std::size_t Length16(const std::uint16_t* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

TableInfo GetTableInfo(Mapping mapping)
{
    const Table& t = TableOf(mapping);
    return {t.blockSize, t.indexEntries, t.blocks, t.mappedCount, t.multiUnitCount};
}

std::u16string_view MapUnit(Mapping mapping, char16_t unit)
{
    int count;
    const std::uint16_t* d = Lookup(TableOf(mapping), unit, count);
    if (count == 1 && *d == kSelf)
        return {};
    return std::u16string_view(reinterpret_cast<const char16_t*>(d), std::size_t(count));
}

std::u16string MapText(Mapping mapping, std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const std::u16string_view m = MapUnit(mapping, c);
        if (m.empty())
            out.push_back(c);
        else
            out.append(m);
    }
    return out;
}

std::uint32_t Key(std::uint32_t codePoint)
{
    return KeyOf(Keys(), codePoint);
}

bool LikeMatch(std::string_view pattern, std::string_view text, std::uint32_t escape)
{
    return Like(reinterpret_cast<const unsigned char*>(pattern.data()), pattern.size(),
                reinterpret_cast<const unsigned char*>(text.data()), text.size(), escape);
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    return CompareUtf8(reinterpret_cast<const unsigned char*>(a.data()), int(a.size()),
                       reinterpret_cast<const unsigned char*>(b.data()), int(b.size()));
}

} // namespace unicodesql

// ---------------------------------------------------------------------------
// SQL functions

namespace {

using namespace unicodesql;

void UnicodeVersionFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_text(ctx, kUnicodeVersion, -1, SQLITE_STATIC);
}

void LikeFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* pattern = sqlite3_value_text(argv[0]);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    if (patternBytes > kMaxPatternBytes) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    std::uint32_t escape = 0;
    if (argc == 3) {
        const auto* e = sqlite3_value_text(argv[2]);
        if (!e)
            return;
        const int eBytes = sqlite3_value_bytes(argv[2]);
        if (Utf8CharCount(e, e + eBytes) != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        const unsigned char* p = e;
        escape = ReadUtf8(p, e + eBytes);
    }
    const auto* text = sqlite3_value_text(argv[1]);
    if (!pattern || !text)
        return;
    const int textBytes = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, LikeMatch(std::string_view(reinterpret_cast<const char*>(pattern), std::size_t(patternBytes)),
                                      std::string_view(reinterpret_cast<const char*>(text), std::size_t(textBytes)),
                                      escape) ? 1 : 0);
}

// fold, lower, upper, title: one unit for one unit, so the result has the
// argument's length.
// The argument as native UTF-16, null for NULL (the result then stays NULL).
const std::uint16_t* Text16Arg(int argc, sqlite3_value** argv, int& bytes)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return nullptr;
    const auto* src = static_cast<const std::uint16_t*>(sqlite3_value_text16(argv[0]));
    bytes = src ? sqlite3_value_bytes16(argv[0]) : 0;
    return src;
}

void MapFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    int bytes;
    const std::uint16_t* src = Text16Arg(argc, argv, bytes);
    if (!src)
        return;
    auto* out = static_cast<std::uint16_t*>(sqlite3_malloc(bytes + 2));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    std::memcpy(out, src, std::size_t(bytes));
    out[bytes / 2] = 0;
    const auto& table = *static_cast<const tables::Table*>(sqlite3_user_data(ctx));
    for (std::uint16_t* p = out; *p; ++p)
        *p = MapSingle(table, *p);
    sqlite3_result_text16(ctx, out, -1, sqlite3_free);
}

void UnaccentFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    int bytes;
    const std::uint16_t* src = Text16Arg(argc, argv, bytes);
    if (!src)
        return;
    // The text is cut at an embedded U+0000, as the result is.
    std::size_t n = Length16(src);
    if (n > std::size_t(bytes / 2))
        n = std::size_t(bytes / 2);
    std::size_t outUnits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int count;
        Lookup(tables::kUnaccent, src[i], count);
        outUnits += std::size_t(count);
    }
    auto* out = static_cast<std::uint16_t*>(sqlite3_malloc64((outUnits + 1) * 2));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    std::uint16_t* w = out;
    for (std::size_t i = 0; i < n; ++i) {
        int count;
        const std::uint16_t* d = Lookup(tables::kUnaccent, src[i], count);
        if (count == 1 && *d == kSelf) {
            *w++ = src[i];
        } else {
            std::memcpy(w, d, std::size_t(count) * 2);
            w += count;
        }
    }
    *w = 0;
    sqlite3_result_text16(ctx, out, -1, sqlite3_free);
}

int NoCaseCollation(void* encoding, int la, const void* a, int lb, const void* b)
{
    if (reinterpret_cast<std::intptr_t>(encoding) == SQLITE_UTF8)
        return CompareUtf8(static_cast<const unsigned char*>(a), la, static_cast<const unsigned char*>(b), lb);
    return CompareUtf16(a, la, b, lb);
}

} // namespace

int InitUnicodeSqlExtension(sqlite3* db, char** /*errorMessage*/, const sqlite3_api_routines* /*api*/)
{
    struct Function
    {
        const char* name;
        int args;
        const void* data;
        void (*func)(sqlite3_context*, int, sqlite3_value**);
    };
    static const char likeSettings[] = "%_";
    const Function functions[] = {
        {"unicode_version", 0, nullptr, UnicodeVersionFunc},
        {"like", 2, likeSettings, LikeFunc},
        {"like", 3, likeSettings, LikeFunc},
        {"fold", 1, &tables::kFold, MapFunc},
        {"lower", 1, &tables::kLower, MapFunc},
        {"upper", 1, &tables::kUpper, MapFunc},
        {"title", 1, &tables::kTitle, MapFunc},
        {"unaccent", 1, nullptr, UnaccentFunc},
    };
    int rc = SQLITE_OK;
    for (const Function& f : functions) {
        rc = sqlite3_create_function(db, f.name, f.args, SQLITE_ANY, const_cast<void*>(f.data), f.func, nullptr,
                                     nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    rc = sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, reinterpret_cast<void*>(std::intptr_t(SQLITE_UTF8)),
                                  NoCaseCollation);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation(db, "NOCASE", SQLITE_UTF16,
                                      reinterpret_cast<void*>(std::intptr_t(SQLITE_UTF16)), NoCaseCollation);
    return rc;
}

int RegisterUnicodeSqlExtension()
{
    // SQLite calls the entry point with (db, errmsg, api); the cast is the
    // documented way to register it.
    return sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&InitUnicodeSqlExtension));
}
