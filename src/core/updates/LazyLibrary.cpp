#include "core/updates/LazyLibrary.h"

#include <dlfcn.h>

void* LazyLibrary::Symbol(const char* name)
{
    // Never closed: function addresses handed out stay valid to the end.
    std::call_once(m_once, [this] { m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL); });
    return m_handle ? dlsym(m_handle, name) : nullptr;
}
