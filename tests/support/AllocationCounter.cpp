/*
 * Each hooked allocator first calls note(), which adds one to the calling thread's count if that
 * thread's flag is set, then passes the request on to the real allocator. The flag and the count
 * are kept per thread, so other threads neither add to a measurement nor need a lock.
 * ScopedAllocationCount zeroes the count and raises the flag, and its destructor lowers it. With
 * glibc the hooks replace the allocator symbols at link time; on Windows they are written into
 * import tables, one module at a time. Sanitized builds and other platforms get no hooks.
 */
#include "AllocationCounter.h"

#include <cstdlib>

// Every heap allocation of the process goes through malloc, calloc, realloc or memalign
// (operator new and JUCE's HeapBlock included): count those made by a thread while it counts.
#if defined(__GLIBC__)
extern "C"
{
    // glibc's allocators under names that the definitions below do not replace. Forwarding to
    // plain malloc would call the hook itself without end.
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
}
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
#if defined(_WIN32)
// The system's thread slots, not thread_local: MinGW's thread_local allocates on a thread's first
// use, which would come back here.
const DWORD countingSlot = TlsAlloc();
const DWORD countSlot = TlsAlloc();
bool counting()
{
    return TlsGetValue(countingSlot) != nullptr;
}
void setCounting(bool on)
{
    TlsSetValue(countingSlot, on ? reinterpret_cast<void*>(1) : nullptr);
}
std::size_t allocations()
{
    // The slot holds the number itself as a pointer value that is not dereferenced: a count of 3
    // is stored as address 3. A new slot reads as null, so a thread starts at zero.
    return reinterpret_cast<std::size_t>(TlsGetValue(countSlot));
}
void setAllocations(std::size_t n)
{
    TlsSetValue(countSlot, reinterpret_cast<void*>(n));
}
#else
// Plain types with constant initial values, so reading them inside malloc runs no initialiser.
thread_local bool countingNow = false;
thread_local std::size_t allocationsNow = 0;
bool counting()
{
    return countingNow;
}
void setCounting(bool on)
{
    countingNow = on;
}
std::size_t allocations()
{
    return allocationsNow;
}
void setAllocations(std::size_t n)
{
    allocationsNow = n;
}
#endif

// Runs inside the allocators, so nothing here may allocate: that would enter the hook again. It
// counts requests, before their outcome is known, so a failed one counts too.
[[maybe_unused]] inline void note()
{
    if (counting())
        setAllocations(allocations() + 1);
}
} // namespace

#if defined(__GLIBC__) && !defined(NIMBRALE_SANITIZED)
#define NIMBRALE_COUNTS_ALLOCATIONS 1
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
        // posix_memalign reports failure through its result, so a null block becomes a nonzero
        // return.
        return *out != nullptr ? 0 : 12;
    }
}
#endif

#if defined(_WIN32) && !defined(NIMBRALE_SANITIZED)
#define NIMBRALE_COUNTS_ALLOCATIONS 1
#include <cstring>

// A Windows module calls the C runtime's allocators (and the system's heap) through its import
// table: the entries of a watched module are pointed at counting functions that call the
// runtime's own. The program itself is watched from the start.
namespace
{
void* (*runtimeMalloc)(std::size_t) = nullptr;
void* (*runtimeCalloc)(std::size_t, std::size_t) = nullptr;
void* (*runtimeRealloc)(void*, std::size_t) = nullptr;
void* (*runtimeAlignedMalloc)(std::size_t, std::size_t) = nullptr;
void* (*runtimeAlignedRealloc)(void*, std::size_t, std::size_t) = nullptr;
LPVOID(WINAPI* systemHeapAlloc)(HANDLE, DWORD, SIZE_T) = nullptr;
LPVOID(WINAPI* systemHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;

void* countedMalloc(std::size_t size)
{
    note();
    return runtimeMalloc(size);
}
void* countedCalloc(std::size_t n, std::size_t size)
{
    note();
    return runtimeCalloc(n, size);
}
void* countedRealloc(void* p, std::size_t size)
{
    note();
    return runtimeRealloc(p, size);
}
// The size comes before the alignment here, the reverse of memalign.
void* countedAlignedMalloc(std::size_t size, std::size_t alignment)
{
    note();
    return runtimeAlignedMalloc(size, alignment);
}
void* countedAlignedRealloc(void* p, std::size_t size, std::size_t alignment)
{
    note();
    return runtimeAlignedRealloc(p, size, alignment);
}
LPVOID WINAPI countedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    note();
    return systemHeapAlloc(heap, flags, size);
}
LPVOID WINAPI countedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID p, SIZE_T size)
{
    note();
    return systemHeapReAlloc(heap, flags, p, size);
}

// Ties an imported name to the pointer that receives the real function and to the function put in
// its place. The signature and calling convention of the two must match, as callers jump through
// the slot unaware.
struct Redirect
{
    const char* name;
    void** original;
    void* counted;
};
const Redirect redirects[] = {
    {"malloc", reinterpret_cast<void**>(&runtimeMalloc), reinterpret_cast<void*>(&countedMalloc)},
    {"calloc", reinterpret_cast<void**>(&runtimeCalloc), reinterpret_cast<void*>(&countedCalloc)},
    {"realloc", reinterpret_cast<void**>(&runtimeRealloc), reinterpret_cast<void*>(&countedRealloc)},
    {"_aligned_malloc", reinterpret_cast<void**>(&runtimeAlignedMalloc),
     reinterpret_cast<void*>(&countedAlignedMalloc)},
    {"_aligned_realloc", reinterpret_cast<void**>(&runtimeAlignedRealloc),
     reinterpret_cast<void*>(&countedAlignedRealloc)},
    {"HeapAlloc", reinterpret_cast<void**>(&systemHeapAlloc), reinterpret_cast<void*>(&countedHeapAlloc)},
    {"HeapReAlloc", reinterpret_cast<void**>(&systemHeapReAlloc),
     reinterpret_cast<void*>(&countedHeapReAlloc)},
};

// Points the module's imports of the allocators at the counting functions; how many it found.
int redirectImports(HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (table.VirtualAddress == 0)
        return 0;
    int found = 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + table.VirtualAddress); d->Name != 0; ++d)
    {
        const HMODULE exporter = GetModuleHandleA(reinterpret_cast<const char*>(base + d->Name));
        // Loading overwrites FirstThunk with addresses, so names are read from OriginalFirstThunk
        // where there is one. Both arrays run in step: entry 5 of one names the function in slot 5
        // of the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const auto& r : redirects)
            {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), r.name) != 0)
                    continue;
                // Looked up in the exporter, not copied from the slot: on a second pass the slot
                // already holds the counting function, which would then call itself. It is set
                // before the slot changes, because another thread may call through it at once.
                if (*r.original == nullptr && exporter != nullptr)
                    *r.original = reinterpret_cast<void*>(GetProcAddress(exporter, r.name));
                if (*r.original == nullptr)
                    continue;
                DWORD protection = 0;
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(r.counted);
                // Puts the old protection back; the call needs somewhere to write the previous
                // value, so the variable is reused.
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
                ++found;
            }
        }
    }
    return found;
}

// Must stay below the thread slots and the redirects table: initialisation runs from top to
// bottom, and this call uses them.
const int programRedirected = redirectImports(GetModuleHandleA(nullptr));
} // namespace

bool ScopedAllocationCount::watchLibrary(const char* moduleFileName)
{
    // Finds a module that is already loaded and does not load one, so call this after loading the
    // library.
    const HMODULE module = GetModuleHandleA(moduleFileName);
    return programRedirected > 0 && module != nullptr && redirectImports(module) > 0;
}
#else
// The replaced symbols serve the whole process, so the name does not matter.
bool ScopedAllocationCount::watchLibrary(const char*)
{
    return available();
}
#endif

// Use one scope at a time per thread: an inner one would reset the outer one's count and stop its
// counting on leaving.
ScopedAllocationCount::ScopedAllocationCount()
{
    setAllocations(0);
    setCounting(true);
}
ScopedAllocationCount::~ScopedAllocationCount()
{
    setCounting(false);
}
// Can be read while counting goes on: two mallocs and a realloc give 3, and frees do not count.
std::size_t ScopedAllocationCount::count() const
{
    return allocations();
}
bool ScopedAllocationCount::available()
{
#ifdef NIMBRALE_COUNTS_ALLOCATIONS
    return true;
#else
    // Without hooks count() stays at zero, so callers should ask here before trusting a zero.
    return false;
#endif
}
