/*
 * Opens and parses the file afresh on each call, so a file renamed over the old one is seen at the
 * next reading.
 */
#include "core/shell/ClockFile.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

std::uint32_t ClockFile::Now() const
{
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return m_last;
    char text[24];
    ssize_t n;
    do
        n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return m_last;
    text[n] = '\0';
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // A number must parse and be followed by the end or a newline; larger values wrap to 32 bits,
    // so 4294967301 gives 5.
    if (end != text && (*end == '\0' || *end == '\n'))
        m_last = std::uint32_t(value);
    return m_last;
}
