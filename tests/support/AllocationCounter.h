#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a ScopedAllocationCount is alive.
struct ScopedAllocationCount
{
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;
    static bool available();
};
