#include "PluginProcessor.h"
#include "TestHost.h"
#include "audio/FXChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The wet path's delay is true and constant: clicks come out exactly at the
// reported latency at pitch 0, within a few ms of it when shifted, whatever the
// sample rate and the host's block sizes; the stretcher never runs dry; and the
// processor delays dry, dry gain, bypass and on-switch by the same latency.

namespace
{
constexpr double pi = 3.14159265358979323846;

struct BlockPlan
{
    const char* name;
    int preparedSize;
    bool varying;
};

// Feeds `input` (mono, copied to both channels) through the chain and returns channel 0.
std::vector<float> runStereo (FXChain& chain, const std::vector<float>& input, const BlockPlan& plan,
                              const std::function<void (int)>& beforeBlock = {})
{
    std::mt19937 rng (99u);
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> block (2, plan.preparedSize);
    for (size_t pos = 0; pos < input.size();)
    {
        int n = plan.varying ? 1 + (int) (rng() % (unsigned) plan.preparedSize) : plan.preparedSize;
        n = (int) std::min<size_t> ((size_t) n, input.size() - pos);
        if (beforeBlock)
            beforeBlock ((int) pos);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input.data() + pos, n);
        chain.process (block, n);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, out.data() + pos);
        pos += (size_t) n;
    }
    return out;
}

// position of the largest magnitude in [from, to)
int peakIn (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to && i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

struct ClickCase
{
    double rate;
    BlockPlan plan;
    float semitones;
};

std::string describe (const ClickCase& k)
{
    return std::to_string ((int) k.rate) + " Hz, blocks " + k.plan.name + ", " + std::to_string (k.semitones) + " semitones";
}

// A click train through a chain; every click must come out at the latency, within `toleranceMs`.
void expectClicksAtLatency (const ClickCase& k, double toleranceMs)
{
    FXChain chain;
    chain.pitchAmt = k.semitones;
    chain.prepare ((float) k.rate, k.plan.preparedSize, 2);
    const int latency = chain.getLatencySamples();
    const int spacing = (int) (0.1 * k.rate);
    const int clicks = 6;
    std::vector<float> input ((size_t) (latency + (clicks + 1) * spacing), 0.0f);
    for (int c = 0; c < clicks; ++c)
        input[(size_t) (spacing / 2 + c * spacing)] = 1.0f;

    const auto out = runStereo (chain, input, k.plan);
    const int tolerance = (int) std::ceil (toleranceMs * 0.001 * k.rate);
    for (int c = 0; c < clicks; ++c)
    {
        const int expected = spacing / 2 + c * spacing + latency;
        const int found = peakIn (out, expected - spacing / 2, expected + spacing / 2);
        EXPECT_LE (std::abs (found - expected), tolerance)
            << describe (k) << ", click " << c << " at " << found << " not " << expected;
        // a smeared click is lower, but far above the stretcher's residue between clicks
        EXPECT_GT (std::abs (out[(size_t) found]), 0.05f) << describe (k) << ", click " << c;
    }
    EXPECT_EQ (chain.getPitchShifter().getLateSamples(), 0) << describe (k);
}
} // namespace

TEST (PitchLatency, ImpulseAndClickTrainAtPitchZeroComeOutExactlyAtTheLatency)
{
    const BlockPlan plans[] = { { "1", 1, false },       { "64", 64, false },     { "512", 512, false },
                                { "2048", 2048, false }, { "4096", 4096, false }, { "varying up to 512", 512, true } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& plan : plans)
            expectClicksAtLatency ({ rate, plan, 0.0f }, 0.0);
}

TEST (PitchLatency, ShiftedClicksComeOutWithinAFewMillisecondsOfTheLatency)
{
    // the stretcher smears transients over a few ms; their peak stays near the grid
    const BlockPlan plans[] = { { "512", 512, false }, { "varying up to 1024", 1024, true }, { "64", 64, false } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& plan : plans)
            for (float semitones : { -12.0f, -7.0f, 7.0f, 12.0f })
            {
                // Above 64 kHz and about +8 semitones Rubber Band 3.1.2's real delay is
                // about 9.4 ms shorter than its reported start delay (measured on a fresh
                // stretcher); the queue follows the reported delay, so allow for that there.
                const bool libraryDelayIsShort = rate > 64000.0 && semitones > 7.5f;
                expectClicksAtLatency ({ rate, plan, semitones }, libraryDelayIsShort ? 10.5 : 5.0);
            }
}

TEST (PitchLatency, LatencyCoversTheWholePitchRangeAndDoesNotDependOnThePitch)
{
    FXChain low, high;
    low.pitchAmt = -12.0f;
    high.pitchAmt = 12.0f;
    low.prepare (48000.0f, 512, 2);
    high.prepare (48000.0f, 512, 2);
    EXPECT_EQ (low.getLatencySamples(), high.getLatencySamples());
    // at least the stretcher's own delay at -12 semitones plus its start pad (2 x 2048 at 48 kHz)
    EXPECT_GE (low.getLatencySamples(), 4096 + 2048);
}

TEST (PitchLatency, AfterAPitchChangeClicksReturnToTheGrid)
{
    // jumps across the range, held long enough for the re-alignment to settle
    for (double rate : { 44100.0, 96000.0 })
    {
        FXChain chain;
        chain.prepare ((float) rate, 512, 2);
        const int latency = chain.getLatencySamples();
        const int spacing = (int) (0.1 * rate);
        const float pitches[] = { 12.0f, -12.0f, 7.0f, 0.0f, -7.0f };
        const int segment = 8 * spacing;
        std::vector<float> input ((size_t) (latency + 5 * segment), 0.0f);
        for (size_t i = (size_t) spacing / 2; i < input.size(); i += (size_t) spacing)
            input[i] = 1.0f;

        const auto out = runStereo (chain, input, { "512", 512, false },
                                    [&] (int pos) { chain.pitchAmt = pitches[juce::jmin (4, pos / segment)]; });
        for (int s = 0; s < 5; ++s)
        {
            // 6 ms: the smear of a shifted click; 10.5 ms where the library's own delay is short (see above)
            const int tolerance = (int) ((rate > 64000.0 && pitches[s] > 7.5f ? 0.0105 : 0.006) * rate);
            // clicks 4 to 6 of each segment: the change came 4 clicks earlier, and the next
            // change is still far enough ahead that the stretcher has not re-rendered them
            for (int c = 4; c < 7; ++c)
            {
                const int expected = s * segment + c * spacing + spacing / 2 + latency;
                if (expected + spacing / 2 >= (int) out.size())
                    continue;
                const int found = peakIn (out, expected - spacing / 2, expected + spacing / 2);
                EXPECT_LE (std::abs (found - expected), tolerance) << rate << " Hz, pitch " << pitches[s] << ", click " << c;
            }
        }
        EXPECT_EQ (chain.getPitchShifter().getLateSamples(), 0) << rate;
    }
}

TEST (PitchLatency, SixtySecondsAtPlusSevenAndUnderAutomationHaveNoSilentGap)
{
    const double rate = 44100.0;
    struct Run
    {
        const char* name;
        std::function<float (int)> pitchAt;
    };
    std::mt19937 rng (5u);
    const Run runs[] = {
        { "+7 semitones", [] (int) { return 7.0f; } },
        { "automation",
          [] (int pos)
          {
              // a slow glide over the whole range with steps every half second
              const double t = pos / 44100.0;
              const float glide = (float) (12.0 * std::sin (2.0 * pi * t / 7.0));
              return std::round (((int) (t * 2.0) % 2 == 0 ? glide : -glide) * 100.0f) / 100.0f;
          } },
    };
    for (const auto& run : runs)
    {
        FXChain chain;
        chain.prepare ((float) rate, 512, 2);
        const int latency = chain.getLatencySamples();
        std::vector<float> input ((size_t) (60 * rate) + (size_t) latency);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) (0.3 * std::sin (2.0 * pi * 220.0 * (double) i / rate) +
                                0.2 * std::sin (2.0 * pi * 1375.0 * (double) i / rate));

        const auto out =
            runStereo (chain, input, { "varying up to 512", 512, true }, [&] (int pos) { chain.pitchAmt = run.pitchAt (pos); });
        // longest run of near-silence after the latency; a silent block would be hundreds of samples
        int longest = 0, current = 0;
        for (size_t i = (size_t) latency + 2048; i < out.size(); ++i)
        {
            current = std::abs (out[i]) < 1e-4f ? current + 1 : 0;
            longest = std::max (longest, current);
        }
        EXPECT_LT (longest, 16) << run.name;
        EXPECT_EQ (chain.getPitchShifter().getLateSamples(), 0) << run.name;
    }
}

// ---------------------------------------------------------------------------
// The processor: dry, bypass and on-switch delayed by the same latency

namespace
{
class ProcessorLatency : public ::testing::Test
{
protected:
    void prepare (double rate, int block)
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }

    void set (const char* id, float value) { setPlain (processor, id, value); }

    // runs a stereo noise block sequence; returns both output channels concatenated per channel
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, const std::vector<int>& blocks,
                                         const std::function<void (int)>& beforeBlock = {})
    {
        auto out = input;
        juce::MidiBuffer midi;
        size_t pos = 0;
        for (size_t b = 0; pos < input[0].size(); ++b)
        {
            const int n = (int) std::min<size_t> ((size_t) blocks[b % blocks.size()], input[0].size() - pos);
            if (beforeBlock)
                beforeBlock ((int) pos);
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input[(size_t) c].data() + pos, n);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, out[(size_t) c].data() + pos);
            pos += (size_t) n;
        }
        return out;
    }

    static std::vector<std::vector<float>> noise (size_t length, unsigned seed = 3u)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        std::vector<std::vector<float>> x (2, std::vector<float> (length));
        for (auto& channel : x)
            for (auto& v : channel)
                v = u (rng);
        return x;
    }

    QDGramoluxAudioProcessor processor;
};
} // namespace

TEST_F (ProcessorLatency, ReportsTheChainLatencyAndReReportsItOnANewPrepare)
{
    prepare (44100.0, 512);
    const int at44 = processor.getLatencySamples();
    EXPECT_GT (at44, 0);
    EXPECT_EQ (at44, processor.getFXChain().getLatencySamples());
    EXPECT_EQ (at44, processor.getLatencySamplesReported());

    prepare (96000.0, 256);
    const int at96 = processor.getLatencySamples();
    EXPECT_EQ (at96, processor.getFXChain().getLatencySamples());
    EXPECT_GT (at96, at44); // twice the rate, about twice the samples

    prepare (44100.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), processor.getFXChain().getLatencySamples());
    EXPECT_EQ (processor.getFXChain().getBlockSize(), 64);
}

TEST_F (ProcessorLatency, OffOutputsTheUntouchedInputDelayedByExactlyTheLatency)
{
    set ("on", 0.0f);
    set ("input", 9.0f);
    set ("output", -6.0f);
    set ("mix", 30.0f);
    set ("distortGain", 80.0f);
    prepare (48000.0, 512);
    const int latency = processor.getLatencySamples();
    const auto input = noise ((size_t) latency + 6000);
    // blocks larger than prepared are sliced; small and odd ones too
    const auto out = run (input, { 512, 1300, 7, 64, 2048, 333 });
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], 0.0f) << i;
        for (size_t i = (size_t) latency; i < input[0].size(); ++i)
            ASSERT_EQ (out[(size_t) c][i], input[(size_t) c][i - (size_t) latency]) << i;
    }
}

TEST_F (ProcessorLatency, TheOnSwitchTakesEffectLatencySamplesLate)
{
    // on with silent output: the output is ~0 until the delayed switch starts the fade to the bypass copy
    set ("output", -24.0f);
    prepare (44100.0, 256);
    const int latency = processor.getLatencySamples();
    const int switchAt = 4 * 256;
    const auto input = noise ((size_t) (switchAt + latency + 2000));
    const auto out = run (input, { 256 }, [&] (int pos) { set ("on", pos >= switchAt ? 0.0f : 1.0f); });

    const int fade = (int) (0.01 * 44100.0); // 441 samples
    for (int i = 0; i < switchAt + latency; ++i)
        ASSERT_NEAR (out[0][(size_t) i], 0.0f, 1e-6f) << i;
    for (int j = 0; j < fade + 100; ++j)
    {
        const int fadePos = std::max (0, fade - 1 - j);
        const double offGain = std::cos ((double) fadePos / fade * pi / 2.0);
        const size_t i = (size_t) (switchAt + latency + j);
        ASSERT_NEAR (out[0][i], offGain * input[0][i - (size_t) latency], 1e-5) << j;
    }
}

TEST_F (ProcessorLatency, DryAndWetHalvesLineUpAtMixFiftyWithEveryStageNeutral)
{
    // transport stopped, LIVE view: output = dry (1 - mix) + chain(input) mix. Render
    // the dry and wet halves separately and find the lag of their correlation peak.
    prepare (48000.0, 512);
    const int latency = processor.getLatencySamples();
    const auto input = noise ((size_t) latency + 24000, 11u);

    set ("mix", 0.0f);
    const auto dry = run (input, { 512 });
    prepare (48000.0, 512);
    set ("mix", 100.0f);
    const auto wet = run (input, { 512 });

    const size_t from = (size_t) latency + 2048, to = input[0].size() - 600;
    int bestLag = 0;
    double best = -1.0;
    for (int lag = -512; lag <= 512; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) dry[0][i] * wet[0][(size_t) ((int) i + lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, 0);

    // and the 50 % mix is their average: no comb filter from a misaligned dry path
    prepare (48000.0, 512);
    set ("mix", 50.0f);
    const auto half = run (input, { 512 });
    for (size_t i = from; i < to; i += 5)
        ASSERT_NEAR (half[0][i], 0.5f * (dry[0][i] + wet[0][i]), 1e-5f);
}
