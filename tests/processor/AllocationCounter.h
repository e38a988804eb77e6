#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while a guard is alive. The
// global operator new and malloc of the whole test binary are replaced (see
// AllocationCounter.cpp); outside a guard they only forward.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
