#include "AudioThreadAllocations.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GRAMOLUX_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GRAMOLUX_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef GRAMOLUX_COUNT_ALLOCATIONS
#define GRAMOLUX_COUNT_ALLOCATIONS 1
#endif

#if GRAMOLUX_COUNT_ALLOCATIONS
// The C allocator is replaced for the whole test program, so both operator new
// (which calls malloc) and JUCE's HeapBlock (which calls malloc directly, as
// AudioBuffer does) are counted. glibc's own entry points do the real work.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
thread_local AudioThreadAllocations::Counts threadCounts;

inline void countAllocation()
{
    if (counting)
        ++threadCounts.allocations;
}

inline void countDeallocation (void* p)
{
    if (counting && p != nullptr)
        ++threadCounts.deallocations;
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        countDeallocation (p);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
#endif // sanitizers bring their own allocator; counting is off there

namespace AudioThreadAllocations
{
bool isAvailable()
{
    return GRAMOLUX_COUNT_ALLOCATIONS != 0;
}

ScopedCount::ScopedCount()
{
    threadCounts = {};
    counting = true;
}

ScopedCount::~ScopedCount()
{
    counting = false;
}

Counts ScopedCount::counts() const
{
    return threadCounts;
}
} // namespace AudioThreadAllocations
