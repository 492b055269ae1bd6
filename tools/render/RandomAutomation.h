#pragma once

#include "SplitMix64.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Random automation of every parameter, as a host's automation lanes would
// deliver it: before each block, continuous parameters glide towards targets
// that change at random times, switches and choices jump. The same seed, rate
// and block sizes give the same moves, so a soak run can be repeated.
class RandomAutomation
{
public:
    RandomAutomation (juce::AudioProcessor& processor, juce::uint64 seed, double sampleRate);

    // applies the moves due in the next numSamples; call before processing them
    void advance (int numSamples);

    // mean time between new targets, in seconds
    static constexpr double meanGlideInterval = 1.0;
    static constexpr double meanJumpInterval = 4.0;
    static constexpr double longestGlide = 1.0;

private:
    struct Lane
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        bool jumps = false; // switches and choices move in steps
        float value = 0.0f; // normalised
        float target = 0.0f;
        juce::int64 glideLeft = 0; // samples until value reaches target
        juce::int64 nextTarget = 0;
    };

    juce::int64 randomInterval (double meanSeconds);

    std::vector<Lane> lanes;
    SplitMix64 random;
    double sampleRate;
    juce::int64 position = 0;
};
