#include "AllocationCounter.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::vector<float> noise (int n, int seed = 7)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() * 1.2f - 0.6f;
    return v;
}

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// `x` followed by `extra` zeros: room for the output to come out the latency late
std::vector<float> padded (std::vector<float> x, int extra)
{
    x.resize (x.size() + (size_t) extra, 0.0f);
    return x;
}
} // namespace

TEST (Processor, BusLayouts)
{
    QDGramoluxAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::discreteChannels (4), Set::discreteChannels (4), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    EXPECT_EQ (processor.getName(), "Gramolux");
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (Processor, SwitchedOffPassesTheUntouchedInputWhateverTheSettings)
{
    const auto input = noise (8192);
    for (float viewMode : { 0.0f, 1.0f })
    {
        QDGramoluxAudioProcessor processor;
        TestPlayHead playHead;
        setPlain (processor, "on", 0.0f);
        setPlain (processor, "input", 12.0f);
        setPlain (processor, "output", -18.0f);
        setPlain (processor, "mix", 30.0f);
        setPlain (processor, "mode", 1.0f);
        setPlain (processor, "viewMode", viewMode);
        prepareProcessor (processor, playHead, 48000.0, 256);
        const int latency = processor.getLatencySamples();
        const auto out = runThrough (processor, padded (input, latency), 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < (int) input.size(); ++i)
                ASSERT_EQ (out.getSample (c, i + latency), input[(size_t) i]) << "view " << viewMode << " ch " << c << " i " << i;
    }
}

TEST (Processor, OnOffCrossfadeIsEqualPowerOver10ms)
{
    // At -6 dB output the (all dry) processed path and the untouched input differ, so the
    // crossfade between them is visible: out = 0.501 sin(theta) + cos(theta) for a constant 1.
    // The switch, like the audio, takes effect the latency late.
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    playHead.playing = false; // the plain input runs through
    setPlain (processor, "output", -6.0f);
    setPlain (processor, "mix", 0.0f);
    prepareProcessor (processor, playHead, 44100.0, 128);
    const int latency = processor.getLatencySamples();

    const float g = dbToGain (-6.0f);
    std::vector<float> ones ((size_t) (latency + 1024), 1.0f);
    auto before = runThrough (processor, ones, 128);
    EXPECT_NEAR (before.getSample (0, latency + 1000), g, 1e-6f);

    setPlain (processor, "on", 0.0f);
    auto fading = runThrough (processor, ones, 128);
    EXPECT_NEAR (fading.getSample (1, latency - 1), g, 1e-6f); // not yet
    const int fadeSamples = 441;                               // (int) (0.01 * 44100)
    for (int i = 0; i < 600; ++i)
    {
        const int pos = std::max (0, fadeSamples - (i + 1));
        const double theta = (double) pos / fadeSamples * juce::MathConstants<double>::halfPi;
        ASSERT_NEAR (fading.getSample (1, latency + i), g * std::sin (theta) + std::cos (theta), 2e-6) << i;
    }

    setPlain (processor, "on", 1.0f);
    auto back = runThrough (processor, ones, 128);
    for (int i : { 0, 220, 440, 441, 500 })
    {
        const int pos = std::min (fadeSamples, i + 1);
        const double theta = (double) pos / fadeSamples * juce::MathConstants<double>::halfPi;
        EXPECT_NEAR (back.getSample (0, latency + i), g * std::sin (theta) + std::cos (theta), 2e-6) << i;
    }
}

TEST (Processor, GainsAndMixWithTheTransportStopped)
{
    struct Case
    {
        float inputDb, mix, outputDb, expectedGain;
    } cases[] = {
        // the processed half passes the pitch shifter, so exact gains are checked on the dry half;
        // the 50 % mix of both halves is checked in LatencyTest
        { 0, 0, 0, 1.0f },
        { -24, 100, 0, 0.0f }, // the bottom of the input range is silence
        { -24, 0, 0, 0.0f },
        { 0, 100, -24, 0.0f },       // and so is the bottom of the output range
        { -6, 0, 3, dbToGain (-3) }, // all dry still carries input and output gain
        { 23.99f, 0, -23.99f, 1.0f },
    };
    const auto input = noise (2048, 3);
    for (const auto& c : cases)
    {
        QDGramoluxAudioProcessor processor;
        TestPlayHead playHead;
        playHead.playing = false;
        setPlain (processor, "input", c.inputDb);
        setPlain (processor, "mix", c.mix);
        setPlain (processor, "output", c.outputDb);
        prepareProcessor (processor, playHead, 48000.0, 512);
        const int latency = processor.getLatencySamples();
        const auto out = runThrough (processor, padded (input, latency), 512);
        for (int i = 0; i < (int) input.size(); i += 37)
            ASSERT_NEAR (out.getSample (1, i + latency), input[(size_t) i] * c.expectedGain, 1e-5f)
                << "in " << c.inputDb << " mix " << c.mix << " out " << c.outputDb;
    }
}

TEST (Processor, TapeStopWhileTheTransportRuns)
{
    // 120 BPM, 48 kHz: a 0.5 s gesture every 2 s, dry in between
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    setPlain (processor, "mode", 1.0f);
    setPlain (processor, "depth", 100.0f);
    prepareProcessor (processor, playHead, 48000.0, 480);

    const int latency = processor.getLatencySamples();
    std::vector<float> ramp (110000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) (i % 96000) / 96000.0f;
    const auto out = runThrough (processor, padded (ramp, latency), 480);

    const double drive = std::pow (10.0, 3.0 / 20.0);
    const int L = 24000;
    // the ramp restarts with each 2 s period, so every gesture reads the same positions;
    // the gesture passes the pitch shifter, which reproduces a slow ramp to about 1 %
    for (int gestureStart : { 0, 96000 })
        for (int t : { 2000, 12000, 13000 })
            EXPECT_NEAR (out.getSample (0, gestureStart + t + latency),
                         std::tanh (drive * (t - (double) t * t / (2.0 * L)) / 96000.0), 0.01)
                << t;
    for (int t : { 24000, 60000, 95999 })
        EXPECT_NEAR (out.getSample (0, t + latency), ramp[(size_t) t],
                     0.01); // the plain input between gestures, the latency late
}

TEST (Processor, SurplusOutputChannelsAreCleared)
{
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    playHead.playing = false;
    setPlain (processor, "mix", 0.0f); // the dry path: exactly the input, the latency late
    prepareProcessor (processor, playHead, 48000.0, 64, 1);
    const int latency = processor.getLatencySamples();
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    for (int start = 0; start <= latency + 64; start += 64)
    {
        for (int i = 0; i < 64; ++i)
        {
            block.setSample (0, i, 0.5f);
            block.setSample (1, i, 0.9f); // host junk in a channel the mono layout does not use
        }
        processor.processBlock (block, midi);
    }
    EXPECT_FLOAT_EQ (block.getSample (0, 10), 0.5f);
}

TEST (Processor, LongBlocksAreSlicedWithoutChangingTheResult)
{
    const auto input = noise (48000, 11);
    auto render = [&] (int hostBlock)
    {
        QDGramoluxAudioProcessor processor;
        TestPlayHead playHead;
        setPlain (processor, "speedBPM", 10.0f);
        setPlain (processor, "refreshBPM", 13.0f);
        prepareProcessor (processor, playHead, 48000.0, 256);
        return runThrough (processor, input, hostBlock);
    };
    const auto small = render (256);
    const auto large = render (4000); // hosts do send more than they announced
    for (int i = 0; i < (int) input.size(); ++i)
        ASSERT_EQ (small.getSample (0, i), large.getSample (0, i)) << i;
}

TEST (Processor, NoPlayHeadMeansStoppedAt120)
{
    // the same as a stopped transport: the turntable idles and the plain input runs through the chain
    auto render = [] (bool hasPosition)
    {
        QDGramoluxAudioProcessor processor;
        TestPlayHead playHead;
        playHead.hasPosition = hasPosition;
        playHead.playing = false;
        prepareProcessor (processor, playHead, 48000.0, 256);
        return runThrough (processor, padded (noise (1024), processor.getLatencySamples()), 256);
    };
    const auto withoutPosition = render (false);
    const auto stopped = render (true);
    for (int i = 0; i < withoutPosition.getNumSamples(); ++i)
        ASSERT_EQ (withoutPosition.getSample (0, i), stopped.getSample (0, i)) << i;
    EXPECT_GT (withoutPosition.getMagnitude (0, 0, withoutPosition.getNumSamples()), 0.1f);
}

TEST (Processor, AudioThreadAllocatesNothing)
{
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    prepareProcessor (processor, playHead, 48000.0, 512);
    const auto input = noise (512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    const char* automated[] = { "mode",  "depth",  "shape", "offset",   "speedBPM",    "refreshBPM", "mix",
                                "input", "output", "on",    "viewMode", "speedSyncOn", "speedFree" };
    // warm up once so lazily created framework objects exist
    processor.processBlock (block, midi);

    ScopedAllocationCount count;
    for (int b = 0; b < 2000; ++b)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input.data(), 512);
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, b % 128), b % 512);
        // host automation arriving on the audio thread
        auto* parameter = processor.getValueTreeState().getParameter (automated[b % std::size (automated)]);
        parameter->setValueNotifyingHost ((float) ((b * 37) % 101) / 100.0f);
        playHead.playing = (b / 300) % 2 == 0;
        processor.processBlock (block, midi);
    }
    EXPECT_EQ (count.allocations(), 0u);
    EXPECT_EQ (count.deallocations(), 0u);
}

// Input gain acts before the latency and output gain after it: moved together in
// opposite directions (a preset change, or automation of both) they must meet on
// the same audio, so the level never jumps, not even for the latency's length.
TEST (Processor, UnityOverallGainChangesNeverChangeTheLevel)
{
    struct Case
    {
        float inputBefore, outputBefore, inputAfter, outputAfter, mix;
        // The dry half keeps its level exactly. The processed half passes the
        // pitch shifter, which spreads the step of its input over its window
        // (about 8192 samples), so around the change it carries a little of both levels.
        float tolerance;
    } cases[] = {
        { -12, 12, 12, -12, 100, 0.15f }, // a burst of +24 dB before the fix
        { 12, -12, -12, 12, 100, 0.15f }, // a gap of -24 dB
        { 0, 0, 18, -18, 100, 0.15f },    { -12, 12, 12, -12, 0, 0.001f }, { 12, -12, -12, 12, 0, 0.001f },
    };
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int period = 48; // 1 kHz at 48 kHz: one period per window
    const int half = 48 * blockSize;
    std::vector<float> input ((size_t) (2 * half));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / period);

    for (const auto& c : cases)
    {
        QDGramoluxAudioProcessor processor;
        TestPlayHead playHead;
        playHead.playing = false;
        setPlain (processor, "input", c.inputBefore);
        setPlain (processor, "output", c.outputBefore);
        setPlain (processor, "mix", c.mix);
        prepareProcessor (processor, playHead, rate, blockSize);
        auto out = runThrough (processor, { input.begin(), input.begin() + half }, blockSize);
        setPlain (processor, "input", c.inputAfter);
        setPlain (processor, "output", c.outputAfter);
        const auto after = runThrough (processor, { input.begin() + half, input.end() }, blockSize);
        out.setSize (2, 2 * half, true);
        out.copyFrom (0, half, after, 0, 0, half);

        // the level settled before the change is the reference
        const float settled = out.getMagnitude (0, half - 20 * period, 20 * period);
        ASSERT_GT (settled, 0.2f);
        float loudest = 0.0f, quietest = 1e9f;
        for (int start = half - 10 * period; start + period <= 2 * half; start += period)
        {
            const float peak = out.getMagnitude (0, start, period);
            loudest = std::max (loudest, peak);
            quietest = std::min (quietest, peak);
        }
        EXPECT_LT (loudest, settled * (1.0f + c.tolerance)) << c.inputBefore << " -> " << c.inputAfter << ", mix " << c.mix;
        EXPECT_GT (quietest, settled * (1.0f - c.tolerance)) << c.inputBefore << " -> " << c.inputAfter << ", mix " << c.mix;
    }
}
