#pragma once

#include "SplitMix64.h"

#include <juce_core/juce_core.h>

#include <optional>

// How the renderer stores samples: 32-bit float keeps levels above 0 dBFS and
// non-finite samples as they are; the integer formats clip at full scale.
enum class SampleFormat
{
    float32,
    int24,
    int16
};

std::optional<SampleFormat> parseSampleFormat (const juce::String& text); // "f32", "24", "16"
int bitsPerSample (SampleFormat format);

// Peak, RMS and non-finite count of everything written to one output; peak and
// RMS are taken over the finite samples of all channels.
struct LevelMeter
{
    void add (const float* samples, int numSamples);
    void addClipped (juce::int64 count) { clippedSamples += count; }

    double peakDb() const; // dBFS, -infinity for silence
    double rmsDb() const;  // dBFS of the plain RMS: a full-scale sine reads -3.01

    double peak = 0.0;
    double sumOfSquares = 0.0;
    juce::int64 finiteSamples = 0;
    juce::int64 nonFiniteSamples = 0;
    juce::int64 clippedSamples = 0; // integer formats only: samples beyond full scale
};

// "+6.02", "-9.03", "-inf"
juce::String formatDb (double db);

// TPDF dither for one channel: the sum of two independent uniform values of
// ±0.5 LSB, so the noise is triangular over ±1 LSB and its power does not
// follow the signal. Deterministic for a seed, so a file rendered alone and in
// a batch gets the same noise.
class TpdfDither
{
public:
    explicit TpdfDither (juce::uint64 seed) : random (seed) {}
    double next(); // in LSB, -1 … 1

private:
    SplitMix64 random;
};

// Converts float samples to the writer's integers: full scale is 2^(bits-1),
// values beyond it clip, non-finite samples become 0; the result is left-justified
// in 32 bits as JUCE's writers expect. Dither (16-bit output) is added before
// rounding. Returns the number of samples that clipped.
int quantise (const float* samples, int* destination, int numSamples, int bits, TpdfDither* dither);
