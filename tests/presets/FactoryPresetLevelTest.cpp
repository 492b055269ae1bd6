// Picking a factory preset must not make a track jump in level: fed pink noise
// at a mix level (-18 dBFS RMS) at 120 BPM, every built-in preset's output RMS,
// measured through the whole plug-in, lies within 4 dB of its input's.
// Preset 001 is the library's reference preset with fixed values and is not held
// to this.

#include "TestHost.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double referenceRmsDb = -18.0;
constexpr double allowedLevelChangeDb = 4.0;
// 2 BARS at 120 BPM is 4 s: every preset repeats its gesture at least once
constexpr double renderSeconds = 4.5;
// the measurement starts after the pitch shifter has filled up
constexpr double settleSeconds = 0.25;

// Pink noise (Paul Kellet's refined filter over white noise) scaled to the reference RMS.
std::vector<float> pinkNoise (int numSamples, unsigned seed)
{
    juce::Random random ((juce::int64) seed);
    std::vector<double> pink ((size_t) numSamples);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& sample : pink)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        sample = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
    }
    double sumSquares = 0.0;
    for (auto sample : pink)
        sumSquares += sample * sample;
    const double scale = std::pow (10.0, referenceRmsDb / 20.0) / std::sqrt (sumSquares / numSamples);

    std::vector<float> noise ((size_t) numSamples);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (float) (pink[i] * scale);
    return noise;
}

double rmsDb (const float* samples, int numSamples)
{
    double sumSquares = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sumSquares += (double) samples[i] * samples[i];
    return 10.0 * std::log10 (sumSquares / numSamples + 1.0e-30);
}
} // namespace

TEST (FactoryPresetLevel, EveryBuiltInPresetKeepsTheLevelWithinFourDecibels)
{
    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    const auto input = pinkNoise ((int) (renderSeconds * sampleRate), 17);
    const int settle = (int) (settleSeconds * sampleRate);
    const double inputDb = rmsDb (input.data() + settle, (int) input.size() - settle);

    int presetsMeasured = 0;
    {
        QDGramoluxAudioProcessor listOwner;
        PresetManager list (listOwner, documents);
        for (int index = 1; index < (int) list.factoryPresets.size(); ++index)
        {
            int size = 0;
            if (findEmbeddedResource (list.factoryPresets[(size_t) index].filename, size) == nullptr)
                continue;

            QDGramoluxAudioProcessor processor;
            PresetManager presets (processor, documents);
            presets.loadFactoryPreset (index);
            ASSERT_EQ (presets.currentPresetIndex, index);

            TestPlayHead playHead; // 120 BPM, rolling
            prepareProcessor (processor, playHead, sampleRate, blockSize);
            const auto output = runThrough (processor, input, blockSize);
            const int latency = processor.getLatencySamples();
            const int measured = (int) input.size() - settle - latency;

            for (int channel = 0; channel < 2; ++channel)
            {
                const double outputDb = rmsDb (output.getReadPointer (channel) + settle + latency, measured);
                EXPECT_NEAR (outputDb - inputDb, 0.0, allowedLevelChangeDb)
                    << list.factoryPresets[(size_t) index].name << ", channel " << channel;
            }
            ++presetsMeasured;
        }
    }
    EXPECT_EQ (presetsMeasured, 184);
    documents.deleteRecursively();
}
