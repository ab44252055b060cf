#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a ScopedAllocationCount is alive.
struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;
    static bool available();
    // Counts the allocations of a library loaded into the process too (a plug-in module). On
    // Linux every library's allocations are counted already; on Windows each module calls the C
    // runtime through its own import table, which is redirected here. False if it cannot be.
    static bool watchLibrary(const char* moduleFileName);
};
