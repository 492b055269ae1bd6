// The renderer's output stage: what reaches the file and the report when the
// plug-in produces hostile samples.

#include "RenderOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// 24-bit output: the level in the file (the writer keeps the top 24 bits)
struct QuantiseCase
{
    float sample;
    // Signed 24-bit value, full scale being 2^23 = 8388608: a sample of 0.5 gives 4194304 and
    // -0.25 gives -2097152.
    int level;
    // Clipping means a finite sample outside the integer range. -1.0 fits exactly at -8388608, but
    // 1.0 would need 8388608, one above the top level, so it counts. NaN and infinities become 0
    // and don't count.
    bool clips;
};

class QuantiseTest : public ::testing::TestWithParam<QuantiseCase>
{
};

TEST_P (QuantiseTest, ClipsAtFullScaleAndWritesNonFiniteAsZero)
{
    const auto& c = GetParam();
    // A non-zero start value: 12345 >> 8 is 48, so the cases expecting 0 fail if the output is
    // left unwritten.
    int written = 12345;
    const int clipped = quantise (&c.sample, &written, 1, 24, nullptr);
    // The integers are left-justified in 32 bits, as JUCE writers take them, so the low 8 bits are
    // dropped before comparing.
    EXPECT_EQ (written >> 8, c.level);
    EXPECT_EQ (clipped, c.clips ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (HostileAndEdgeSamples, QuantiseTest,
                          ::testing::Values (QuantiseCase { 0.5f, 4194304, false }, QuantiseCase { -0.25f, -2097152, false },
                                             QuantiseCase { -1.0f, -8388608, false }, QuantiseCase { 1.0f, 8388607, true },
                                             QuantiseCase { 3.0f, 8388607, true }, QuantiseCase { -3.0f, -8388608, true },
                                             QuantiseCase { 1.0e30f, 8388607, true }, QuantiseCase { inf, 0, false },
                                             QuantiseCase { -inf, 0, false }, QuantiseCase { nan, 0, false }));

// Undithered files are what JUCE's writer makes of the same floats, so 24-bit
// renders stay byte for byte those of earlier builds and of JUCE hosts.
TEST (QuantiseTest, UnditheredOutputIsJuceWritersOwn)
{
    std::vector<float> samples;
    for (int i = 0; i < 4096; ++i)
        samples.push_back ((float) std::sin (i * 0.37) * (float) (i % 7) * 0.2f); // up to ±1.2: clips too

    auto wavBytes = [&] (bool throughQuantise)
    {
        juce::MemoryBlock bytes;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 24, {}, 0));
        // The writer finds the end of the channel list by its null entry.
        const float* channels[] { samples.data(), nullptr };
        if (throughQuantise)
        {
            std::vector<int> integers (samples.size());
            quantise (samples.data(), integers.data(), (int) samples.size(), 24, nullptr);
            const int* integerChannels[] { integers.data(), nullptr };
            writer->write (integerChannels, (int) samples.size());
        }
        else
        {
            writer->writeFromFloatArrays (channels, 1, (int) samples.size());
        }
        // Destroying the writer completes the WAV header and releases the stream it owns, which
        // writes into the block. This has to happen before the block is returned.
        writer.reset();
        return bytes;
    };
    EXPECT_EQ (wavBytes (true), wavBytes (false));
}

TEST (QuantiseTest, DitheredSixteenBitClipsAndZeroesHostileSamples)
{
    const std::vector<float> samples { 3.0f, -3.0f, nan, inf, -inf };
    std::vector<int> written (samples.size());
    TpdfDither dither (7);
    // Only 3.0 and -3.0 count as clipped; the three non-finite samples don't.
    EXPECT_EQ (quantise (samples.data(), written.data(), (int) samples.size(), 16, &dither), 2);
    EXPECT_EQ (written[0] >> 16, 32767);
    EXPECT_EQ (written[1] >> 16, -32768);
    for (size_t i = 2; i < samples.size(); ++i)
        EXPECT_LE (std::abs (written[i] >> 16), 1) << "sample " << i; // dithered silence: within one step
}

TEST (LevelMeterTest, CountsNonFiniteSamplesAndMeasuresTheRest)
{
    const std::vector<float> samples { 0.5f, -0.5f, nan, inf, -inf, 0.5f, -0.5f };
    LevelMeter meter;
    meter.add (samples.data(), 3);
    // The second call continues the same totals, with a NaN in the first block and both infinities
    // in the second.
    meter.add (samples.data() + 3, 4);
    EXPECT_EQ (meter.nonFiniteSamples, 3);
    EXPECT_EQ (meter.finiteSamples, 4);
    EXPECT_NEAR (meter.peakDb(), 20.0 * std::log10 (0.5), 1e-9);
    // The mean is taken over the 4 finite samples: sqrt (4 * 0.25 / 4) = 0.5, about -6.02 dB.
    // Dividing by all 7 would give about -8.45 dB.
    EXPECT_NEAR (meter.rmsDb(), 20.0 * std::log10 (0.5), 1e-9); // a square wave's RMS equals its peak
}

TEST (LevelMeterTest, SilenceAndNothingReadMinusInfinity)
{
    LevelMeter meter;
    // No samples added yet, so there is no count to divide by; below, the count is 4 but the level
    // is zero.
    EXPECT_EQ (formatDb (meter.peakDb()), "-inf");
    const float silence[4] {};
    meter.add (silence, 4);
    EXPECT_EQ (formatDb (meter.peakDb()), "-inf");
    EXPECT_EQ (formatDb (meter.rmsDb()), "-inf");
    EXPECT_EQ (formatDb (6.0206), "+6.02");
    EXPECT_EQ (formatDb (-9.0309), "-9.03");
}

TEST (TpdfDitherTest, TriangularOverOneStepAndRepeatablePerSeed)
{
    TpdfDither dither (1), again (1), other (2);
    // With this many draws the standard error of the mean is about 0.0009, so the tolerances below
    // are at least five standard errors wide.
    constexpr int draws = 200000;
    double sum = 0.0, sumOfSquares = 0.0;
    int inner = 0, differentFromOther = 0;
    for (int i = 0; i < draws; ++i)
    {
        const double d = dither.next();
        // Each generator is drawn exactly once per pass, which keeps the sequences aligned for
        // comparison.
        ASSERT_EQ (d, again.next());
        ASSERT_GT (d, -1.0);
        ASSERT_LT (d, 1.0);
        differentFromOther += d != other.next() ? 1 : 0;
        sum += d;
        sumOfSquares += d * d;
        inner += std::abs (d) < 0.5 ? 1 : 0;
    }
    // triangular on -1 … 1: mean 0, variance 1/6, three quarters of the mass within ±0.5
    EXPECT_NEAR (sum / draws, 0.0, 0.005);
    EXPECT_NEAR (sumOfSquares / draws, 1.0 / 6.0, 0.003);
    // Each tail beyond 0.5 is a triangle of area 0.5 * 0.5 / 2 = 0.125, leaving 0.75 inside.
    EXPECT_NEAR ((double) inner / draws, 0.75, 0.005);
    // Up to nine chance matches between the two seeds are tolerated.
    EXPECT_GT (differentFromOther, draws - 10);
}
} // namespace
