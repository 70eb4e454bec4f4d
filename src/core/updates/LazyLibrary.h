#pragma once

// A shared library opened at its first use rather than by the program's
// loader: libcurl and libcrypto bring some thirty libraries of their own,
// whose loading and relocation were a large share of every start, while
// only an update check or an update package needs them.

#include <mutex>

class LazyLibrary
{
public:
    // `soname`: the name the linker would record, e.g. "libcurl.so.4".
    explicit LazyLibrary(const char* soname) : m_soname(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The address of a function of the library; null when the library
    // cannot be opened or has no such name. Safe from any thread.
    template <class Function>
    bool Find(Function*& out, const char* name)
    {
        out = reinterpret_cast<Function*>(Symbol(name));
        return out != nullptr;
    }

private:
    void* Symbol(const char* name);

    const char* m_soname;
    std::once_flag m_once;
    void* m_handle = nullptr;
};
