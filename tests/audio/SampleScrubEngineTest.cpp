#include "audio/SampleScrubEngine.h"
#include "AllocationCounter.h"
#include "audio/HostTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// one 4/4 bar at 120 BPM and 48 kHz: 4 beats of 0.5 s
constexpr int oneBarSamples = 96000;

// A sample whose value says where it was read: s[k] = base + span * k / (len - 1),
// so reading it at sample position y (0 … 1) gives base + span * y. With
// len - 1 = 96000 one frame of misplacement changes the value by 5.2e-6.
constexpr int rampLength = 96001;
constexpr float rampBase = 0.25f;
constexpr float rampSpan = 0.5f;
// the four-point cubic bends a ramp by at most 0.1 of one frame's step
constexpr float rampTolerance = 2.0e-6f;

float rampValueAt (double y)
{
    return rampBase + rampSpan * (float) y;
}

SampleScrubEngine::SharedSample makeRamp (int length = rampLength, float base = rampBase, float span = rampSpan)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, length);
    for (int k = 0; k < length; ++k)
        buffer->setSample (0, k, base + span * (float) k / (float) (length - 1));
    return buffer;
}

SampleScrubEngine::CurveSnapshot snapshotOf (std::vector<ScrubCurve::Point> points)
{
    ScrubCurve curve;
    curve.points = std::move (points);
    return makeCurveSnapshot (curve);
}

struct Host
{
    double bpm = 120.0;
    double startPpq = 0.0;
    double beatsPerBar = 4.0;
    bool playing = true;
    bool hasPosition = true; // without one, every block reports position 0
};

using Channels = std::vector<std::vector<float>>;
} // namespace

class ScrubEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare (sampleRate, 2);
        engine.publishSlotBuffer (0, makeRamp());
        engine.sync = true;
    }

    // Renders in host blocks of 512; the host position of each block start is
    // computed from the block's start sample, as a host would report it. Each
    // call is a fresh start of the host's transport (a stop, then play from
    // startPpq), not a jump of a transport that keeps rolling.
    Channels render (int numSamples, const Host& host = {}, int wetChannels = 2)
    {
        engine.render (nullptr, 0, 0, host.bpm, 0.0, host.beatsPerBar, false);
        Channels out ((size_t) wetChannels, std::vector<float> ((size_t) numSamples, -9.0f));
        std::vector<float*> pointers ((size_t) wetChannels);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numSamples - start);
            for (size_t c = 0; c < pointers.size(); ++c)
                pointers[c] = out[c].data() + start;
            const double ppq = host.hasPosition ? host.startPpq + (double) start * host.bpm / 60.0 / sampleRate : 0.0;
            engine.render (pointers.data(), wetChannels, n, host.bpm, ppq, host.beatsPerBar, host.playing);
            if (onBlockRendered)
                onBlockRendered (start, n);
        }
        return out;
    }

    SampleScrubEngine engine;
    std::function<void (int start, int length)> onBlockRendered;
};

TEST_F (ScrubEngineTest, DefaultCurveSyncedStretchesTheSampleOverOneBarAndRestartsAtEachBarLine)
{
    const auto out = render (2 * oneBarSamples + 1000);
    float worst = 0.0f;
    for (int n = 0; n < (int) out[0].size(); ++n)
    {
        // exactly on a bar line the summed song position may still be a hair before it
        if (n % oneBarSamples == 0 && n > 0)
            continue;
        const double x = std::fmod ((double) n, (double) oneBarSamples) / oneBarSamples;
        worst = std::max (worst, std::abs (out[0][(size_t) n] - rampValueAt (x)));
    }
    EXPECT_LT (worst, rampTolerance);
    EXPECT_NEAR (out[0][oneBarSamples - 1], rampBase + rampSpan, 1.0e-5f);
    EXPECT_NEAR (out[0][oneBarSamples + 1], rampValueAt (1.0 / oneBarSamples), rampTolerance);
    EXPECT_NEAR (out[0][2 * oneBarSamples + 1], rampValueAt (1.0 / oneBarSamples), rampTolerance);
    EXPECT_EQ (out[0], out[1]);
    EXPECT_TRUE (engine.scrubActive.load());
}

TEST_F (ScrubEngineTest, CurveShapesPlayForwardsBackwardsHeldAndBent)
{
    struct Case
    {
        const char* name;
        std::vector<ScrubCurve::Point> points;
        std::function<double (double)> positionAt; // sample position y for loop position x
    };
    const std::vector<Case> cases {
        { "backwards", { { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, [] (double x) { return 1.0 - x; } },
        { "held in the middle", { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }, [] (double) { return 0.5; } },
        { "bent c = 1",
          { { 0.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f } },
          [] (double x) { return (std::exp (6.0 * x) - 1.0) / (std::exp (6.0) - 1.0); } },
        { "bent c = -1",
          { { 0.0f, 0.0f, -1.0f }, { 1.0f, 1.0f, 0.0f } },
          [] (double x) { return (std::exp (-6.0 * x) - 1.0) / (std::exp (-6.0) - 1.0); } },
    };
    for (const auto& test : cases)
    {
        engine.prepare (sampleRate, 2);
        engine.publishSlotCurve (0, snapshotOf (test.points));
        const auto out = render (oneBarSamples + 2048);
        for (int n : { 0, 1, 9000, 24000, 48000, 72001, 95999, 96001, 97000 })
        {
            const double x = std::fmod ((double) n, (double) oneBarSamples) / oneBarSamples;
            // a steep bend moves the position by up to 6 frames per output sample
            EXPECT_NEAR (out[0][(size_t) n], rampValueAt (test.positionAt (x)), 2.0e-5f) << test.name << " at " << n;
        }
    }
}

TEST_F (ScrubEngineTest, HostPositionBeforeTheSongStartAndTimeSignatures)
{
    struct Case
    {
        double startPpq;
        double beatsPerBar;
        int bars;
        double expectedX;
    };
    const Case cases[] = {
        { -3.0, 4.0, 1, 0.25 },  // a quarter into the loop that ends at the song start
        { -4.5, 4.0, 1, 0.875 }, // q = -1.125
        { -0.001, 4.0, 1, 1.0 - 0.001 / 4.0 },
        { 3.0, 3.0, 2, 0.5 }, // 3/4 with 2 bars: 6 beats
        { 6.0, 3.0, 2, 0.0 },
        { 13.5, 3.0, 2, 0.25 },
        { 5.0, 0.0, 1, 0.25 }, // no usable numerator counts as 4/4
        { 10.0, 4.0, 8, 10.0 / 32.0 },
    };
    for (const auto& test : cases)
    {
        engine.bars = test.bars;
        Host host;
        host.startPpq = test.startPpq;
        host.beatsPerBar = test.beatsPerBar;
        const auto out = render (1, host);
        EXPECT_NEAR (out[0][0], rampValueAt (test.expectedX), rampTolerance) << test.startPpq << " " << test.beatsPerBar;
        EXPECT_NEAR (engine.scrubPosition.load(), test.expectedX, 1.0e-6);
    }

    // 3/4 with 2 bars at 120 BPM: the loop lasts 3 s
    engine.bars = 2;
    Host threeFour;
    threeFour.beatsPerBar = 3.0;
    const auto out = render (144000 + 10, threeFour);
    EXPECT_NEAR (out[0][72000], rampValueAt (0.5), rampTolerance);
    EXPECT_NEAR (out[0][144001], rampValueAt (1.0 / 144000.0), rampTolerance);
}

TEST_F (ScrubEngineTest, SyncedIsSilentWhileTheTransportIsStoppedWhateverPlaySays)
{
    Host stopped;
    stopped.playing = false;
    for (bool playSwitch : { false, true })
    {
        engine.play = playSwitch;
        const auto out = render (2000, stopped);
        for (const auto& channel : out)
            for (float v : channel)
                ASSERT_EQ (v, 0.0f);
        EXPECT_FALSE (engine.scrubActive.load());
    }
}

// A host that relocates to the song start at every block: each block re-syncs
// at once (its play position is the loop start's) and crossfades from where the
// loop was, so from 5 ms into the block it plays the new position alone.
TEST_F (ScrubEngineTest, SyncedRelocationReSyncsWithinTheBlock)
{
    Host noPosition;
    noPosition.hasPosition = false;
    onBlockRendered = [this] (int, int n)
    { EXPECT_NEAR (engine.scrubPosition.load(), (double) (n - 1) / oneBarSamples, 1.0e-6); };
    const auto out = render (4 * blockSize, noPosition);
    EXPECT_NEAR (out[0][0], rampBase, rampTolerance);
    const int fadeSamples = (int) (SampleScrubEngine::resyncFadeSeconds * sampleRate);
    for (int block = 0; block < 4; ++block)
        for (int i : { fadeSamples, 511 })
            EXPECT_NEAR (out[0][(size_t) (block * blockSize + i)], rampValueAt ((double) i / oneBarSamples), rampTolerance)
                << block << " " << i;
}

TEST_F (ScrubEngineTest, FreeRunningOnceStopsWithinTheBlockAndWaitsForPlayToBeSwitchedAgain)
{
    engine.sync = false;
    engine.tempo = 120.0f;
    engine.loop = false;
    engine.play = true;

    // stopped by the free-running engine, not the host
    Host stoppedHost;
    stoppedHost.playing = false;

    std::vector<bool> activeAfterBlock;
    onBlockRendered = [&] (int, int) { activeAfterBlock.push_back (engine.scrubActive.load()); };
    const auto out = render (oneBarSamples + 5 * blockSize, stoppedHost);

    for (int n : { 0, 1000, 50000, 95000 })
        EXPECT_NEAR (out[0][(size_t) n], rampValueAt ((double) n / oneBarSamples), rampTolerance) << n;
    // the last frame plays at sample 95999 (or one later, by rounding of the phase sum); then silence
    EXPECT_NEAR (out[0][oneBarSamples - 1], rampBase + rampSpan, 1.0e-5f);
    for (int n = oneBarSamples + 1; n < (int) out[0].size(); ++n)
        ASSERT_EQ (out[0][(size_t) n], 0.0f) << n;
    EXPECT_FALSE (engine.scrubActive.load());
    EXPECT_FALSE (engine.isRunning());
    EXPECT_NEAR (engine.scrubPosition.load(), 1.0 - 1.0 / oneBarSamples, 1.5 / oneBarSamples);

    // 96000 / 512 = 187.5: the block that holds sample 96000 is the first one reporting inactive
    const size_t stopBlock = oneBarSamples / blockSize;
    EXPECT_TRUE (activeAfterBlock[stopBlock - 1]);
    EXPECT_FALSE (activeAfterBlock[stopBlock]);

    // play stays on: still silent
    const auto later = render (blockSize, stoppedHost);
    EXPECT_EQ (later[0], std::vector<float> (blockSize, 0.0f));

    // switch off, then on: starts again at x = 0
    engine.play = false;
    render (blockSize, stoppedHost);
    engine.play = true;
    onBlockRendered = nullptr;
    const auto again = render (blockSize, stoppedHost);
    EXPECT_NEAR (again[0][0], rampBase, rampTolerance);
    EXPECT_NEAR (again[0][511], rampValueAt (511.0 / oneBarSamples), rampTolerance);
    EXPECT_TRUE (engine.scrubActive.load());
}

TEST_F (ScrubEngineTest, FreeRunningLoopsAtItsOwnTempoAndHostSignature)
{
    engine.sync = false;
    engine.tempo = 60.0f; // 1 s per beat
    engine.bars = 2;
    engine.play = true;
    Host threeFour;
    threeFour.beatsPerBar = 3.0;
    threeFour.bpm = 200.0; // not used by the free-running loop
    // 2 bars of 3 beats at 60 BPM: 288000 samples per loop
    const auto out = render (288000 + 1000, threeFour);
    EXPECT_NEAR (out[0][144000], rampValueAt (0.5), rampTolerance);
    EXPECT_NEAR (out[0][288001], rampValueAt (1.0 / 288000.0), rampTolerance);
    EXPECT_NEAR (out[0][288500], rampValueAt (500.0 / 288000.0), rampTolerance);
    EXPECT_TRUE (engine.scrubActive.load());

    // switching play off silences at once; back on restarts from the loop start
    engine.play = false;
    const auto off = render (blockSize, threeFour);
    EXPECT_EQ (off[0], std::vector<float> (blockSize, 0.0f));
    engine.play = true;
    const auto on = render (blockSize, threeFour);
    EXPECT_NEAR (on[0][0], rampBase, rampTolerance);
}

TEST_F (ScrubEngineTest, ChannelsGainAndEmptySlots)
{
    // a mono sample feeds both outputs
    engine.publishSlotCurve (0, snapshotOf ({ { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }));
    auto mono = render (blockSize);
    EXPECT_EQ (mono[0], mono[1]);
    EXPECT_NEAR (mono[1][100], rampValueAt (0.5), rampTolerance);

    // a stereo sample keeps its channels; a mono output takes the first one
    auto stereo = std::make_shared<juce::AudioBuffer<float>> (2, 1001);
    for (int k = 0; k < 1001; ++k)
    {
        stereo->setSample (0, k, 0.1f);
        stereo->setSample (1, k, -0.3f);
    }
    engine.publishSlotBuffer (0, stereo);
    auto both = render (blockSize);
    EXPECT_FLOAT_EQ (both[0][7], 0.1f);
    EXPECT_FLOAT_EQ (both[1][7], -0.3f);
    auto monoOut = render (blockSize, {}, 1);
    EXPECT_FLOAT_EQ (monoOut[0][7], 0.1f);

    // sample gain in dB: -6.02 dB halves, -100 dB and below is silence
    engine.gainDb = -6.0206f;
    EXPECT_NEAR (render (blockSize)[1][9], -0.15f, 1.0e-5f);
    engine.gainDb = 12.0f;
    EXPECT_NEAR (render (blockSize)[0][9], 0.1f * 3.98107f, 1.0e-5f);
    engine.gainDb = -100.0f;
    EXPECT_EQ (render (blockSize)[0], std::vector<float> (blockSize, 0.0f));
    engine.gainDb = 0.0f;

    // an empty slot and a slot given a buffer without frames are silent
    engine.currentSlot = 3;
    auto empty = render (blockSize);
    EXPECT_EQ (empty[0], std::vector<float> (blockSize, 0.0f));
    EXPECT_FALSE (engine.scrubActive.load());
    engine.publishSlotBuffer (3, std::make_shared<juce::AudioBuffer<float>> (2, 0));
    EXPECT_EQ (render (blockSize)[1], std::vector<float> (blockSize, 0.0f));

    // selecting a filled slot takes effect at the next block
    engine.publishSlotBuffer (5, makeRamp (1001, -0.5f, 0.0f));
    engine.currentSlot = 5;
    EXPECT_FLOAT_EQ (render (blockSize)[0][3], -0.5f);
    engine.currentSlot = 0;
    EXPECT_FLOAT_EQ (render (blockSize)[0][3], 0.1f);
}

TEST_F (ScrubEngineTest, ReplacedBufferIsFreedOnTheMessageThreadNotByTheAudioThread)
{
    auto first = makeRamp (1001);
    std::weak_ptr<juce::AudioBuffer<float>> firstAlive = first;
    engine.publishSlotBuffer (1, std::move (first));
    engine.currentSlot = 1;
    render (blockSize); // the audio thread now holds the first buffer

    engine.publishSlotBuffer (1, makeRamp (1001, 0.0f, 0.1f));
    // the engine keeps it while the audio thread's copy may be the last one
    EXPECT_EQ (engine.releaseRetiredBuffers(), 1);
    EXPECT_FALSE (firstAlive.expired());

    {
        // the next block takes the new buffer and drops its reference: no free there
        juce::AudioBuffer<float> wet (2, blockSize);
        ScopedAllocationCount count;
        engine.render (wet.getArrayOfWritePointers(), 2, blockSize, 120.0, 0.0, 4.0, true);
        EXPECT_EQ (count.deallocations(), 0u);
    }
    EXPECT_FALSE (firstAlive.expired());
    EXPECT_EQ (engine.releaseRetiredBuffers(), 0);
    EXPECT_TRUE (firstAlive.expired());
}

TEST (ScrubEngineThreads, AudioThreadNeitherAllocatesNorFreesWhileSlotsAreReplaced)
{
    SampleScrubEngine engine;
    engine.prepare (sampleRate, 2);
    engine.sync = true;
    engine.publishSlotBuffer (0, makeRamp (4801));

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::size_t audioAllocations = 0;
    std::size_t audioDeallocations = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> wet (2, blockSize);
            ScopedAllocationCount count;
            double ppq = 0.0;
            while (! stop.load())
            {
                engine.render (wet.getArrayOfWritePointers(), 2, blockSize, 120.0, ppq, 4.0, true);
                ppq += blockSize * 2.0 / sampleRate;
                ++blocks;
            }
            audioAllocations = count.allocations();
            audioDeallocations = count.deallocations();
        });

    // the message thread keeps replacing the playing slot's audio and curve
    for (int i = 0; i < 300; ++i)
    {
        engine.publishSlotBuffer (0, makeRamp (4801, 0.001f * (float) i, 0.5f));
        engine.publishSlotCurve (0, snapshotOf ({ { 0.0f, 1.0f, 0.3f }, { 0.5f, 0.2f, 0.0f }, { 1.0f, 0.0f, 0.0f } }));
        engine.releaseRetiredBuffers();
        std::this_thread::yield();
    }
    while (blocks.load() < 1000)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (audioAllocations, 0u);
    EXPECT_EQ (audioDeallocations, 0u);
    // at most the buffer the audio thread still holds is left
    EXPECT_LE (engine.releaseRetiredBuffers(), 1);
}

namespace
{
// One 4/4 bar at 120 BPM of a full-scale 1 kHz sine, one frame longer so that
// the default curve plays it at its own speed and its loop joins without a step.
SampleScrubEngine::SharedSample makeBarOfSine()
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, oneBarSamples + 1);
    for (int k = 0; k <= oneBarSamples; ++k)
        buffer->setSample (0, k, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * k / sampleRate));
    return buffer;
}

// A play head that reports what the test's script says for the block at `start`.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    std::function<void (PositionInfo&, int start)> script;
    int start = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setTimeInSamples ((juce::int64) start);
        info.setTimeInSeconds (start / sampleRate);
        script (info, start);
        return info;
    }
};

double exactPpq (int start)
{
    return start * 2.0 / sampleRate; // 120 BPM: two beats a second
}

// Plays the synced loop the way the processor does: the transport reads the play
// head at each block start, the engine renders the block, the transport advances.
std::vector<float> playThroughTransport (SampleScrubEngine& engine, int numSamples,
                                         std::function<void (juce::AudioPlayHead::PositionInfo&, int)> script)
{
    HostTransport transport;
    ScriptedPlayHead playHead;
    playHead.script = std::move (script);
    std::vector<float> out ((size_t) numSamples);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        playHead.start = start;
        transport.readBlockStart (&playHead);
        float* channel = out.data() + start;
        engine.render (&channel, 1, n, (double) transport.getBpm(), transport.getPpqPosition(), transport.getBeatsPerBar(),
                       transport.isPlaying());
        transport.advance (n, sampleRate);
    }
    return out;
}

// steps between neighbouring samples larger than `limit`
int countClicks (const std::vector<float>& x, float limit)
{
    int clicks = 0;
    for (size_t i = 1; i < x.size(); ++i)
        clicks += std::abs (x[i] - x[i - 1]) > limit ? 1 : 0;
    return clicks;
}

float largestStep (const std::vector<float>& x)
{
    float largest = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

SampleScrubEngine& syncedSineEngine (SampleScrubEngine& engine)
{
    engine.prepare (sampleRate, 1);
    engine.publishSlotBuffer (0, makeBarOfSine());
    engine.sync = true;
    return engine;
}
} // namespace

// Hosts that give no musical position (only samples, or NaN) and hosts whose
// play head jitters: the loop carries on smoothly, with no step larger than the
// clean sine's own, and stays where the song is.
TEST (ScrubEngineSyncedHosts, ImperfectPositionsNeverClick)
{
    constexpr int numSamples = 5 * 48000;
    SampleScrubEngine cleanEngine;
    const auto clean = playThroughTransport (syncedSineEngine (cleanEngine), numSamples,
                                             [] (auto& info, int start) { info.setPpqPosition (exactPpq (start)); });
    const float cleanStep = largestStep (clean);
    ASSERT_NEAR (cleanStep, 2.0 * std::sin (juce::MathConstants<double>::pi * 1000.0 / sampleRate), 1.0e-3);

    struct Case
    {
        const char* what;
        double jitterMs; // < 0: no musical position at all; NaN: a NaN position
    };
    const Case cases[] = {
        { "samples only", -1.0 }, { "NaN position", std::numeric_limits<double>::quiet_NaN() },
        { "jitter 0.1 ms", 0.1 }, { "jitter 0.5 ms", 0.5 },
        { "jitter 1 ms", 1.0 },
    };
    for (const auto& c : cases)
    {
        std::mt19937 random (17);
        std::uniform_real_distribution<double> jitter (-1.0, 1.0);
        SampleScrubEngine engine;
        const auto out =
            playThroughTransport (syncedSineEngine (engine), numSamples,
                                  [&] (auto& info, int start)
                                  {
                                      if (std::isnan (c.jitterMs))
                                          info.setPpqPosition (c.jitterMs);
                                      else if (c.jitterMs >= 0.0)
                                          info.setPpqPosition (exactPpq (start) + jitter (random) * c.jitterMs * 0.002);
                                  });
        EXPECT_EQ (countClicks (out, 1.5f * cleanStep), 0)
            << c.what << ": largest step " << largestStep (out) << " against " << cleanStep << " clean";
        // still in step with the song: within 0.25 ms of the loop position of the last sample (a 2 s loop)
        EXPECT_NEAR (engine.scrubPosition.load(), std::fmod ((double) (numSamples - 1), oneBarSamples) / oneBarSamples,
                     0.00025 / 2.0)
            << c.what;
        // without jitter there is nothing to follow: the clean render itself
        if (c.jitterMs < 0.0 || std::isnan (c.jitterMs))
        {
            float farthest = 0.0f;
            for (size_t i = 0; i < out.size(); ++i)
                farthest = std::max (farthest, std::abs (out[i] - clean[i]));
            EXPECT_LT (farthest, 1.0e-4f) << c.what;
        }
    }
}

// Real jumps of the host (a loop back, a move forwards, a small 6 ms nudge; none
// a whole number of the sine's periods, so a jump without a crossfade would click)
// re-sync within the block they are reported in, through a crossfade that
// never clicks.
TEST (ScrubEngineSyncedHosts, RealJumpsReSyncAtOnceWithoutAClick)
{
    constexpr int numSamples = 120 * blockSize;
    struct Jump
    {
        int block;
        double beats;
    };
    const Jump jumps[] = { { 30, -2.0005 }, { 60, 1.3707 }, { 90, 0.0123 } };
    auto hostPpq = [&] (int start)
    {
        double ppq = exactPpq (start);
        for (const auto& jump : jumps)
            if (start >= jump.block * blockSize)
                ppq += jump.beats;
        return ppq;
    };

    SampleScrubEngine cleanEngine;
    const float cleanStep = largestStep (playThroughTransport (
        syncedSineEngine (cleanEngine), numSamples, [] (auto& info, int start) { info.setPpqPosition (exactPpq (start)); }));

    SampleScrubEngine engine;
    syncedSineEngine (engine);
    HostTransport transport;
    ScriptedPlayHead playHead;
    playHead.script = [&] (auto& info, int start) { info.setPpqPosition (hostPpq (start)); };
    std::vector<float> out ((size_t) numSamples);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        playHead.start = start;
        transport.readBlockStart (&playHead);
        float* channel = out.data() + start;
        engine.render (&channel, 1, blockSize, 120.0, transport.getPpqPosition(), 4.0, true);
        transport.advance (blockSize, sampleRate);

        // the block ends where the host's song is, jump or not
        const double endPpq = hostPpq (start) + (blockSize - 1) * 2.0 / sampleRate;
        const double expectedX = endPpq / 4.0 - std::floor (endPpq / 4.0);
        ASSERT_NEAR (engine.scrubPosition.load(), expectedX, 2.0e-6) << "block " << start / blockSize;
    }
    EXPECT_EQ (countClicks (out, 1.5f * cleanStep), 0) << "largest step " << largestStep (out) << " against " << cleanStep;

    // once the 5 ms crossfade is over, the sample read at the new position alone
    const auto sine = makeBarOfSine();
    const int fadeSamples = (int) (SampleScrubEngine::resyncFadeSeconds * sampleRate);
    for (const auto& jump : jumps)
        for (int i = jump.block * blockSize + fadeSamples; i < (jump.block + 1) * blockSize; i += 7)
        {
            double frame = std::fmod (hostPpq (i) * sampleRate / 2.0, (double) oneBarSamples);
            if (frame < 0.0)
                frame += oneBarSamples;
            ASSERT_NEAR (out[(size_t) i], interpolateSampleFrame (sine->getReadPointer (0), oneBarSamples + 1, frame), 1.0e-5)
                << "jump at block " << jump.block << ", sample " << i;
        }
}

// Positions in a 60 s sample are exact to far below a frame: a sine plays back
// as read at the exact position, to -90 dB and better, through to the last second.
TEST (ScrubEnginePrecision, SixtySecondSampleHasNoPositionNoise)
{
    constexpr int seconds = 60;
    constexpr int frames = seconds * (int) sampleRate + 1;
    struct Case
    {
        double frequency;
        bool synced;
    };
    for (const auto& c : { Case { 1000.0, true }, Case { 5000.0, true }, Case { 5000.0, false } })
    {
        auto sample = std::make_shared<juce::AudioBuffer<float>> (1, frames);
        for (int k = 0; k < frames; ++k)
            sample->setSample (0, k, (float) std::sin (2.0 * juce::MathConstants<double>::pi * c.frequency * k / sampleRate));

        SampleScrubEngine engine;
        engine.prepare (sampleRate, 1);
        engine.publishSlotBuffer (0, sample);
        engine.sync = c.synced;
        engine.bars = 8;
        engine.tempo = 32.0f; // 8 bars of 4/4 at 32 BPM: 60 s, so the default curve plays at the sample's own speed
        engine.play = true;

        float worst = 0.0f;
        int worstAt = 0;
        std::vector<float> block ((size_t) blockSize);
        for (int start = 0; start + blockSize <= frames - 1; start += blockSize)
        {
            float* channel = block.data();
            engine.render (&channel, 1, blockSize, 32.0, start * (32.0 / 60.0) / sampleRate, 4.0, true);
            for (int i = 0; i < blockSize; ++i)
            {
                // the loop position of sample n is n / (60 s) exactly, the frame position n
                const float expected = interpolateSampleFrame (sample->getReadPointer (0), frames, (double) (start + i));
                const float error = std::abs (block[(size_t) i] - expected);
                if (error > worst)
                    worst = error, worstAt = start + i;
            }
        }
        EXPECT_LT (juce::Decibels::gainToDecibels (worst, -200.0f), -90.0f)
            << c.frequency << " Hz, " << (c.synced ? "synced" : "free") << ", worst at " << worstAt / sampleRate << " s";
    }
}
