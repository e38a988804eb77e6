#pragma once

#include <cstddef>

// A sanitizer brings its own malloc, operator new and pthread interceptors: the
// counters below must not replace them there, and count nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEL_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARVEL_SANITIZER_BUILD 1
#endif
#endif
#ifndef TARVEL_SANITIZER_BUILD
#define TARVEL_SANITIZER_BUILD 0
#endif

// Counts heap allocations made on the calling thread while a guard is alive. The
// global operator new and malloc of the whole test binary are replaced (see
// AllocationCounter.cpp); outside a guard they only forward.
class ScopedAllocationCounter
{
public:
    // False in a sanitizer build, where nothing is replaced and count() stays 0;
    // a test that needs the count skips itself then.
    static constexpr bool available = ! TARVEL_SANITIZER_BUILD;

    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
