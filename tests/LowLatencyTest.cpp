#include "PluginProcessor.h"
#include "TestHost.h"
#include "state/StateIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

// Low latency takes the pitch shifter out of the path: the plug-in reports no
// latency and sounds as in the full mode with the pitch stage replaced by
// nothing; switching while audio runs fades out and in, and the host's state
// block (not a preset, not a parameter) remembers it.

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

std::vector<float> noise (size_t length, unsigned seed = 7u)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> x (length);
    for (auto& v : x)
        v = u (rng);
    return x;
}

void prepare (QDGramoluxAudioProcessor& processor)
{
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
}

// channel 0 of `input` run through `processor` in blocks; `beforeBlock` runs before each block with its start
std::vector<float> run (QDGramoluxAudioProcessor& processor, const std::vector<float>& input,
                        const std::function<void (int)>& beforeBlock = {})
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < input.size(); pos += block)
    {
        const int n = (int) std::min<size_t> (block, input.size() - pos);
        if (beforeBlock)
            beforeBlock ((int) pos);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + pos, n);
        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.data() + pos);
    }
    return out;
}
} // namespace

TEST (LowLatency, SoundsLikeTheFullModeWithoutThePitchStageAndItsDelay)
{
    // the full mode at pitch 0, where the pitch stage passes the input untouched,
    // shifted back by its latency, is what low latency gives at any pitch
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        { "neutral, pitch +7", { { "pitchAmt", 7.0f } } },
        { "FX and mix 50 %, pitch -5",
          { { "pitchAmt", -5.0f },
            { "distortGain", 40.0f },
            { "loPassFreq", 5000.0f },
            { "compThresh", -20.0f },
            { "mix", 50.0f } } },
        { "off, output -6 dB", { { "on", 0.0f }, { "output", -6.0f } } },
    };
    for (const auto& k : cases)
    {
        QDGramoluxAudioProcessor full, low;
        for (const auto& [id, value] : k.settings)
        {
            setPlain (full, id, std::string (id) == "pitchAmt" ? 0.0f : value);
            setPlain (low, id, value);
        }
        low.setLowLatency (true);
        prepare (full);
        prepare (low);
        EXPECT_EQ (low.getLatencySamples(), 0) << k.name;
        const int latency = full.getLatencySamples();
        ASSERT_GT (latency, 0);

        const auto input = noise ((size_t) latency + 12000);
        const auto fullOut = run (full, input);
        const auto lowOut = run (low, input);
        for (size_t i = 0; i + (size_t) latency < input.size(); ++i)
            ASSERT_EQ (lowOut[i], fullOut[i + (size_t) latency]) << k.name << ", sample " << i;
    }
}

TEST (LowLatency, TheHostIsToldTheNewLatencyAtOnce)
{
    QDGramoluxAudioProcessor processor;
    prepare (processor);
    const int full = processor.getLatencySamples();
    EXPECT_GT (full, 0);
    processor.setLowLatency (true);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.setLowLatency (false);
    EXPECT_EQ (processor.getLatencySamples(), full);

    // a new prepare keeps the mode
    processor.setLowLatency (true);
    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    processor.setLowLatency (false);
    EXPECT_GT (processor.getLatencySamples(), full);
}

TEST (LowLatency, SwitchingWhileAudioRunsFadesWithoutAClickAndLandsOnTheNewDelay)
{
    // a tone at pitch 0: in each mode the output is the input exactly (a latency
    // late in the full mode); each switch dips for a few ms, never steps
    for (float pitch : { 0.0f, 7.0f })
    {
        QDGramoluxAudioProcessor processor;
        setPlain (processor, "pitchAmt", pitch);
        prepare (processor);
        const int latency = processor.getLatencySamples();
        const size_t length = (size_t) (1.5 * rate);
        std::vector<float> input (length);
        for (size_t i = 0; i < length; ++i)
            input[i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 440.0 * (double) i / rate);
        const int toLow = 20 * block, toFull = 70 * block;
        const auto out = run (processor, input, [&] (int pos) { processor.setLowLatency (pos >= toLow && pos < toFull); });

        float inputStep = 0.0f;
        for (size_t i = 1; i < length; ++i)
            inputStep = std::max (inputStep, std::abs (input[i] - input[i - 1]));
        float largest = 0.0f;
        for (size_t i = 1; i < length; ++i)
        {
            ASSERT_TRUE (std::isfinite (out[i]));
            largest = std::max (largest, std::abs (out[i] - out[i - 1]));
        }
        EXPECT_LE (largest, 1.5f * inputStep * (pitch == 0.0f ? 1.0f : 2.0f)) << pitch;

        // settled in low latency: the input itself
        const size_t fade = (size_t) (2 * PitchShifter::neutralFadeSeconds * rate);
        for (size_t i = (size_t) toLow + 2 * block; i < (size_t) toFull; ++i)
            ASSERT_EQ (out[i], input[i]) << pitch << ", sample " << i;
        // back in the full mode at pitch 0: the input a latency late
        if (pitch == 0.0f)
            for (size_t i = (size_t) toFull + 2 * block; i < length; ++i)
                ASSERT_EQ (out[i], input[i - (size_t) latency]) << "sample " << i;
        else
        {
            // the shifted sound returns a latency after the switch, like after leaving pitch 0
            const size_t back = (size_t) toFull + (size_t) latency + 2 * block + fade;
            double energy = 0.0;
            for (size_t i = back; i < length; ++i)
                energy += (double) out[i] * out[i];
            EXPECT_GT (energy / (double) (length - back), 0.05) << "no sound after switching back";
        }
    }
}

TEST (LowLatency, TheHostStateRemembersItPresetsAndHostileValuesDoNot)
{
    QDGramoluxAudioProcessor saved;
    saved.setLowLatency (true);
    juce::MemoryBlock state;
    saved.getStateInformation (state);
    // presets are made from the parameter tree, which never holds it
    EXPECT_FALSE (saved.getValueTreeState().copyState().hasProperty (StateIDs::lowLatency));

    QDGramoluxAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.isLowLatency());

    // anything but "1" (or no field: an older project) means the full mode
    for (const char* value : { "0", "2", "true", "1.5", "-1", "nan", "", "1 ", "01" })
    {
        juce::ValueTree tree (StateIDs::root);
        tree.setProperty (StateIDs::lowLatency, juce::String (value), nullptr);
        const auto block = rawStateBlock (tree.toXmlString());
        QDGramoluxAudioProcessor processor;
        processor.setLowLatency (true);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FALSE (processor.isLowLatency()) << "\"" << value << "\"";
    }
    juce::ValueTree older (StateIDs::root);
    const auto olderBlock = rawStateBlock (older.toXmlString());
    QDGramoluxAudioProcessor processor;
    processor.setLowLatency (true);
    processor.setStateInformation (olderBlock.getData(), (int) olderBlock.getSize());
    EXPECT_FALSE (processor.isLowLatency());
}
