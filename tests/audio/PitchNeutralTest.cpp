#include "PluginProcessor.h"
#include "TestHost.h"
#include "audio/PitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

// Pitch 0 leaves the signal untouched: the pitch stage's output is the input
// delayed by exactly the latency, whatever the pitch did before, and moving
// away from 0 and back crossfades without a click or a dip.

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// pink noise (Paul Kellet's filter of white noise), a second's worth by default
std::vector<float> pinkNoise (size_t length, unsigned seed = 5u)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (length);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& v : x)
    {
        const float w = u (rng);
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 - w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        v = 0.11f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f);
        b6 = w * 0.115926f;
    }
    return x;
}

// a drum loop at 120 BPM: a falling-sine kick on the beats, a noise snare on 2 and 4, hats on the eighths
std::vector<float> drumLoop (size_t length)
{
    std::mt19937 rng (9u);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const int beat = (int) (rate / 2.0);
    std::vector<float> x (length, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        const int inBeat = (int) (i % (size_t) beat);
        const int beatIndex = (int) (i / (size_t) beat);
        const double t = inBeat / rate;
        float v =
            (float) (0.7 * std::exp (-t * 18.0) * std::sin (2.0 * 3.14159265358979 * (50.0 + 100.0 * std::exp (-t * 30.0)) * t));
        if (beatIndex % 2 == 1)
            v += 0.4f * (float) std::exp (-t * 25.0) * u (rng);
        const int inEighth = (int) (i % (size_t) (beat / 2));
        v += 0.15f * (float) std::exp (-inEighth / rate * 200.0) * u (rng);
        x[i] = v;
    }
    return x;
}

// Runs `input` (both channels) through a shifter in fixed blocks; `pitchAt` gives each block's pitch from its start.
std::vector<float> shift (PitchShifter& shifter, const std::vector<float>& input, const std::function<float (int)>& pitchAt,
                          int blockSize = block)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (size_t pos = 0; pos < input.size(); pos += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, input.size() - pos);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + pos, n);
        shifter.process (buffer.getArrayOfWritePointers(), n, pitchAt ((int) pos));
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), sizeof (float) * (size_t) n));
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.data() + pos);
    }
    return out;
}

// a sequence of pitches, each held for a number of seconds
struct Move
{
    float semitones;
    double seconds;
};

// -12 semitones five times, back at 0 in between, a tenth of a second each
std::vector<Move> fiveTripsToMinusTwelve()
{
    std::vector<Move> moves;
    for (int trip = 0; trip < 5; ++trip)
    {
        if (trip > 0)
            moves.push_back ({ 0.0f, 0.1 });
        moves.push_back ({ -12.0f, 0.1 });
    }
    return moves;
}

std::function<float (int)> schedule (const std::vector<Move>& moves, float finalPitch)
{
    return [moves, finalPitch] (int pos)
    {
        double t = pos / rate;
        for (const auto& m : moves)
        {
            if (t < m.seconds)
                return m.semitones;
            t -= m.seconds;
        }
        return finalPitch;
    };
}

double seconds (const std::vector<Move>& moves)
{
    double total = 0.0;
    for (const auto& m : moves)
        total += m.seconds;
    return total;
}

float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to && i < x.size(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}

// bursts of 40 ms every 100 ms with 5 ms ramps, so a delay shows in the envelope
float burstGate (size_t i)
{
    const double t = std::fmod ((double) i / rate, 0.1);
    const double ramp = 0.005;
    return (float) juce::jlimit (0.0, 1.0, std::min (t / ramp, (0.04 - t) / ramp));
}

// lag (samples, within a block either way) at which `x`'s envelope best matches `reference`'s
int envelopeLag (const std::vector<float>& x, const std::vector<float>& reference, size_t from, size_t to)
{
    auto envelope = [] (const std::vector<float>& v)
    {
        std::vector<float> e (v.size());
        float state = 0.0f;
        for (size_t i = 0; i < v.size(); ++i)
            e[i] = state += 0.01f * (std::abs (v[i]) - state);
        return e;
    };
    const auto ex = envelope (x), er = envelope (reference);
    int bestLag = 0;
    double best = -1.0;
    for (int lag = -block; lag <= block; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) er[i] * ex[(size_t) ((int) i + lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

double rms (const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) length);
}
} // namespace

TEST (PitchNeutral, ProcessorAtPitchZeroOutputsTheInputDelayedByTheLatencyBitForBit)
{
    struct Case
    {
        const char* signal;
        float mix;
    };
    for (const Case& k : { Case { "pink noise", 100.0f }, Case { "pink noise", 50.0f }, Case { "drum loop", 100.0f },
                           Case { "drum loop", 50.0f } })
    {
        QDGramoluxAudioProcessor processor;
        setPlain (processor, "mix", k.mix);
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
        const int latency = processor.getLatencySamples();
        const size_t length = (size_t) latency + (size_t) rate;
        const auto input = std::string (k.signal) == "pink noise" ? pinkNoise (length) : drumLoop (length);
        const auto out = runThrough (processor, input, block);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ (out.getSample (c, (int) i), i < (size_t) latency ? 0.0f : input[i - (size_t) latency])
                    << k.signal << ", mix " << k.mix << ", channel " << c << ", sample " << i;
    }
}

TEST (PitchNeutral, BackAtZeroAfterAnyExcursionTheOutputIsTheDelayedInputAgain)
{
    // the moves that left the wet path a few samples off (and so comb-filtered at mix 50 %)
    const std::vector<std::pair<const char*, std::vector<Move>>> excursions = {
        { "-12", { { -12.0f, 0.3 } } },
        { "+0.5", { { 0.5f, 0.3 } } },
        { "+12", { { 12.0f, 0.3 } } },
        { "+7", { { 7.0f, 0.3 } } },
        { "-0.5 then +7", { { -0.5f, 0.15 }, { 7.0f, 0.15 } } },
        { "five trips to -12", fiveTripsToMinusTwelve() },
    };
    for (const auto& [name, moves] : excursions)
    {
        PitchShifter shifter;
        shifter.prepare (rate, block, 2, 0.0f);
        const int latency = shifter.getLatencySamples();
        const double settleAt = seconds (moves);
        const size_t length = (size_t) ((settleAt + 0.4) * rate) + (size_t) latency;
        const auto input = pinkNoise (length);
        const auto out = shift (shifter, input, schedule (moves, 0.0f));

        // the pitched sound ends a latency after the pitch came back, then the fade and a block of hold
        const size_t untouchedFrom = (size_t) (settleAt * rate) + (size_t) latency +
                                     (size_t) ((PitchShifter::neutralHoldSeconds + PitchShifter::neutralFadeSeconds) * rate) +
                                     block;
        for (size_t i = untouchedFrom; i < length; ++i)
            ASSERT_EQ (out[i], input[i - (size_t) latency]) << name << ", sample " << i;
        EXPECT_FALSE (shifter.isStretcherRunning()) << name;
    }
}

TEST (PitchNeutral, LeavingZeroAndComingBackCrossfadesWithoutAClick)
{
    // A tone, so each signal's own largest step is clear: across each transition
    // no step may exceed 1.5 x the larger of the untouched and the shifted
    // signal's own largest steps.
    for (float away : { 7.0f, -7.0f })
    {
        const size_t length = (size_t) (1.2 * rate);
        std::vector<float> input (length);
        for (size_t i = 0; i < length; ++i)
            input[i] = burstGate (i) * 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 330.0 * (double) i / rate);

        PitchShifter shifter, shiftedAllAlong;
        shifter.prepare (rate, block, 2, 0.0f);
        shiftedAllAlong.prepare (rate, block, 2, away);
        const int latency = shifter.getLatencySamples();
        const int leaveAt = 10 * block, returnAt = leaveAt + (int) (0.4 * rate);
        const auto out = shift (shifter, input, [&] (int pos) { return pos >= leaveAt && pos < returnAt ? away : 0.0f; });
        const auto reference = shift (shiftedAllAlong, input, [&] (int) { return away; });

        for (int change : { leaveAt, returnAt })
        {
            const size_t from = (size_t) (change + latency - block), to = (size_t) (change + latency) + (size_t) (0.05 * rate);
            float untouchedStep = 0.0f;
            for (size_t i = from; i < to; ++i)
                untouchedStep =
                    std::max (untouchedStep, std::abs (input[i - (size_t) latency] - input[i - 1 - (size_t) latency]));
            const float limit = 1.5f * std::max (untouchedStep, largestStep (reference, from, to));
            EXPECT_LE (largestStep (out, from, to), limit) << away << " semitones, change at " << change;
        }

        // untouched until the pitched sound is due
        for (size_t i = (size_t) latency; i < (size_t) (leaveAt + latency); ++i)
            ASSERT_EQ (out[i], input[i - (size_t) latency]) << away << ", sample " << i;

        // then the tone's bursts line up with a stretcher that ran at the pitch all
        // along: the lag of the envelopes' best match is well inside a block
        const size_t from = (size_t) (leaveAt + latency) + (size_t) (0.03 * rate), to = (size_t) (returnAt + latency);
        const int lag = envelopeLag (out, reference, from, to);
        EXPECT_LE (std::abs (lag), block / 8) << away << " semitones: the pitched sound arrives " << lag << " samples off";
    }
}

TEST (PitchNeutral, APitchSweepThroughZeroDoesNotDip)
{
    // -1 ... +1 semitone over a second in 0.01 steps, as automation sends it; 0 comes up for a block
    const size_t length = (size_t) (1.3 * rate);
    std::vector<float> input (length);
    for (size_t i = 0; i < length; ++i)
        input[i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 440.0 * (double) i / rate);
    PitchShifter shifter;
    shifter.prepare (rate, block, 2, -1.0f);
    const int latency = shifter.getLatencySamples();
    const auto out = shift (
        shifter, input,
        [] (int pos) { return juce::jlimit (-1.0f, 1.0f, std::round ((float) (pos / rate * 2.0 - 1.0) * 100.0f) / 100.0f); });

    const size_t window = (size_t) (0.005 * rate);
    const double level = 0.5 / std::sqrt (2.0);
    for (size_t from = (size_t) latency + 2 * window; from + window < length; from += window)
        EXPECT_GT (rms (out, from, window), 0.7 * level) << "dip at " << from;
}

namespace
{
// impulses 4801 samples apart (so they fall on every phase of the stretcher's hops) from `from` on
constexpr size_t impulseSpacing = 4801;
constexpr int impulseCount = 16;

std::vector<float> impulseTrain (size_t length, size_t from)
{
    std::vector<float> x (length, 0.0f);
    for (int n = 0; n < impulseCount; ++n)
        x[from + (size_t) n * impulseSpacing] = 0.8f;
    return x;
}

// where the impulses land, on average, in samples after `from` + latency (each
// impulse's energy centroid; one impulse alone moves by tens of samples with the
// hop it falls on, the mean over the train does not)
double meanArrival (const std::vector<float>& out, size_t from, int latency)
{
    const int half = (int) impulseSpacing / 2 - 100;
    double sum = 0.0;
    for (int n = 0; n < impulseCount; ++n)
    {
        const auto centre = (int64_t) (from + (size_t) n * impulseSpacing) + latency;
        double energy = 0.0, moment = 0.0;
        for (int k = -half; k <= half; ++k)
        {
            const double v = out[(size_t) (centre + k)];
            energy += v * v;
            moment += k * v * v;
        }
        sum += energy > 0.0 ? moment / energy : 1.0e6;
    }
    return sum / impulseCount;
}
} // namespace

TEST (PitchSettle, AfterAnyMovesTheWetPathLandsWithinHalfAMillisecondOfAStretcherThatRanAtTheFinalPitchAllAlong)
{
    // Away from 0 the wrapper moves its read position by the change in the
    // stretcher's start delay, and the stretcher itself then sits up to 25
    // samples off what a fresh one at that pitch does (measured, Rubber Band
    // 3.1; more after more moves). Handing over to a fresh stretcher once the
    // pitch settles would line it up, but the crossfade between two copies that
    // far apart blips a held tone by up to 14 dB, so the offset stays: dry and
    // wet are at different pitches here and cannot comb-filter. A fault of ours
    // (a shift lost, doubled or of the wrong sign, a block or the resampler's 64
    // samples miscounted) is larger than 32 samples. Costs about 6 s: 16 runs of
    // 3.4 s of audio.
    const std::vector<std::pair<const char*, std::vector<Move>>> sequences = {
        { "+0.5", { { 0.5f, 0.3 } } },
        { "-0.5", { { -0.5f, 0.3 } } },
        { "+7", { { 7.0f, 0.3 } } },
        { "-7", { { -7.0f, 0.3 } } },
        { "+12", { { 12.0f, 0.3 } } },
        { "-12 then +12", { { -12.0f, 0.15 }, { 12.0f, 0.15 } } },
        { "five trips to -12", fiveTripsToMinusTwelve() },
    };
    // after the longest sequence (0.9 s) and the stretcher's latency, with room
    const size_t impulsesFrom = (size_t) (1.6 * rate);
    for (float finalPitch : { 3.0f, -5.0f })
    {
        PitchShifter allAlong;
        allAlong.prepare (rate, block, 2, finalPitch);
        const int latency = allAlong.getLatencySamples();
        const size_t length = impulsesFrom + (size_t) impulseCount * impulseSpacing + (size_t) latency;
        const auto input = impulseTrain (length, impulsesFrom);
        const double expected = meanArrival (shift (allAlong, input, [&] (int) { return finalPitch; }), impulsesFrom, latency);

        for (const auto& [name, moves] : sequences)
        {
            PitchShifter shifter;
            shifter.prepare (rate, block, 2, 0.0f);
            const double arrival = meanArrival (shift (shifter, input, schedule (moves, finalPitch)), impulsesFrom, latency);
            EXPECT_NEAR (arrival, expected, 32.0) << name << " then " << finalPitch << " semitones";
            EXPECT_EQ (shifter.getLateSamples(), 0) << name << " then " << finalPitch << " semitones";
        }
    }
}
