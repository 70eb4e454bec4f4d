#include "db/BTreePrefetch.h"

#include "db/KeptFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// SQLite's b-tree page kinds (the first byte of a page's header).
constexpr uint8_t kIndexInterior = 2;
constexpr uint8_t kTableInterior = 5;
constexpr uint8_t kIndexLeaf = 10;
constexpr uint8_t kTableLeaf = 13;
constexpr size_t kFileHeader = 100;
constexpr int kMaxDepth = 32;
constexpr size_t kLeavesAhead = 256;
constexpr size_t kCacheSamples = 32;

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// Neighbouring pages asked for in one call.
void AskForPages(const KeptFile& file, std::vector<uint32_t> pages, uint32_t pageSize)
{
    std::sort(pages.begin(), pages.end());
    for (size_t i = 0; i < pages.size();) {
        size_t j = i + 1;
        while (j < pages.size() && pages[j] == pages[j - 1] + 1)
            ++j;
        file.Ask(off_t(pages[i] - 1) * pageSize, off_t(j - i) * pageSize);
        i = j;
    }
}

// A varint of SQLite's file format: at most 9 bytes, big end first. Gives
// its length, or 0 when it runs past `end`.
size_t ReadVarint(const uint8_t* p, const uint8_t* end, uint64_t& value)
{
    value = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            value = (value << 8) | p[i];
            return 9;
        }
        value = (value << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80))
            return i + 1;
    }
    return 0;
}

// The first overflow page of every cell on a b-tree page whose payload does
// not fit on it (SQLite's own rule for the part kept on the page).
void FindOverflowPages(const std::vector<uint8_t>& page, size_t at, uint32_t usable, uint64_t pageCount,
                       std::vector<uint32_t>& out)
{
    const uint8_t kind = page[at];
    const bool interior = kind == kIndexInterior || kind == kTableInterior;
    if (kind == kTableInterior)
        return; // keys only
    const bool table = kind == kTableLeaf;
    const int64_t u = usable;
    const int64_t maxLocal = table ? u - 35 : (u - 12) * 64 / 255 - 23;
    const int64_t minLocal = (u - 12) * 32 / 255 - 23;
    const size_t pointers = at + (interior ? 12 : 8);
    const uint16_t cells = ReadU16(&page[at + 3]);
    if (pointers + size_t(cells) * 2 > page.size())
        return;
    const uint8_t* end = page.data() + page.size();
    for (uint16_t i = 0; i < cells; ++i) {
        const size_t start = size_t(ReadU16(&page[pointers + size_t(i) * 2])) + (interior ? 4 : 0);
        if (start >= page.size())
            return;
        const uint8_t* cell = page.data() + start;
        uint64_t payload = 0;
        size_t n = ReadVarint(cell, end, payload);
        if (n == 0)
            return;
        cell += n;
        if (table) {
            uint64_t rowid = 0;
            n = ReadVarint(cell, end, rowid);
            if (n == 0)
                return;
            cell += n;
        }
        if (int64_t(payload) <= maxLocal)
            continue;
        const int64_t rest = minLocal + (int64_t(payload) - minLocal) % (u - 4);
        const int64_t local = rest <= maxLocal ? rest : minLocal;
        if (cell + local + 4 > end)
            return;
        const uint32_t overflow = ReadU32(cell + local);
        if (overflow != 0 && overflow <= pageCount)
            out.push_back(overflow);
    }
}

} // namespace

BTreePages PrefetchBTree(const std::string& path, uint32_t rootPage, const BTreePrefetchOptions& options,
                         const std::function<bool()>& keepGoing)
{
    BTreePages found;
    KeptFile file(path);
    if (!file.IsOpen() || rootPage == 0)
        return found;
    uint8_t header[kFileHeader];
    if (!file.Read(header, sizeof header, 0) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return found;
    const uint32_t pageSize = ReadU16(header + 16) == 1 ? 65536u : ReadU16(header + 16);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || header[20] >= pageSize - 480)
        return found;
    const uint32_t usable = pageSize - header[20];
    const uint64_t pageCount = uint64_t(file.Size()) / pageSize;
    if (rootPage > pageCount)
        return found;
    auto offset = [pageSize](uint32_t number) { return off_t(number - 1) * pageSize; };

    std::vector<uint8_t> page(pageSize);
    std::unordered_set<uint32_t> seen{rootPage};
    std::vector<uint32_t> level{rootPage};
    for (int depth = 0; depth < kMaxDepth && !level.empty(); ++depth) {
        if (!keepGoing())
            return found;
        if (level.size() > 1)
            AskForPages(file, level, pageSize);
        std::vector<uint32_t> children;
        std::vector<uint32_t> overflow;
        bool leaves = false;
        for (const uint32_t number : level) {
            if (!file.Read(page.data(), pageSize, offset(number)))
                return found;
            const size_t at = number == 1 ? kFileHeader : 0;
            const uint8_t kind = page[at];
            if (kind == kIndexLeaf || kind == kTableLeaf) {
                leaves = true;
                break;
            }
            if (kind != kIndexInterior && kind != kTableInterior)
                return found;
            const uint16_t cells = ReadU16(&page[at + 3]);
            if (at + 12 + size_t(cells) * 2 > pageSize)
                return found;
            for (uint16_t i = 0; i <= cells; ++i) {
                uint32_t child = 0;
                if (i == cells) {
                    child = ReadU32(&page[at + 8]);
                } else {
                    const uint16_t cell = ReadU16(&page[at + 12 + size_t(i) * 2]);
                    if (size_t(cell) + 4 > pageSize)
                        return found;
                    child = ReadU32(&page[cell]);
                }
                // A loop or a stray number: the tree is not what it seems.
                if (child == 0 || child > pageCount || !seen.insert(child).second)
                    return found;
                children.push_back(child);
            }
            FindOverflowPages(page, at, usable, pageCount, overflow);
        }
        if (leaves) {
            found.leaves = std::move(level);
            break;
        }
        AskForPages(file, overflow, pageSize);
        found.interior.insert(found.interior.end(), level.begin(), level.end());
        found.overflow.insert(found.overflow.end(), overflow.begin(), overflow.end());
        level = std::move(children);
    }
    if (found.leaves.empty())
        return found;

    // The leaves, a stretch from each reader in turn, so that the stretches
    // move on together.
    const size_t count = found.leaves.size();
    if (options.skipWhenCached) {
        // A sample of the leaves in the cache: the tree was read lately, and
        // reading the leaves here would only take time from the readers.
        const size_t step = std::max<size_t>(1, count / kCacheSamples);
        bool cached = true;
        for (size_t i = 0; i < count && cached; i += step)
            cached = file.IsCached(offset(found.leaves[i]));
        if (cached)
            return found;
    }
    const size_t parts = size_t(std::clamp(options.streams, 1, 64));
    const size_t span = (count + parts - 1) / parts;
    std::vector<uint32_t> order;
    order.reserve(count);
    for (size_t step = 0; step < span; ++step)
        for (size_t part = 0; part < parts; ++part)
            if (const size_t i = part * span + step; i < count && i < (part + 1) * span)
                order.push_back(found.leaves[options.backwards ? count - 1 - i : i]);
    // Each leaf is read as it comes in, and the payloads that spill out of
    // it are asked for at once. Only so many leaves are asked for ahead of
    // that: a reader that needs an overflow page then waits behind those
    // few, not behind every leaf of the tree.
    size_t asked = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (!keepGoing())
            return found;
        for (; asked < order.size() && asked < i + kLeavesAhead; ++asked)
            file.Ask(offset(order[asked]), pageSize);
        if (!file.Read(page.data(), pageSize, offset(order[i])))
            return found;
        std::vector<uint32_t> overflow;
        if (page[0] == kIndexLeaf || page[0] == kTableLeaf)
            FindOverflowPages(page, 0, usable, pageCount, overflow);
        AskForPages(file, overflow, pageSize);
        found.overflow.insert(found.overflow.end(), overflow.begin(), overflow.end());
    }
    return found;
}
