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

// Converts float samples to the writer's 32-bit left-justified integers and
// returns the number of samples that clipped. Without dither this is JUCE's own
// conversion (full scale 2^31 - 1, cut to the file's bits by the writer); with
// dither (16-bit output) the samples are rounded at the file's `bits` after the
// dither is added (full scale 2^(bits-1)). Values beyond full scale clip,
// non-finite samples become 0.
int quantise (const float* samples, int* destination, int numSamples, int bits, TpdfDither* dither);
