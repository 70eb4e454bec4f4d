#pragma once

// A database file read outside SQLite, through a descriptor the program
// keeps open for the rest of the run: closing any descriptor of a file ends
// every POSIX lock the process holds on it, SQLite's too, and another
// program could then take the history while a clip's row is going in (and
// roll it back as a hot journal). One descriptor per file, shared by every
// reader; one whose file has left its folder (replaced, deleted) is let go
// once no reader holds it, so that its space is not kept.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

class KeptFile
{
public:
    // The kept descriptor of the regular file at `path` (opened now when it
    // is the first reader). Not open when there is no such file, it is not a
    // regular file (a pipe never blocks the reader) or it cannot be read.
    explicit KeptFile(const std::string& path);

    bool IsOpen() const { return m_fd >= 0; }
    // Why it is not open (an errno value); 0 when it is.
    int OpenError() const { return m_error; }
    // All of `size` bytes at `at`; false at the end of the file or on a
    // read error.
    bool Read(void* to, std::size_t size, off_t at) const;
    // Up to `size` bytes at `at`: how many were read (0 at the end), -1 on
    // an error (errno says which).
    ssize_t ReadSome(void* to, std::size_t size, off_t at) const;
    // Whether the byte at `at` is in the page cache, without reading the disk.
    bool IsCached(off_t at) const;
    // Asks the kernel to read the range ahead.
    void Ask(off_t at, off_t size) const;
    off_t Size() const;
    // Another process holds one of SQLite's locks on the file (a reader's,
    // a writer's, one waiting to write): a write of this process would wait
    // for it. The locks of this process's own connections never show, as
    // one process's POSIX locks never stand in each other's way.
    bool LockedByAnotherProcess() const;

private:
    struct Descriptor;
    std::shared_ptr<const Descriptor> m_kept;
    int m_fd = -1;
    int m_error = 0;
};
