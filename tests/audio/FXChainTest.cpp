#include "audio/FXChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

using Signal = std::vector<std::vector<float>>; // [channel][sample]

Signal makeSignal (int channels, int length, const std::function<float (int channel, int index)>& value)
{
    Signal s ((size_t) channels, std::vector<float> ((size_t) length));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            s[(size_t) c][(size_t) i] = value (c, i);
    return s;
}

std::function<int (int)> fixedBlocks (int n)
{
    return [n] (int) { return n; };
}

// Runs `input` through a chain block by block; `beforeBlock` may change settings at a sample position.
Signal runChain (FXChain& chain, const Signal& input, const std::function<int (int)>& blockSizeAt,
                 const std::function<void (int)>& beforeBlock = {})
{
    const int channels = (int) input.size();
    const int length = (int) input[0].size();
    Signal output = input;
    juce::AudioBuffer<float> block (channels, chain.getBlockSize());
    for (int pos = 0; pos < length;)
    {
        const int n = juce::jmin (blockSizeAt (pos), length - pos, chain.getBlockSize());
        if (beforeBlock)
            beforeBlock (pos);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input[(size_t) c].data() + pos, n);
        chain.process (block, n);
        for (int c = 0; c < channels; ++c)
            std::copy (block.getReadPointer (c), block.getReadPointer (c) + n, output[(size_t) c].data() + pos);
        pos += n;
    }
    return output;
}

double rmsDb (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (sum / (to - from) + 1e-30);
}

// |H|^2 of a second-order Butterworth-style section of quality q at normalised
// analogue frequency w (cutoff 1), the prototype the digital filter is mapped from
std::pair<double, double> lowAndHighPassPowerAt (double w, double q)
{
    const double denominator = (1.0 - w * w) * (1.0 - w * w) + (w / q) * (w / q);
    return { 1.0 / denominator, (w * w * w * w) / denominator };
}
} // namespace

// ---------------------------------------------------------------------------
// Filter coefficients against the bilinear transform of the analogue prototype

TEST (FXMath, BiquadCoefficientsMatchTheBilinearTransformOfTheAnaloguePrototype)
{
    struct Case
    {
        double frequency, sampleRate;
    };
    for (const Case& k : { Case { 1000.0, 44100.0 }, Case { 5000.0, 48000.0 }, Case { 200.0, 96000.0 }, Case { 19899.0, 44100.0 },
                           Case { 20.0, 48000.0 } })
    {
        // prototype H(s) = 1 / (s^2 + s/Q + 1) (low) and s^2 / (...) (high), s = (1/K)(1 - z^-1)/(1 + z^-1)
        const double K = std::tan (pi * k.frequency / k.sampleRate);
        const double q = 0.707;
        const double a0 = 1.0 / (K * K) + 1.0 / (K * q) + 1.0;
        const double a1 = (2.0 - 2.0 / (K * K)) / a0;
        const double a2 = (1.0 / (K * K) - 1.0 / (K * q) + 1.0) / a0;
        const double low[] = { 1.0 / a0, 2.0 / a0, 1.0 / a0, a1, a2 };
        const double hb = 1.0 / (K * K) / a0;
        const double high[] = { hb, -2.0 * hb, hb, a1, a2 };

        const auto lp = FXMath::lowPassCoefficients ((float) k.frequency, (float) k.sampleRate);
        const auto hp = FXMath::highPassCoefficients ((float) k.frequency, (float) k.sampleRate);
        for (size_t i = 0; i < 5; ++i)
        {
            // single-precision design: relative error of a few float epsilons, more where K is tiny
            const double tolerance = 2e-4 * std::max (1.0, std::abs (low[i])) + 1e-6;
            EXPECT_NEAR (lp[i], low[i], tolerance)
                << "low-pass " << k.frequency << " Hz at " << k.sampleRate << ", coefficient " << i;
            EXPECT_NEAR (hp[i], high[i], 2e-4 * std::max (1.0, std::abs (high[i])) + 1e-6)
                << "high-pass " << k.frequency << " Hz at " << k.sampleRate << ", coefficient " << i;
        }
    }
}

TEST (FXMath, CrushDistortAndDegradeConversions)
{
    // 100 %: q = 1, three levels over -1 ... 1; 0 %: 16-bit resolution
    EXPECT_FLOAT_EQ (FXMath::bitcrushSteps (100.0f), 1.0f);
    EXPECT_FLOAT_EQ (FXMath::bitcrushSteps (0.0f), 32768.0f);
    struct Crush
    {
        float in, out;
    };
    for (const Crush& k : { Crush { -1.5f, -1.0f }, Crush { -1.0f, -1.0f }, Crush { -0.51f, -1.0f }, Crush { -0.5f, 0.0f },
                            Crush { 0.0f, 0.0f }, Crush { 0.4999f, 0.0f }, Crush { 0.5f, 1.0f }, Crush { 1.49f, 1.0f } })
        EXPECT_EQ (FXMath::crushSample (k.in, 1.0f), k.out) << k.in;

    EXPECT_FLOAT_EQ (FXMath::distortionDrive (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (FXMath::distortionDrive (100.0f), 20.0f);

    EXPECT_FLOAT_EQ (FXMath::degradeRateShare (30.0f), 0.7f);
    EXPECT_FLOAT_EQ (FXMath::degradeRateShare (99.0f), 0.01f);
    EXPECT_FLOAT_EQ (FXMath::degradeRateShare (100.0f), 0.01f); // never below 1 % of the rate
}

// ---------------------------------------------------------------------------
// Single stages

class FXStage : public ::testing::Test
{
protected:
    void SetUp() override { chain.prepare (48000.0f, blockSize, 2); }

    static constexpr int blockSize = 512;
    FXChain chain;
};

TEST_F (FXStage, DistortionIsTanhOfDriveTimesInput)
{
    for (float amount : { 0.01f, 50.0f, 100.0f })
    {
        auto s = makeSignal (2, blockSize, [] (int c, int i) { return (float) std::sin (0.05 * i + c) * 1.2f; });
        const auto input = s;
        float* ptrs[] = { s[0].data(), s[1].data() };
        chain.distort (ptrs, blockSize, amount);
        const double k = 1.0 + 19.0 * amount / 100.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; i += 7)
                ASSERT_NEAR (s[(size_t) c][(size_t) i], std::tanh (k * input[(size_t) c][(size_t) i]), 2e-6) << amount;
    }
}

TEST_F (FXStage, DegradeKeepsAConstantConstantAfterItsAmountChanges)
{
    // A loud block at 50 %, then a constant at 99 %: once the interpolators'
    // history has moved past the loud block, nothing of it may come back.
    auto loud = makeSignal (2, blockSize, [] (int, int) { return -1.0f; });
    float* loudPtrs[] = { loud[0].data(), loud[1].data() };
    chain.degrade (loudPtrs, blockSize, 50.0f);

    for (int block = 0; block < 40; ++block)
    {
        auto dc = makeSignal (2, blockSize, [] (int, int) { return 0.5f; });
        float* ptrs[] = { dc[0].data(), dc[1].data() };
        chain.degrade (ptrs, blockSize, 99.0f);
        if (block < 3)
            continue; // the interpolators' five-sample history still holds the -1 block
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (dc[(size_t) c][(size_t) i], 0.5f, 1e-5f) << "block " << block << " sample " << i;
    }
}

TEST_F (FXStage, DegradeNinetyNinePercentFollowsASlowRamp)
{
    // A slow ramp is reproduced exactly by Lagrange interpolation of its samples:
    // the output of each block must follow the ramp with a small constant lag,
    // not hold values for long stretches or jump back.
    const int blocks = 12;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        auto ramp = makeSignal (2, blockSize, [b] (int, int i) { return (float) (b * blockSize + i) / 48000.0f; });
        float* ptrs[] = { ramp[0].data(), ramp[1].data() };
        chain.degrade (ptrs, blockSize, 99.0f);
        out.insert (out.end(), ramp[0].begin(), ramp[0].end());
    }
    // beyond the start-up, the output keeps rising on average with the input's slope
    const int from = 4 * blockSize, to = blocks * blockSize;
    const double slope = (out[(size_t) to - 1] - out[(size_t) from]) / (double) (to - 1 - from);
    EXPECT_NEAR (slope, 1.0 / 48000.0, 0.1 / 48000.0);
}

// ---------------------------------------------------------------------------
// The whole chain: neutral thresholds and trims against a neutral reference

namespace
{
constexpr float testRate = 44100.0f;
constexpr int testBlock = 512;

Signal noiseInput (int length, float level)
{
    std::mt19937 rng (77u);
    std::uniform_real_distribution<float> u (-level, level);
    return makeSignal (2, length, [&] (int, int) { return u (rng); });
}

Signal runFreshChain (const std::function<void (FXChain&)>& configure, const Signal& input)
{
    FXChain chain;
    configure (chain);
    chain.prepare (testRate, testBlock, 2);
    return runChain (chain, input, fixedBlocks (testBlock));
}

int chainLatency()
{
    static const int latency = []
    {
        FXChain chain;
        chain.prepare (testRate, testBlock, 2);
        return chain.getLatencySamples();
    }();
    return latency;
}

const Signal& referenceInput()
{
    static const Signal input = noiseInput (chainLatency() + 8 * testBlock, 0.9f);
    return input;
}

const Signal& neutralOutput()
{
    static const Signal out = runFreshChain ([] (FXChain&) {}, referenceInput());
    return out;
}

// loud enough that a compressor or limiter just below 0 dBFS has something to act on
const Signal& loudInput()
{
    static const Signal input = noiseInput (chainLatency() + 8 * testBlock, 2.0f);
    return input;
}

const Signal& loudNeutralOutput()
{
    static const Signal out = runFreshChain ([] (FXChain&) {}, loudInput());
    return out;
}
} // namespace

TEST (FXChainThresholds, EachStageRunsJustInsideItsNeutralEndAndNotAtIt)
{
    struct Case
    {
        const char* name;
        std::function<void (FXChain&)> neutral, engaged;
    };
    const Case cases[] = {
        { "distortGain", [] (FXChain& c) { c.distortGain = 0.005f; }, [] (FXChain& c) { c.distortGain = 0.006f; } },
        { "bitcrushBits", [] (FXChain& c) { c.bitcrushBits = 0.005f; }, [] (FXChain& c) { c.bitcrushBits = 0.006f; } },
        { "degradePercent", [] (FXChain& c) { c.degradePercent = 0.005f; }, [] (FXChain& c) { c.degradePercent = 0.006f; } },
        { "loPassFreq", [] (FXChain& c) { c.loPassFreq = 19900.0f; }, [] (FXChain& c) { c.loPassFreq = 19899.0f; } },
        { "hiPassFreq", [] (FXChain& c) { c.hiPassFreq = 25.0f; }, [] (FXChain& c) { c.hiPassFreq = 25.01f; } },
        { "compThresh", [] (FXChain& c) { c.compThresh = -0.5f; }, [] (FXChain& c) { c.compThresh = -0.51f; } },
        { "limitThresh", [] (FXChain& c) { c.limitThresh = -0.5f; }, [] (FXChain& c) { c.limitThresh = -0.51f; } },
    };
    const int from = chainLatency();
    for (const auto& k : cases)
    {
        const auto neutral = runFreshChain (k.neutral, loudInput());
        const auto engaged = runFreshChain (k.engaged, loudInput());
        EXPECT_EQ (neutral, loudNeutralOutput()) << k.name << " at its neutral end must leave the signal bit-identical";
        bool differs = false;
        for (size_t i = (size_t) from; i < engaged[0].size() && ! differs; ++i)
            differs = engaged[0][i] != loudNeutralOutput()[0][i];
        EXPECT_TRUE (differs) << k.name << " just inside its range must act";
    }
}

TEST (FXChainThresholds, CompressorJustBelowItsNeutralEndCompressesAtFourToOne)
{
    // A steady 0 dBFS-peak square settles at threshold + (level - threshold) / 4.
    const int length = chainLatency() + 40 * testBlock;
    const auto square = makeSignal (2, length, [] (int, int i) { return (i / 50) % 2 == 0 ? 0.9f : -0.9f; });
    auto compressed = runFreshChain ([] (FXChain& c) { c.compThresh = -12.0f; }, square);
    auto plain = runFreshChain ([] (FXChain&) {}, square);
    const int from = length - 8 * testBlock;
    const double levelDb = rmsDb (plain[0], from, length);
    const double expectedDb = -12.0 + (levelDb + 12.0) / 4.0;
    EXPECT_NEAR (rmsDb (compressed[0], from, length), expectedDb, 1.0);
}

TEST (FXChainTrims, TrimsAreGainsAroundAnEngagedStageOnly)
{
    const auto& input = referenceInput();
    const float plus6 = std::pow (10.0f, 6.0f / 20.0f);
    const int from = chainLatency();

    // pitch output trim scales the stretcher's output
    const auto pitchOut = runFreshChain ([] (FXChain& c) { c.setTrimDb (FXChain::pitchStage, 0.0f, 6.0f); }, input);
    for (size_t i = (size_t) from; i < input[0].size(); i += 3)
        ASSERT_FLOAT_EQ (pitchOut[0][i], neutralOutput()[0][i] * plus6);

    // distortion input trim raises the drive's input: tanh(k g y), y = what the stretcher hands on
    const auto driven = runFreshChain (
        [] (FXChain& c)
        {
            c.distortGain = 50.0f;
            c.setTrimDb (FXChain::distortStage, 6.0f, -6.0f);
        },
        input);
    const double k = 1.0 + 19.0 * 0.5;
    for (size_t i = (size_t) from; i < input[0].size(); i += 3)
        ASSERT_NEAR (driven[0][i], std::tanh (k * plus6 * neutralOutput()[0][i]) / plus6, 1e-5);

    // a neutral stage's trims do nothing
    const auto idle = runFreshChain ([] (FXChain& c) { c.setTrimDb (FXChain::loPassStage, 12.0f, -12.0f); }, input);
    EXPECT_EQ (idle, neutralOutput());
}

// ---------------------------------------------------------------------------
// Filter responses measured on sines through the chain, against the same chain
// with the filter neutral (the stretcher's own colour cancels out)

namespace
{
double filterGainDb (float cutoff, bool lowPass, double frequency)
{
    const float rate = 48000.0f;
    FXChain filtered, plain;
    (lowPass ? filtered.loPassFreq : filtered.hiPassFreq) = cutoff;
    filtered.prepare (rate, testBlock, 1);
    plain.prepare (rate, testBlock, 1);
    const int length = filtered.getLatencySamples() + (int) rate / 4;
    const auto sine =
        makeSignal (1, length, [&] (int, int i) { return (float) (0.5 * std::sin (2.0 * pi * frequency * i / rate)); });
    const auto a = runChain (filtered, sine, fixedBlocks (testBlock));
    const auto b = runChain (plain, sine, fixedBlocks (testBlock));
    const int from = length - (int) rate / 8;
    return rmsDb (a[0], from, length) - rmsDb (b[0], from, length);
}
} // namespace

TEST (FXChainFilters, LowAndHighPassAreMinusSixAtCutoffAndFallTwentyFourDbPerOctave)
{
    const double q = 0.707, rate = 48000.0;
    auto expectedDb = [&] (double cutoff, double f, bool lowPass)
    {
        // two identical sections of the bilinear-mapped prototype
        const double w = std::tan (pi * f / rate) / std::tan (pi * cutoff / rate);
        const auto [low, high] = lowAndHighPassPowerAt (w, q);
        return 2.0 * 10.0 * std::log10 (lowPass ? low : high);
    };

    EXPECT_NEAR (filterGainDb (1000.0f, true, 1000.0), -6.0, 0.3);
    EXPECT_NEAR (filterGainDb (1000.0f, false, 1000.0), -6.0, 0.3);

    // one and two octaves into the stop band: the closed form, and about 24 dB per octave
    const double lp2k = filterGainDb (1000.0f, true, 2000.0), lp4k = filterGainDb (1000.0f, true, 4000.0);
    EXPECT_NEAR (lp2k, expectedDb (1000.0, 2000.0, true), 0.3);
    EXPECT_NEAR (lp4k, expectedDb (1000.0, 4000.0, true), 0.3);
    EXPECT_NEAR (lp2k - lp4k, 24.0, 1.5);
    const double hp2k = filterGainDb (4000.0f, false, 2000.0), hp1k = filterGainDb (4000.0f, false, 1000.0);
    EXPECT_NEAR (hp2k, expectedDb (4000.0, 2000.0, false), 0.3);
    EXPECT_NEAR (hp1k, expectedDb (4000.0, 1000.0, false), 0.3);
    EXPECT_NEAR (hp2k - hp1k, 24.0, 1.5);
}

TEST (FXChainCrush, FullCrushLeavesOnlyThreeLevels)
{
    const auto out = runFreshChain ([] (FXChain& c) { c.bitcrushBits = 100.0f; }, referenceInput());
    int nonZero = 0;
    for (const auto& channel : out)
        for (float x : channel)
        {
            ASSERT_TRUE (x == -1.0f || x == 0.0f || x == 1.0f) << x;
            nonZero += x != 0.0f;
        }
    EXPECT_GT (nonZero, 0);
}

// ---------------------------------------------------------------------------
// Degrade: one continuous stream, whatever the host's block sizes

namespace
{
// runs the degrade stage alone over `input`, in blocks of the sizes `split` cycles through
std::vector<float> degradeInBlocks (const std::vector<float>& input, float amount, const std::vector<int>& split)
{
    FXChain chain;
    chain.prepare (48000.0f, 4096, 1);
    std::vector<float> out = input;
    size_t next = 0;
    for (int pos = 0; pos < (int) out.size();)
    {
        const int n = juce::jmin (split[next++ % split.size()], (int) out.size() - pos);
        float* ptrs[] = { out.data() + pos };
        chain.degrade (ptrs, n, amount);
        pos += n;
    }
    return out;
}

double energy (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return sum;
}
} // namespace

TEST (FXChainDegrade, OutputDoesNotDependOnTheBlockSizesAndIsNeverSilent)
{
    const int rate = 48000, length = rate;
    std::vector<float> sine ((size_t) length);
    for (int i = 0; i < length; ++i)
        sine[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 200.0 * i / rate));
    const size_t from = (size_t) length / 4; // past the 1 % rate's interpolation delay
    const double inputEnergy = energy (sine, from);

    const std::vector<std::vector<int>> splits = {
        { 1 }, { 32 }, { 64 }, { 480 }, { 512 }, { 1, 7, 64, 333, 4096, 512, 2, 100 }
    };
    for (float amount : { 1.0f, 30.0f, 50.0f, 90.0f, 99.0f, 100.0f })
    {
        const auto reference = degradeInBlocks (sine, amount, { 4096 });
        const double referenceEnergy = energy (reference, from);
        // a 200 Hz sine lies below even the 1 % rate's Nyquist (240 Hz): it comes through, if softened by the interpolation
        EXPECT_GT (10.0 * std::log10 (referenceEnergy / inputEnergy), -6.0) << amount << " %";
        for (const auto& split : splits)
        {
            const auto out = degradeInBlocks (sine, amount, split);
            std::vector<float> difference (out.size());
            for (size_t i = 0; i < out.size(); ++i)
                difference[i] = out[i] - reference[i];
            EXPECT_NEAR (10.0 * std::log10 (energy (out, from) / referenceEnergy), 0.0, 0.5)
                << amount << " % in blocks of " << split[0];
            EXPECT_LT (10.0 * std::log10 (energy (difference, from) / referenceEnergy + 1e-30), -80.0)
                << amount << " % in blocks of " << split[0];
        }
    }
}

TEST (FXChainDegrade, MatchesTheFrameworksLagrangeInterpolatorsRunOverTheWholeSignal)
{
    // Reference, written differently: the framework's five-point Lagrange
    // interpolators, each given the whole signal in one call.
    const int length = 20000;
    std::vector<float> input ((size_t) length);
    std::mt19937 rng (5u);
    std::uniform_real_distribution<float> u (-0.8f, 0.8f);
    for (auto& x : input)
        x = u (rng);

    for (float amount : { 1.0f, 37.5f, 90.0f })
    {
        const double share = (double) (1.0f - amount / 100.0f); // the chain works out the share in float
        const int reducedCount = (int) ((length - 16) * share);
        std::vector<float> reduced ((size_t) reducedCount);
        juce::Interpolators::Lagrange down, up;
        down.process (1.0 / share, input.data(), reduced.data(), reducedCount);
        const int outCount = (int) ((reducedCount - 16) / share);
        std::vector<float> expected ((size_t) outCount);
        up.process (share, reduced.data(), expected.data(), outCount);

        const auto out = degradeInBlocks (input, amount, { 512, 3, 77 });
        // the stream runs one sample ahead of the two separate passes; they differ by rounding only
        double difference = 0.0, reference = 0.0;
        for (int i = 0; i + 1 < outCount; ++i)
        {
            difference += std::pow ((double) out[(size_t) i] - expected[(size_t) i + 1], 2.0);
            reference += std::pow ((double) expected[(size_t) i + 1], 2.0);
        }
        EXPECT_LT (10.0 * std::log10 (difference / reference + 1e-30), -80.0) << amount << " %";
    }
}
