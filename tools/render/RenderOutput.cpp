/*
 * Covers the path from a format name on the command line to integers ready for a writer, with
 * level metering beside it. LevelMeter gathers running sums over repeated add calls, and its dB
 * readings are worked out from them on demand. quantise has two routes, picked by whether a dither
 * source is passed, and returns its clip count to the caller.
 */
#include "RenderOutput.h"

#include <cmath>
#include <limits>

std::optional<SampleFormat> parseSampleFormat (const juce::String& text)
{
    if (text == "f32")
        return SampleFormat::float32;
    if (text == "24")
        return SampleFormat::int24;
    if (text == "16")
        return SampleFormat::int16;
    return std::nullopt;
}

int bitsPerSample (SampleFormat format)
{
    switch (format)
    {
    case SampleFormat::float32:
        return 32;
    case SampleFormat::int16:
        return 16;
    case SampleFormat::int24:
        break;
    }
    // Only int24 breaks out of the switch to get here, so each format has a case and no default is
    // needed.
    return 24;
}

void LevelMeter::add (const float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = samples[i];
        // One NaN would turn the sum into NaN for good, so such samples are counted and left out.
        if (! std::isfinite (x))
        {
            ++nonFiniteSamples;
            continue;
        }
        peak = std::max (peak, std::abs (x));
        sumOfSquares += x * x;
        ++finiteSamples;
    }
}

double LevelMeter::peakDb() const
{
    // Zero has no logarithm, so silence is answered apart; a peak of 0.5 gives -6.02.
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
}

double LevelMeter::rmsDb() const
{
    if (finiteSamples == 0 || sumOfSquares <= 0.0)
        return -std::numeric_limits<double>::infinity();
    // The factor is 10 because the mean is still squared; a mean of 0.5 gives -3.01.
    return 10.0 * std::log10 (sumOfSquares / (double) finiteSamples);
}

juce::String formatDb (double db)
{
    if (! std::isfinite (db))
        return db > 0.0 ? "+inf" : "-inf";
    return (db >= 0.0 ? "+" : "") + juce::String (db, 2);
}

double TpdfDither::next()
{
    // A difference of two 0 … 1 draws has the same triangular spread as a sum of two ±0.5 values,
    // centred on zero.
    return random.nextUniform() - random.nextUniform();
}

int quantise (const float* samples, int* destination, int numSamples, int bits, TpdfDither* dither)
{
    constexpr double intMax = (double) std::numeric_limits<int>::max();
    int clipped = 0;

    if (dither == nullptr)
    {
        // JUCE's own conversion (as in every JUCE writer), so undithered files stay
        // byte for byte what the renderer and hosts built with JUCE write; only
        // non-finite samples, which it leaves to chance, become 0
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = std::isfinite (samples[i]) ? (double) samples[i] : 0.0;
            if (x >= 1.0 || x < -1.0)
                ++clipped;
            destination[i] = x <= -1.0  ? std::numeric_limits<int>::min()
                             : x >= 1.0 ? std::numeric_limits<int>::max()
                                        : juce::roundToInt (intMax * x);
        }
        return clipped;
    }

    const double fullScale = std::ldexp (1.0, bits - 1);
    const double lowest = -fullScale, highest = fullScale - 1.0;
    // For 16 bits this is 65536, which moves the sample into the upper half of the int.
    const int leftJustify = 1 << (32 - bits);
    for (int i = 0; i < numSamples; ++i)
    {
        // a sample clips when plain rounding would leave the range; dither alone never counts
        const double scaled = std::isfinite (samples[i]) ? (double) samples[i] * fullScale : 0.0;
        // At 16 bits an input of 1.0 scales to 32768, past 32767.5, and counts.
        if (scaled >= highest + 0.5 || scaled < lowest - 0.5)
            ++clipped;
        const double level = std::floor (scaled + dither->next() + 0.5);
        // The limit must precede the multiplication: -32768 * 65536 is exactly the lowest int.
        destination[i] = (int) juce::jlimit (lowest, highest, level) * leftJustify;
    }
    return clipped;
}
