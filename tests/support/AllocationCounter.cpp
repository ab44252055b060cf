#include "AllocationCounter.h"

#include <cstdlib>

// Every heap allocation of the process goes through malloc, calloc, realloc or memalign
// (operator new and JUCE's HeapBlock included): count those made by a thread while it counts.
#if defined(__GLIBC__)
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
}
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

} // namespace

#if defined(__GLIBC__) && !defined(NIMBRALE_SANITIZED)
#define NIMBRALE_COUNTS_ALLOCATIONS 1
namespace
{
inline void note()
{
    if (counting)
        ++allocations;
}
} // namespace

extern "C"
{
    void* malloc(std::size_t size)
    {
        note();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc(n, size);
    }
    void* realloc(void* p, std::size_t size)
    {
        note();
        return __libc_realloc(p, size);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        note();
        *out = __libc_memalign(alignment, size);
        return *out != nullptr ? 0 : 12;
    }
}
#endif

ScopedAllocationCount::ScopedAllocationCount()
{
    allocations = 0;
    counting = true;
}
ScopedAllocationCount::~ScopedAllocationCount()
{
    counting = false;
}
std::size_t ScopedAllocationCount::count() const
{
    return allocations;
}
bool ScopedAllocationCount::available()
{
#ifdef NIMBRALE_COUNTS_ALLOCATIONS
    return true;
#else
    return false;
#endif
}
