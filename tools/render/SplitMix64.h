#pragma once

#include <cstdint>

// A tiny, fast, well-distributed random source whose sequence depends on
// nothing but its seed, so renders that use it repeat bit for bit.
class SplitMix64
{
public:
    explicit SplitMix64 (std::uint64_t seed) : state (seed) {}

    std::uint64_t next()
    {
        state += 0x9e3779b97f4a7c15ull;
        auto z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // 0 … 1 (1 excluded), from the top 53 bits
    double nextUniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state;
};
