/*
 * In ordinary builds, malloc, calloc, realloc, free and every global new and delete form are
 * replaced. Each one forwards to glibc's __libc_ entry points and, while a guard is alive on the
 * calling thread, the allocating ones add one to a thread-local count. Frees are never counted,
 * and allocations on other threads never reach the count. In a sanitizer build the guard and
 * count() do nothing and report 0.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if TARVEL_SANITIZER_BUILD

ScopedAllocationCounter::ScopedAllocationCounter() = default;
ScopedAllocationCounter::~ScopedAllocationCounter() = default;
std::size_t ScopedAllocationCounter::count() const { return 0; }

#else

extern "C"
{
    // Reaching glibc's own entry points keeps the replacements from calling back into themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// Plain thread-locals of trivial type need no allocation of their own.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void note() noexcept
{
    if (counting)
        ++allocations;
}

void* allocate (std::size_t size)
{
    note();
    // A zero-size request asks for one byte, so new still gets a pointer. Failure throws, as
    // throwing new must.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    note();
    // memalign takes the alignment first, the reverse of operator new's order.
    if (void* p = __libc_memalign (alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
{
    // The count is reset before counting starts. Guards share one counter, so a second guard
    // resets it and destroying either one stops counting.
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

std::size_t ScopedAllocationCounter::count() const { return allocations; }

extern "C"
{
    void* malloc (std::size_t size)
    {
        note();
        // Size 0 is passed through unchanged, unlike in operator new.
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    // Freeing is not counted.
    void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    // The nothrow forms return null on failure instead of throwing.
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
// Every delete form, aligned or sized, goes to __libc_free, which also releases memalign's blocks.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

#endif
