#pragma once

// A realistic clipboard history for benchmarks: plain texts (mostly ASCII,
// some accented Latin and Cyrillic), HTML and RTF clips with their plain
// text, and PNG-sized pictures, stored through the real clip blob and the
// real insert statement. Deterministic for a given seed.

#include <wx/string.h>

#include <cstdint>
#include <string>

class MyDataProvider;

namespace historygen {

struct Options
{
    int clips = 100000;
    double textShare = 0.90;     // 20 B to 2 KB of text
    double richShare = 0.08;     // HTML or RTF of 5 KB to 50 KB; the rest are images
    uint32_t seed = 20240601;
    wxString key;                // non-empty: the file is encrypted with it
    int pageSize = 0;            // above 0: the file gets these pages instead of the store's (no key)
};

struct Stats
{
    int texts = 0;
    int rich = 0;
    int images = 0;
    int64_t blobBytes = 0;
    int64_t descriptionBytes = 0;
    double seconds = 0;
};

// Appends the clips to an open history database in one transaction.
Stats Fill(MyDataProvider& provider, const Options& options);

// A history file for the options, made once and reused: it lives in
// $KESTRIVON_BENCH_DIR (default: the temporary folder) under a name that
// encodes the options and the file layout (page size), or at
// $KESTRIVON_BENCH_FILE when that is set (to measure a file of an older
// layout). Returns its path; `made` tells whether it was built now.
std::string EnsureHistoryFile(const Options& options, bool* made = nullptr, Stats* stats = nullptr);

// Writes the searchable text of every clip (title and description, line
// breaks made blanks) as one line per clip, for comparisons with grep.
int64_t WriteSearchTexts(MyDataProvider& provider, const std::string& path);

} // namespace historygen
