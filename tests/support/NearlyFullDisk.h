#pragma once

// A folder on a disk with almost no room left. The superuser gets a real
// one: a small tmpfs mounted for the test, filled up to `freeBytes`, where a
// write runs out of space (ENOSPC). Elsewhere the process's file-size limit
// stands in for the full disk, so that no file can grow past `freeBytes`
// (EFBIG); its signal is ignored so that the write returns the error.

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

class NearlyFullDisk
{
public:
    // `files` are written into the folder first, while there is room.
    explicit NearlyFullDisk(size_t freeBytes, const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", m_dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0777") == 0;
        for (const auto& [name, bytes] : files)
            std::ofstream(File(name), std::ios::binary) << bytes;
        if (m_mounted) {
            m_error = ENOSPC;
            Fill(freeBytes);
            return;
        }
        m_error = EFBIG;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_oldSignal);
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        rlimit small = m_oldLimit;
        small.rlim_cur = freeBytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~NearlyFullDisk()
    {
        if (m_mounted) {
            ::umount2(m_dir.Path().c_str(), MNT_DETACH);
            return;
        }
        ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        ::sigaction(SIGXFSZ, &m_oldSignal, nullptr);
    }
    NearlyFullDisk(const NearlyFullDisk&) = delete;
    NearlyFullDisk& operator=(const NearlyFullDisk&) = delete;

    std::string File(const std::string& name) const { return m_dir.File(name); }
    const std::string& Path() const { return m_dir.Path(); }
    // What a write that does not fit fails with.
    int Error() const { return m_error; }
    bool Real() const { return m_mounted; }

private:
    // Takes the room but `freeBytes` (to the page the file system counts in).
    void Fill(size_t freeBytes)
    {
        const int fd = ::open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string page(4096, 'f');
        while (::write(fd, page.data(), page.size()) == ssize_t(page.size())) {
        }
        ::close(fd);
        // Give back what the test needs free.
        off_t size = 0;
        if (FILE* f = std::fopen(File(".filler").c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
        const off_t keep = size > off_t(freeBytes) ? size - off_t(freeBytes) : 0;
        ASSERT_EQ(::truncate(File(".filler").c_str(), keep - keep % 4096), 0);
    }

    TempDir m_dir;
    bool m_mounted = false;
    int m_error = 0;
    struct sigaction m_oldSignal {};
    rlimit m_oldLimit{};
};

} // namespace testsupport
