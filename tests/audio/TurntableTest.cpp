#include "audio/Gramolux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Read position as the integral of the playback speed, summed numerically
// (midpoint rule) instead of from the closed form the effect uses.
double integratedPosition (int t, int L, int mode, double shape, double depth, double offset)
{
    const double e = 2.0 + 4.0 * shape / 100.0, d = depth / 100.0;
    double F = offset / 100.0 + 0.5;
    if (mode == Gramolux::tapeStop)
        F = 1.0;
    if (mode == Gramolux::tapeStart)
        F = 0.0;
    F *= L;
    const double G = L - F;
    auto speed = [&] (double time)
    {
        if (time < F)
        {
            const double u = time / F;
            return d * (1.0 - u) + (1.0 - d) * std::pow (1.0 - u, e - 1.0);
        }
        const double v = (time - F) / G;
        return d * v + (1.0 - d) * std::pow (v, e - 1.0);
    };
    const int steps = 4000;
    double sum = 0.0;
    for (int k = 0; k < steps; ++k)
        sum += speed ((k + 0.5) * t / steps);
    return sum * t / steps;
}

struct Gesture
{
    int mode;
    float shape, depth, offset;
};
} // namespace

TEST (TurntableReadPosition, MatchesTheIntegratedSpeedCurve)
{
    const int L = 24000;
    const Gesture gestures[] = {
        { Gramolux::scratch, 50, 50, 0 },   { Gramolux::scratch, 0, 0, 25 },    { Gramolux::scratch, 100, 20, -30 },
        { Gramolux::tapeStop, 50, 100, 0 }, { Gramolux::tapeStop, 100, 0, 0 },  { Gramolux::tapeStart, 30, 70, 0 },
        { Gramolux::tapeStart, 100, 0, 0 }, { Gramolux::scratch, 75, 100, 49 },
    };
    for (const auto& g : gestures)
        for (int t : { 1, 100, 6000, 11999, 12000, 12001, 18000, 23999 })
            EXPECT_NEAR (turntableReadPosition (t, L, g.mode, g.shape, g.depth, g.offset),
                         integratedPosition (t, L, g.mode, g.shape, g.depth, g.offset), 0.02 + 2e-6 * L)
                << "mode " << g.mode << " shape " << g.shape << " depth " << g.depth << " offset " << g.offset << " t " << t;
}

TEST (TurntableReadPosition, ClosedFormLandmarks)
{
    const int L = 48000;
    // tape stop at full depth brakes linearly: p(t) = t - t^2 / (2L)
    for (int t : { 0, 1000, 24000, 47999 })
        EXPECT_NEAR (turntableReadPosition (t, L, Gramolux::tapeStop, 50, 100, 0), t - (double) t * t / (2.0 * L), 0.05);
    // scratch 50/50/0 turns half-way reading 0.1875 L and ends reading 0.375 L
    EXPECT_NEAR (turntableReadPosition (L / 2, L, Gramolux::scratch, 50, 50, 0), 0.1875 * L, 0.05);
    EXPECT_NEAR (turntableReadPosition (L, L, Gramolux::scratch, 50, 50, 0), 0.375 * L, 0.05);
    // the read never overtakes the recording
    for (int t = 0; t < L; t += 97)
        for (const auto& g : { Gesture { 0, 0, 0, -50 }, Gesture { 0, 100, 100, 50 }, Gesture { 2, 0, 100, 0 } })
            EXPECT_LE (turntableReadPosition (t, L, g.mode, g.shape, g.depth, g.offset), (float) t + 1e-3f);
}

// A 10 s tape stop (and the other modes over 10 s) reads the recording within a
// millionth of a sample of the exact position, however far into the gesture:
// a position off by a hundredth of a sample is audible noise on high notes.
TEST (TurntableReadPosition, LongGesturesStayExact)
{
    const int L = 480000; // 10 s at 48 kHz
    // the closed form in long double: braking p = F (d (u - u^2/2) + (1 - d)(1 - (1 - u)^e) / e),
    // spin-up after it p = F (d/2 + (1 - d)/e) + G (d v^2/2 + (1 - d) v^e / e)
    auto exact = [L] (int t, const Gesture& g)
    {
        using R = long double;
        const R e = 2.0L + 4.0L * (R) g.shape / 100.0L, d = (R) g.depth / 100.0L;
        const R turn = g.mode == Gramolux::tapeStop ? 1.0L : g.mode == Gramolux::tapeStart ? 0.0L : (R) g.offset / 100.0L + 0.5L;
        const R F = turn * L, G = L - F, time = t;
        if (time < F)
        {
            const R u = time / F;
            return F * (d * (u - u * u / 2.0L) + (1.0L - d) * (1.0L - std::pow (1.0L - u, e)) / e);
        }
        const R v = (time - F) / G;
        return F * (d / 2.0L + (1.0L - d) / e) + G * (d * v * v / 2.0L + (1.0L - d) * std::pow (v, e) / e);
    };
    for (const auto& g : { Gesture { Gramolux::tapeStop, 50, 50, 0 }, Gesture { Gramolux::tapeStart, 30, 70, 0 },
                           Gesture { Gramolux::scratch, 75, 20, 10 } })
    {
        double worst = 0.0;
        for (int t = 0; t < L; t += 7)
            worst = std::max (worst,
                              (double) std::abs ((long double) turntableReadPosition (t, L, g.mode, g.shape, g.depth, g.offset) -
                                                 exact (t, g)));
        EXPECT_LT (worst, 1.0e-6) << "mode " << g.mode;
    }
}

namespace
{
constexpr float rate = 48000.0f;

struct TurntableRun
{
    Gramolux turntable;
    std::vector<float> left, right, dry;

    explicit TurntableRun (int channels = 2)
    {
        turntable.prepare (rate, 512, channels);
        turntable.isOn = true;
    }

    // Runs n samples of `source(i)` (absolute sample index) through the effect in blocks.
    template <typename Source> void run (int n, Source source, float bpm = 120.0f, bool playing = true, int block = 512)
    {
        std::vector<float> l (block), r (block), d (block);
        for (int start = 0; start < n; start += block)
        {
            const int len = std::min (block, n - start);
            for (int i = 0; i < len; ++i)
            {
                l[i] = r[i] = source ((int) left.size() + i);
                d[i] = -7.0f; // marks untouched values
            }
            float* channels[] = { l.data(), r.data() };
            turntable.process (channels, 2, d.data(), len, bpm, playing);
            left.insert (left.end(), l.begin(), l.begin() + len);
            right.insert (right.end(), r.begin(), r.begin() + len);
            dry.insert (dry.end(), d.begin(), d.begin() + len);
        }
    }
};
} // namespace

TEST (Turntable, GestureAndRefreshLengthsFollowTheTempoGrid)
{
    struct Case
    {
        int speedIndex, refreshIndex;
        float bpm;
        int speedSamples, refreshSamples;
    } cases[] = {
        { 13, 18, 120.0f, 24000, 96000 },  // "1/4" and "1 BAR" at 120 BPM
        { 19, 18, 90.0f, 256000, 128000 }, // "2 BARS" is 8 beats whatever the time signature
        { 0, 7, 120.0f, 1000, 6000 },      // "1/64 T" and "1/16"
        { 11, 17, 100.0f, 21600, 86400 },  // "1/8 D" and "1/2 D"
    };
    for (const auto& c : cases)
    {
        TurntableRun run;
        run.turntable.speedNoteIndex = c.speedIndex;
        run.turntable.refreshNoteIndex = c.refreshIndex;
        run.run (
            512, [] (int) { return 0.0f; }, c.bpm);
        EXPECT_EQ (run.turntable.getSpeedSamples(), c.speedSamples) << c.speedIndex;
        EXPECT_EQ (run.turntable.getRefreshSamples(), c.refreshSamples) << c.refreshIndex;
    }

    TurntableRun freeRun;
    freeRun.turntable.speedFreeMode = true;
    freeRun.turntable.refreshFreeMode = true;
    freeRun.turntable.speedFreeMs = 250.0f;
    freeRun.turntable.refreshFreeMs = 1000.0f;
    freeRun.run (64, [] (int) { return 0.0f; });
    EXPECT_EQ (freeRun.turntable.getSpeedSamples(), 12000);
    EXPECT_EQ (freeRun.turntable.getRefreshSamples(), 48000);
}

TEST (Turntable, TapeStopPlaysTheRecordingAlongTheBrakeCurve)
{
    // The input is a slow ramp, so the output reveals which recorded sample is read.
    TurntableRun run;
    run.turntable.modeIndex = Gramolux::tapeStop;
    run.turntable.depthPercent = 100.0f;
    const int L = 24000;
    auto ramp = [] (int i) { return (float) (i % 96000) / 96000.0f; };
    run.run (96000 + 1000, ramp);

    const double drive = std::pow (10.0, 3.0 / 20.0);
    for (int t : { 600, 5000, 12000, 20000, 23000 })
    {
        const double expectedPosition = t - (double) t * t / (2.0 * L);
        const double heard = std::atanh (run.left[(size_t) t]) / drive * 96000.0;
        EXPECT_NEAR (heard, expectedPosition, 0.5) << "t " << t;
        EXPECT_NEAR (run.dry[(size_t) t], 0.0f, 1e-6f); // cos (pi/2): all effect
    }

    // the gap between gestures is dry: no effect signal, dry gain 1
    for (int t : { L, L + 1, 50000, 95999 })
    {
        EXPECT_EQ (run.left[(size_t) t], 0.0f);
        EXPECT_EQ (run.dry[(size_t) t], 1.0f);
    }
    // one refresh period later the next gesture starts recording afresh
    EXPECT_NEAR (run.dry[96000], 1.0f, 1e-6f);
    EXPECT_LT (run.dry[96000 + 600], 1e-6f);
}

TEST (Turntable, GestureEdgesFadeWithEqualPower)
{
    struct Case
    {
        int mode;
        float fadeInSamples, fadeOutSamples;
    } cases[] = { { Gramolux::scratch, 10, 10 }, { Gramolux::tapeStop, 10, 480 }, { Gramolux::tapeStart, 480, 10 } };

    for (const auto& c : cases)
    {
        TurntableRun run;
        run.turntable.modeIndex = c.mode;
        run.run (24100, [] (int) { return 0.0f; });
        const int L = 24000;
        for (int t : { 0, 3, 9, 200, 12000, L - 300, L - 8, L - 1 })
        {
            const float fade =
                std::min (std::clamp ((L - 1 - t) / c.fadeOutSamples, 0.0f, 1.0f), std::clamp (t / c.fadeInSamples, 0.0f, 1.0f));
            EXPECT_NEAR (run.dry[(size_t) t], std::cos (fade * 1.5707963f), 1e-5f) << "mode " << c.mode << " t " << t;
        }
    }
}

TEST (Turntable, SwitchOnRampsTheEffectInOver10ms)
{
    TurntableRun run;
    run.run (2000, [] (int) { return 0.5f; });
    const double drive = std::pow (10.0, 3.0 / 20.0);
    const double steady = std::tanh (drive * 0.5);
    // by sample 100 the gesture fade-in is over, so only the 480-sample ramp shapes the level
    for (int i : { 100, 240, 479, 1500 })
        EXPECT_NEAR (run.left[(size_t) i], std::min (1.0, (i + 1) / 480.0) * steady, 1e-4) << i;

    run.turntable.isOn = false;
    run.run (1000, [] (int) { return 0.5f; });
    EXPECT_NEAR (run.left[2000 + 239], (1.0 - 240 / 480.0) * steady, 1e-4);
    EXPECT_EQ (run.left[2000 + 600], 0.0f);
    // switching off does not restart: the gesture goes on underneath
    EXPECT_EQ (run.turntable.getWritePos(), 3000);
}

TEST (Turntable, TransportAndSwitchRestartTheGesture)
{
    TurntableRun run;
    run.run (5000, [] (int) { return 0.1f; });
    EXPECT_EQ (run.turntable.getWritePos(), 5000);

    // stopped: nothing is touched and the state resets
    run.run (
        512, [] (int) { return 0.25f; }, 120.0f, false);
    for (size_t i = 5000; i < run.left.size(); ++i)
    {
        ASSERT_EQ (run.left[i], 0.25f);
        ASSERT_EQ (run.dry[i], -7.0f);
    }
    EXPECT_EQ (run.turntable.getWritePos(), 0);

    // transport starts: a new gesture from the first sample
    run.run (1000, [] (int) { return 0.1f; });
    EXPECT_EQ (run.turntable.getWritePos(), 1000);
    EXPECT_EQ (run.turntable.getRefreshCounter(), 1000);

    // switch on while playing restarts at once
    run.turntable.isOn = false;
    run.run (700, [] (int) { return 0.1f; });
    EXPECT_EQ (run.turntable.getWritePos(), 1700);
    run.turntable.isOn = true;
    run.run (10, [] (int) { return 0.1f; });
    EXPECT_EQ (run.turntable.getWritePos(), 10);
}

TEST (Turntable, TempoChangesWaitForTheNextRestart)
{
    TurntableRun run;
    run.run (
        1000, [] (int) { return 0.0f; }, 120.0f);
    run.run (
        1000, [] (int) { return 0.0f; }, 60.0f);
    EXPECT_EQ (run.turntable.getSpeedSamples(), 24000);
    run.run (
        96000, [] (int) { return 0.0f; }, 60.0f);
    EXPECT_EQ (run.turntable.getSpeedSamples(), 48000);
    EXPECT_EQ (run.turntable.getRefreshSamples(), 192000);
}

TEST (Turntable, LongGesturesStayInsideTheRecording)
{
    // "2 BARS" at 10 BPM lasts 48 s, twice what the recording holds
    TurntableRun run;
    run.turntable.speedNoteIndex = 19;
    run.turntable.refreshNoteIndex = 19;
    run.run ((int) (26 * rate), [] (int i) { return std::sin ((float) i * 0.01f); }, 10.0f, true, 4096);
    EXPECT_EQ (run.turntable.getSpeedSamples(), run.turntable.getCaptureCapacity());
    EXPECT_LE (run.turntable.getWritePos(), run.turntable.getCaptureCapacity());
    for (size_t i = 0; i < run.left.size(); i += 1001)
        ASSERT_TRUE (std::isfinite (run.left[i]));
    // past the end of the recording the gesture is over and the dry signal passes
    EXPECT_EQ (run.dry.back(), 1.0f);
}

TEST (Turntable, DegenerateLengthsPassTheDrySignal)
{
    TurntableRun run;
    run.turntable.refreshFreeMode = true;
    run.turntable.refreshFreeMs = 0.0f; // a refresh of zero restarts at every sample
    run.run (600, [] (int) { return 0.3f; });
    for (size_t i = 0; i < run.left.size(); ++i)
        ASSERT_EQ (run.dry[i], 1.0f) << i; // first gesture sample: fade-in at 0, all dry
}

// A restart clears only what was recorded since the last clear; the recording
// must still be empty above the write position after every restart, whichever
// gesture lengths came before (a long gesture followed by short ones here).
TEST (Turntable, EveryRestartLeavesNothingAboveTheWritePosition)
{
    Gramolux turntable;
    turntable.prepare (rate, 64, 2);
    turntable.isOn = true;
    turntable.speedFreeMode = true;
    turntable.refreshFreeMode = true;
    turntable.speedFreeMs = 200.0f;
    turntable.refreshFreeMs = 250.0f;

    juce::AudioBuffer<float> block (2, 64);
    std::vector<float> dryGain (64);
    int restarts = 0;
    for (int b = 0; b < 1000; ++b)
    {
        if (b == 200) // shorter gestures from here on
            turntable.speedFreeMs = 10.0f, turntable.refreshFreeMs = 30.0f;
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 64);
        const int counterBefore = turntable.getRefreshCounter();
        turntable.process (block.getArrayOfWritePointers(), 2, dryGain.data(), 64, 120.0f, true);
        if (turntable.getRefreshCounter() >= counterBefore + 64)
            continue;
        ++restarts;
        const auto& capture = turntable.getCapture();
        for (int c = 0; c < 2; ++c)
            for (int i = turntable.getWritePos(); i < capture.getNumSamples(); i += 7)
                ASSERT_EQ (capture.getSample (c, i), 0.0f) << "block " << b << ", channel " << c << ", sample " << i;
    }
    EXPECT_GT (restarts, 20);
}
