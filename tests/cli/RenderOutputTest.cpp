// The renderer's output stage: what reaches the file and the report when the
// plug-in produces hostile samples.

#include "RenderOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct QuantiseCase
{
    float sample;
    int bits;
    int expected; // left-justified in 32 bits
    bool clips;
};

class QuantiseTest : public ::testing::TestWithParam<QuantiseCase>
{
};

TEST_P (QuantiseTest, ClipsAtFullScaleAndWritesNonFiniteAsZero)
{
    const auto& c = GetParam();
    int written = 12345;
    const int clipped = quantise (&c.sample, &written, 1, c.bits, nullptr);
    EXPECT_EQ (written, c.expected);
    EXPECT_EQ (clipped, c.clips ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (HostileAndEdgeSamples, QuantiseTest,
                          ::testing::Values (QuantiseCase { 0.5f, 24, 4194304 * 256, false },
                                             QuantiseCase { -1.0f, 24, -8388608 * 256, false },
                                             QuantiseCase { 1.0f, 24, 8388607 * 256, true },
                                             QuantiseCase { 3.0f, 16, 32767 * 65536, true },
                                             QuantiseCase { -3.0f, 16, -32768 * 65536, true }, QuantiseCase { inf, 24, 0, false },
                                             QuantiseCase { -inf, 16, 0, false }, QuantiseCase { nan, 24, 0, false },
                                             QuantiseCase { 1.0e30f, 24, 8388607 * 256, true },
                                             // half a step rounds away from zero on the positive side only: floor (x + 0.5)
                                             QuantiseCase { 1.5f / 32768.0f, 16, 2 * 65536, false }));

TEST (LevelMeterTest, CountsNonFiniteSamplesAndMeasuresTheRest)
{
    const std::vector<float> samples { 0.5f, -0.5f, nan, inf, -inf, 0.5f, -0.5f };
    LevelMeter meter;
    meter.add (samples.data(), 3);
    meter.add (samples.data() + 3, 4);
    EXPECT_EQ (meter.nonFiniteSamples, 3);
    EXPECT_EQ (meter.finiteSamples, 4);
    EXPECT_NEAR (meter.peakDb(), 20.0 * std::log10 (0.5), 1e-9);
    EXPECT_NEAR (meter.rmsDb(), 20.0 * std::log10 (0.5), 1e-9); // a square wave's RMS equals its peak
}

TEST (LevelMeterTest, SilenceAndNothingReadMinusInfinity)
{
    LevelMeter meter;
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
    constexpr int draws = 200000;
    double sum = 0.0, sumOfSquares = 0.0;
    int inner = 0, differentFromOther = 0;
    for (int i = 0; i < draws; ++i)
    {
        const double d = dither.next();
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
    EXPECT_NEAR ((double) inner / draws, 0.75, 0.005);
    EXPECT_GT (differentFromOther, draws - 10);
}
} // namespace
