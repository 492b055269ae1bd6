#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>

// Uniform noise between -peak and +peak, channel after channel, from a seed.
inline juce::AudioBuffer<float> noiseAudio (int channels, int frames, unsigned seed, float peak)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> values (-peak, peak);
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, values (random));
    return audio;
}

// What a sample becomes after the trip through a saved slot's 24 bits, computed
// the long way: clipped to -1 ... 1, rounded to the nearest of the 2^24 steps
// that the reader maps back as step * 256 / (2^31 - 1), and mapped back.
inline float through24Bits (float sample)
{
    const double fullScale32 = 2147483647.0;
    const double clipped = std::max (-1.0, std::min (1.0, (double) sample));
    const auto step = std::max (-8388608LL, std::min (8388607LL, (long long) std::llround (clipped * fullScale32 / 256.0)));
    return (float) ((double) (step * 256) / fullScale32);
}

// A FLAC stream whose header claims another length: STREAMINFO's total-samples
// field is the low 36 bits of bytes 18 ... 25 of the stream ("fLaC", block header, ...).
inline juce::MemoryBlock withClaimedLength (juce::MemoryBlock flac, juce::uint64 claimedFrames)
{
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    auto* field = bytes + 4 + 4 + 13; // after "fLaC", the block header and 13 bytes of STREAMINFO
    field[0] = (juce::uint8) ((field[0] & 0xf0) | ((claimedFrames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        field[1 + i] = (juce::uint8) (claimedFrames >> (8 * (3 - i)));
    return flac;
}
