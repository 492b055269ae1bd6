// Picking a factory preset must not make a track jump in level: fed pink noise
// at a mix level (-18 dBFS RMS) at 120 BPM, every built-in preset's output RMS,
// measured through the whole plug-in, lies within 4 dB of its input's.
// Preset 001 is the library's reference preset with fixed values and is not held
// to this.

#include "TestHost.h"
#include "presets/PresetManager.h"
#include "presets/ReferenceSignals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double allowedLevelChangeDb = 4.0;
// 2 BARS at 120 BPM is 4 s: every preset repeats its gesture at least once
constexpr double renderSeconds = 4.5;
// the measurement starts after the pitch shifter has filled up
constexpr double settleSeconds = 0.25;
} // namespace

TEST (FactoryPresetLevel, EveryBuiltInPresetKeepsTheLevelWithinFourDecibels)
{
    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    const auto input = ReferenceSignals::pinkNoise ((int) (renderSeconds * sampleRate), 17);
    const int settle = (int) (settleSeconds * sampleRate);
    const double inputDb = ReferenceSignals::rmsDb (input.data() + settle, (int) input.size() - settle);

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
                const double outputDb = ReferenceSignals::rmsDb (output.getReadPointer (channel) + settle + latency, measured);
                EXPECT_NEAR (outputDb - inputDb, 0.0, allowedLevelChangeDb)
                    << list.factoryPresets[(size_t) index].name << ", channel " << channel;
            }
            ++presetsMeasured;
        }
    }
    EXPECT_EQ (presetsMeasured, 184);
    documents.deleteRecursively();
}
