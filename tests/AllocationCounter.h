#pragma once

#include <cstddef>

// Counts heap allocations and frees made by the current thread while a
// ScopedAllocationCount is alive. The whole test binary shares one set of
// replaced global operator new/delete (AllocationCounter.cpp).
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

private:
    std::size_t startAllocations, startDeallocations;
    bool wasCounting;
};
