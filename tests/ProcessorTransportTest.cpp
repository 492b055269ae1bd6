#include "TestHost.h"

#include <gtest/gtest.h>

// LV2 hosts (jalv, Ardour) send the time position only when the transport
// changes, and JUCE's LV2 wrapper then reports no position in the blocks
// between. These tests drive the processor the way such a host does.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
// at 120 BPM: a "1/4" gesture (24000 samples) every "1 BAR" (96000 samples)
constexpr int numSamples = 120000;

std::vector<float> sine()
{
    std::vector<float> v ((size_t) numSamples);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) i / sampleRate);
    return v;
}

// Runs the signal block by block; before each block `transportAt` sets up the
// play head for the block starting at that sample.
template <typename TransportAt>
juce::AudioBuffer<float> runWithTransport (QDGramoluxAudioProcessor& processor, TestPlayHead& playHead,
                                           const std::vector<float>& input, TransportAt transportAt)
{
    juce::AudioBuffer<float> output (2, (int) input.size());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < (int) input.size(); start += blockSize)
    {
        transportAt (start);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input.data() + start, blockSize);
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, blockSize);
    }
    return output;
}

juce::AudioBuffer<float> tapeStopWith (const std::function<void (TestPlayHead&, int)>& transportAt)
{
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    setPlain (processor, "mode", 1.0f);
    prepareProcessor (processor, playHead, sampleRate, blockSize);
    return runWithTransport (processor, playHead, sine(), [&] (int start) { transportAt (playHead, start); });
}

// the pitch shifter blurs a change in its input over about this many samples at 48 kHz
constexpr int pitchShifterWindow = 8192;

int chainLatency()
{
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    prepareProcessor (processor, playHead, sampleRate, blockSize);
    return processor.getLatencySamples();
}

void steadyPlaying (TestPlayHead& playHead, int start)
{
    playHead.playing = true;
    playHead.hasPosition = true;
    playHead.ppq = (double) start / sampleRate * playHead.bpm / 60.0;
}
} // namespace

TEST (HostTransport, PositionReportedOnlyOnChangeKeepsTheTransportRunning)
{
    const auto steady = tapeStopWith (steadyPlaying);
    const auto onChange = tapeStopWith (
        [] (TestPlayHead& playHead, int start)
        {
            steadyPlaying (playHead, start);
            playHead.hasPosition = start == 0; // the host reports "rolling" once
        });

    const auto input = sine();
    float gestureChange = 0.0f;
    for (int i = 1000; i < 23000; ++i)
        gestureChange = juce::jmax (gestureChange, std::abs (steady.getSample (0, i) - input[(size_t) i]));
    ASSERT_GT (gestureChange, 0.1f) << "the steady transport plays no tape stop";

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (onChange.getSample (c, i), steady.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (HostTransport, StopReportedOnceKeepsTheTransportStopped)
{
    constexpr int stopAt = 30 * blockSize;
    const auto out = tapeStopWith (
        [] (TestPlayHead& playHead, int start)
        {
            steadyPlaying (playHead, start);
            playHead.playing = start < stopAt;
            playHead.hasPosition = start == 0 || start == stopAt; // "rolling", later "stopped"
        });

    const auto input = sine();
    const int latency = chainLatency();
    EXPECT_GT (std::abs (out.getSample (0, 5000 + latency) - input[5000]), 0.1f); // the gesture ran
    // stopped: the input passes, through the pitch shifter (a steady sine to within a few %),
    // the latency late, once the shifter's window has left the gesture behind
    for (int i = stopAt + pitchShifterWindow; i + latency < numSamples; ++i)
        ASSERT_NEAR (out.getSample (0, i + latency), input[(size_t) i], 0.05f) << i;
}

TEST (HostTransport, PrepareForgetsTheLastPosition)
{
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;
    setPlain (processor, "mode", 1.0f);
    prepareProcessor (processor, playHead, sampleRate, blockSize);
    const auto input = sine();
    runWithTransport (processor, playHead, input, [&] (int start) { steadyPlaying (playHead, start); });

    processor.prepareToPlay (sampleRate, blockSize);
    playHead.hasPosition = false;
    const auto out = runWithTransport (processor, playHead, input, [] (int) {});
    const int latency = processor.getLatencySamples();
    // no position since the prepare: stopped, the input passes the pitch shifter the latency late
    for (int i = pitchShifterWindow; i + latency < numSamples; ++i)
        ASSERT_NEAR (out.getSample (0, i + latency), input[(size_t) i], 0.05f) << i;
}
