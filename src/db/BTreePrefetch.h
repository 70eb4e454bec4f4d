#pragma once

// Asks the kernel to read one b-tree of a plain SQLite file ahead, many
// pages at once, so that a query walking it page by page finds its pages in
// the page cache instead of waiting for each read in turn: a history filled
// clip by clip keeps its index pages scattered between the clips' data, and
// a cold search over all of them would otherwise wait for every one alone.
// Only a hint: the file is read without SQLite's locks, so a page changed
// meanwhile costs a useless read at worst, never a wrong row. It reads
// through the file's kept descriptor (db/KeptFile.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BTreePages
{
    std::vector<uint32_t> interior; // level by level, from the root
    std::vector<uint32_t> leaves;   // in key order
    std::vector<uint32_t> overflow; // the first page of each payload that spills
};

struct BTreePrefetchOptions
{
    int streams = 1;
    // Asks for nothing more when a sample of the leaves is in the page
    // cache already (the overflow pages are then not listed).
    bool skipWhenCached = false;
    // Each stretch is asked for from its end back to its start, for readers
    // that scan newest first; stretch 0 is then the last of the key order.
    bool backwards = false;
};

// Reads the interior pages of the b-tree rooted at rootPage (each level
// asked for at once, then read), asks for its leaves, then reads them to
// ask for the first overflow page of each payload that spills (a longer
// chain, past one more page, is left to the reader). The leaves are asked
// for in `options.streams` interleaved stretches of the key order, so that
// as many readers scanning one stretch each all get their first pages early.
// keepGoing is asked between steps; false stops the work. Gives the pages
// found, or none when the file is not a plain SQLite file (encrypted, for
// example) or the tree does not look like one.
BTreePages PrefetchBTree(const std::string& path, uint32_t rootPage, const BTreePrefetchOptions& options,
                         const std::function<bool()>& keepGoing);
