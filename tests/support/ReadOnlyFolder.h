#pragma once

// A folder that turns read-only under a running program and writable again,
// as a remount does. The superuser gets a real one: a read-only bind mount
// over the folder, remounted writable later, in a mount namespace of the
// test process's own so that nothing outside sees it (permissions do not
// stop the superuser). Elsewhere the folder's write permission is taken
// away and given back, which SQLite meets on the same path: the journal it
// cannot create.
//
// The namespace belongs to the thread that enters it and to the threads it
// starts afterwards: EnterPrivateMounts() comes before the threads that
// write to the folder are started.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// True when mounts made from now on are this process's own.
inline bool EnterPrivateMounts()
{
    static const bool entered = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

class ReadOnlyFolder
{
public:
    // Read-only at once.
    explicit ReadOnlyFolder(std::string path) : m_path(std::move(path))
    {
        m_mounted = EnterPrivateMounts() &&
                    ::mount(m_path.c_str(), m_path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (m_mounted) {
            EXPECT_EQ(::mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                << "remount read-only: " << errno;
        } else {
            struct stat st{};
            ::stat(m_path.c_str(), &st);
            m_mode = st.st_mode & 07777;
            EXPECT_EQ(::chmod(m_path.c_str(), m_mode & ~mode_t(0222)), 0);
        }
        m_readOnly = true;
    }
    ~ReadOnlyFolder()
    {
        MakeWritable();
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    void MakeWritable()
    {
        if (!m_readOnly)
            return;
        m_readOnly = false;
        if (m_mounted) {
            EXPECT_EQ(::mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0)
                << "remount writable: " << errno;
        } else {
            EXPECT_EQ(::chmod(m_path.c_str(), m_mode), 0);
        }
    }
    // A read-only mount rather than a permission taken away.
    bool Mounted() const { return m_mounted; }
    // The folder refuses writes: a superuser whom no mount was allowed
    // (no namespace of its own) writes through any permission.
    bool Effective() const { return m_mounted || ::geteuid() != 0; }

private:
    std::string m_path;
    bool m_mounted = false;
    bool m_readOnly = false;
    mode_t m_mode = 0700;
};

} // namespace testsupport
