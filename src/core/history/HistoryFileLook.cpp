#include "core/history/HistoryFileLook.h"

#include "db/KeptFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kLookBytes = 64 * 1024;
constexpr char kPlainHeader[] = "SQLite format 3";

// Bytes 16 to 23 of a database header: page size, file format versions,
// reserved bytes and the payload fractions 64, 32, 32.
bool ValidHeaderTail(const unsigned char* h, std::uint64_t fileSize)
{
    const unsigned raw = unsigned(h[0]) << 8 | h[1];
    const std::uint64_t pageSize = raw == 1 ? 65536 : raw;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return false;
    if (h[2] < 1 || h[2] > 2 || h[3] < 1 || h[3] > 2)
        return false;
    if (h[5] != 64 || h[6] != 32 || h[7] != 32)
        return false;
    return fileSize % pageSize == 0;
}

} // namespace

bool NoPasswordOpensHistoryFile(const wxString& path)
{
    // Through the kept descriptor: this program's connections may hold the file.
    const KeptFile file(path.utf8_string());
    if (!file.IsOpen())
        return false;
    const off_t end = file.Size();
    if (end <= 0)
        return false;
    const auto size = std::uint64_t(end);
    if (size < 512 || size % 512 != 0)
        return true;
    std::string head(std::size_t(std::min<std::uint64_t>(size, kLookBytes)), '\0');
    if (!file.Read(head.data(), head.size(), 0))
        return false;
    if (std::memcmp(head.data(), kPlainHeader, sizeof kPlainHeader) == 0)
        return true;
    if (!ValidHeaderTail(reinterpret_cast<const unsigned char*>(head.data()) + 16, size))
        return true;
    // A plain database's schema is text in its first pages; an encrypted
    // page shows it with a chance too small to count.
    return head.find("CREATE TABLE ") != std::string::npos;
}
