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

// As above, and keeps finite samples within ±limit: a value like 1e30 is finite
// but overflows to infinity in the first gain or filter that touches it.
inline void replaceNonFiniteAndLimit (float* samples, int numSamples, float limit) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = samples[i];
        samples[i] = std::isfinite (s) ? (s > limit ? limit : (s < -limit ? -limit : s)) : 0.0f;
    }
}
