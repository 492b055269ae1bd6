#include "audio/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// At 1 kHz the on/off crossfade is 10 samples long.
constexpr double sampleRate = 1000.0;
constexpr int fadeSamples = 10;
constexpr int blockSize = 16;
constexpr int channels = 2;
constexpr int totalSamples = 240;

struct Signals
{
    std::vector<float> dry[channels], untouched[channels], wet[channels], dryGain;
    std::vector<bool> on;               // the switch as set before each sample
    std::vector<float> mix, outputGain; // the settings as set before each sample
};

Signals makeSignals (bool startOn)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    Signals s;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < totalSamples; ++i)
        {
            s.dry[c].push_back (value (random));
            s.untouched[c].push_back (value (random));
            s.wet[c].push_back (value (random));
        }
    for (int i = 0; i < totalSamples; ++i)
    {
        s.dryGain.push_back (0.5f + 0.5f * value (random));
        // switched at sample 50 and back at 130: long enough for whole fades
        s.on.push_back ((i >= 50 && i < 130) != startOn);
    }
    s.mix.assign ((size_t) totalSamples, 0.0f);
    s.outputGain.assign ((size_t) totalSamples, 0.0f);
    return s;
}

// Expected output from whole histories: every delayed signal is read `latency`
// samples back (silence, and the prepared switch state, before the start).
std::vector<float> expectedOutput (const Signals& s, int c, int latency, bool startOn)
{
    std::vector<float> out;
    int fade = startOn ? fadeSamples : 0;
    for (int n = 0; n < totalSamples; ++n)
    {
        const int k = n - latency;
        const bool on = k >= 0 ? s.on[(size_t) k] : startOn;
        fade = on ? std::min (fade + 1, fadeSamples) : std::max (fade - 1, 0);
        const double theta = (double) fade / fadeSamples * juce::MathConstants<double>::halfPi;
        const float dry = k >= 0 ? s.dry[c][(size_t) k] : 0.0f;
        const float untouched = k >= 0 ? s.untouched[c][(size_t) k] : 0.0f;
        const float dryGain = k >= 0 ? s.dryGain[(size_t) k] : 0.0f;
        const float processed = s.wet[c][(size_t) n] + dryGain * dry;
        // mix and output gain act on the audio they were set with; before that, the first settings
        const float mix = s.mix[(size_t) std::max (k, 0)];
        const float gain = s.outputGain[(size_t) std::max (k, 0)];
        out.push_back ((float) ((processed * mix + dry * (1.0f - mix)) * gain * std::sin (theta) + std::cos (theta) * untouched));
    }
    return out;
}

struct Case
{
    int latency;
    float mix;
    bool startOn;
};

class OutputStageCases : public ::testing::TestWithParam<Case>
{
};
} // namespace

// Slices of varying length, the switch, mix and output gain changed between
// them: the dry signal, its re-entry gain, the untouched input, the switch, the
// mix and the output gain all come out the latency late, mixed and crossfaded
// sample by sample.
TEST_P (OutputStageCases, DelaysMixesAndCrossfadesLikeTheReference)
{
    const auto [latency, mix, startOn] = GetParam();
    auto s = makeSignals (startOn);

    OutputStage stage;
    stage.prepare (sampleRate, blockSize, channels, latency, startOn);
    ASSERT_EQ (stage.getOnFadeSamples(), fadeSamples);

    juce::AudioBuffer<float> buffer (channels, totalSamples), wet (channels, blockSize);
    std::vector<float> dryGains ((size_t) blockSize);
    std::atomic<float> onValue { 0.0f };
    const int sliceLengths[] = { 16, 3, 1, 9, 16, 7 };
    int start = 0;
    for (int slice = 0; start < totalSamples; ++slice)
    {
        const int n = std::min (sliceLengths[slice % 6], totalSamples - start);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, start, s.untouched[c].data() + start, n);
        stage.keepUntouched (buffer, start, n, channels);
        for (int c = 0; c < channels; ++c)
        {
            buffer.copyFrom (c, start, s.dry[c].data() + start, n);
            wet.copyFrom (c, 0, s.wet[c].data() + start, n);
        }
        std::copy (s.dryGain.begin() + start, s.dryGain.begin() + start + n, dryGains.begin());
        // the switch can only move between slices here: the stage sees it as set at the slice's start
        onValue = s.on[(size_t) start] ? 1.0f : 0.0f;
        std::fill (s.on.begin() + start, s.on.begin() + start + n, s.on[(size_t) start]);
        // from sample 100 on, the mix swaps with its complement and the gain alternates every slice
        const float sliceMix = start < 100 ? mix : 1.0f - mix;
        const float sliceGain = start < 100 ? 0.7f : (slice % 2 == 0 ? 1.9f : 0.3f);
        std::fill (s.mix.begin() + start, s.mix.begin() + start + n, sliceMix);
        std::fill (s.outputGain.begin() + start, s.outputGain.begin() + start + n, sliceGain);
        stage.process (buffer, start, n, channels, wet, dryGains.data(), sliceMix, sliceGain, onValue);
        start += n;
    }

    for (int c = 0; c < channels; ++c)
    {
        const auto expected = expectedOutput (s, c, latency, startOn);
        for (int i = 0; i < totalSamples; ++i)
            ASSERT_NEAR (buffer.getSample (c, i), expected[(size_t) i], 2e-6f) << "channel " << c << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (LatencyMixAndSwitch, OutputStageCases,
                          ::testing::Values (Case { 0, 1.0f, true }, Case { 0, 0.3f, false }, Case { 1, 0.0f, true },
                                             Case { 7, 0.3f, true }, Case { 7, 1.0f, false }, Case { 37, 0.5f, true }));

// A prepare while the switch is off starts fully off, with no fade, and clears what
// the delays held before.
TEST (OutputStage, PrepareStartsAtTheSwitchStateWithEmptyDelays)
{
    OutputStage stage;
    std::atomic<float> onValue { 1.0f };
    juce::AudioBuffer<float> buffer (1, 4), wet (1, 4);
    std::vector<float> dryGains (4, 1.0f);
    stage.prepare (sampleRate, 4, 1, 2, true);
    for (int i = 0; i < 4; ++i)
        buffer.setSample (0, i, 1.0f), wet.setSample (0, i, 1.0f);
    stage.keepUntouched (buffer, 0, 4, 1);
    stage.process (buffer, 0, 4, 1, wet, dryGains.data(), 1.0f, 1.0f, onValue);

    onValue = 0.0f;
    stage.prepare (sampleRate, 4, 1, 2, false);
    EXPECT_EQ (stage.getOnFadePos(), 0);
    buffer.clear();
    wet.clear();
    stage.keepUntouched (buffer, 0, 4, 1);
    stage.process (buffer, 0, 4, 1, wet, dryGains.data(), 1.0f, 1.0f, onValue);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0f) << i;
}
