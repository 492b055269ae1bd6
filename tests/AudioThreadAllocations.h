#pragma once

// Counts heap allocations and deallocations made by the calling thread while a
// ScopedCount is alive, through a replaced C allocator (operator new and JUCE's
// HeapBlock both end there). Used to
// prove that the audio thread neither allocates nor frees.
namespace AudioThreadAllocations
{
struct Counts
{
    long allocations = 0;
    long deallocations = 0;
};

// false in sanitizer builds, whose runtime owns malloc
bool isAvailable();

class ScopedCount
{
public:
    ScopedCount();
    ~ScopedCount();
    Counts counts() const;

    ScopedCount (const ScopedCount&) = delete;
    ScopedCount& operator= (const ScopedCount&) = delete;
};
} // namespace AudioThreadAllocations
