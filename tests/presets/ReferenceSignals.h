#pragma once

// Broadband reference material the factory library is measured with: pink noise
// at a mix level, steady or shaped into drum-like hits.

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace ReferenceSignals
{
// a mix level: where a track's RMS sits with headroom left for its peaks
constexpr double mixLevelRmsDb = -18.0;

inline double rmsDb (const float* samples, int numSamples)
{
    double sumSquares = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sumSquares += (double) samples[i] * samples[i];
    return 10.0 * std::log10 (sumSquares / juce::jmax (1, numSamples) + 1.0e-30);
}

inline void scaleToRmsDb (std::vector<double>& signal, double targetRmsDb)
{
    double sumSquares = 0.0;
    for (auto sample : signal)
        sumSquares += sample * sample;
    const double scale = std::pow (10.0, targetRmsDb / 20.0) / std::sqrt (sumSquares / (double) signal.size());
    for (auto& sample : signal)
        sample *= scale;
}

// Pink noise (Paul Kellet's refined filter over white noise), unscaled.
inline std::vector<double> rawPinkNoise (int numSamples, unsigned seed)
{
    juce::Random random ((juce::int64) seed);
    std::vector<double> pink ((size_t) numSamples);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& sample : pink)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        sample = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
    }
    return pink;
}

inline std::vector<float> toFloat (const std::vector<double>& signal)
{
    return std::vector<float> (signal.begin(), signal.end());
}

// Steady pink noise at the given RMS level.
inline std::vector<float> pinkNoise (int numSamples, unsigned seed, double targetRmsDb = mixLevelRmsDb)
{
    auto pink = rawPinkNoise (numSamples, seed);
    scaleToRmsDb (pink, targetRmsDb);
    return toFloat (pink);
}

// Pink noise struck like a drum loop: a hit every `hitSeconds`, each decaying
// exponentially with `decaySeconds`, the whole at the given RMS level. Its peaks
// stand well above its body, which is what dynamics stages and crushers react to.
inline std::vector<float> pinkNoiseHits (int numSamples, double sampleRate, double hitSeconds, double decaySeconds, unsigned seed,
                                         double targetRmsDb = mixLevelRmsDb)
{
    auto pink = rawPinkNoise (numSamples, seed);
    const double hitPeriod = hitSeconds * sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        const double sinceHit = std::fmod ((double) i, hitPeriod) / sampleRate;
        pink[(size_t) i] *= std::exp (-sinceHit / decaySeconds);
    }
    scaleToRmsDb (pink, targetRmsDb);
    return toFloat (pink);
}
} // namespace ReferenceSignals
