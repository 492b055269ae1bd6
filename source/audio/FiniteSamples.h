#pragma once

#include <cmath>

// Replaces every sample that is not a finite number (NaN, ±infinity) with 0.
// One such sample stored in a filter's, the compressor's or the pitch
// shifter's state would stay there and silence everything after it.
inline void replaceNonFiniteSamples (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}
