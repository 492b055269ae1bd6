#include "audio/FXChain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace FXMath
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // the bilinear transform's tangent blows up at Nyquist; keep cutoffs just below it at low sample rates
    constexpr float highestCutoffShareOfRate = 0.49f;

    float safeCutoff (float frequency, float sampleRate)
    {
        return juce::jmin (frequency, highestCutoffShareOfRate * sampleRate);
    }
} // namespace

std::array<float, 5> lowPassCoefficients (float frequency, float sampleRate)
{
    const float n = 1.0f / std::tan (pi * safeCutoff (frequency, sampleRate) / sampleRate);
    const float nOverQ = n / filterQ;
    const float c = 1.0f / (1.0f + nOverQ + n * n);
    return { c, 2.0f * c, c, 2.0f * c * (1.0f - n * n), c * (1.0f - nOverQ + n * n) };
}

std::array<float, 5> highPassCoefficients (float frequency, float sampleRate)
{
    const float n = std::tan (pi * safeCutoff (frequency, sampleRate) / sampleRate);
    const float nOverQ = n / filterQ;
    const float c = 1.0f / (1.0f + nOverQ + n * n);
    return { c, -2.0f * c, c, 2.0f * c * (n * n - 1.0f), c * (1.0f - nOverQ + n * n) };
}

float distortionDrive (float distortGain)
{
    return 1.0f + 19.0f * distortGain / 100.0f;
}

float bitcrushSteps (float bitcrushBits)
{
    return std::pow (2.0f, 15.0f - 15.0f * bitcrushBits / 100.0f);
}

float degradeRateShare (float degradePercent)
{
    return juce::jlimit ((float) DegradeResampler::minRateShare, 1.0f, 1.0f - degradePercent / 100.0f);
}

float gainFromDb (float db)
{
    // the trims have no silent end: every level is a gain
    return juce::Decibels::decibelsToGain (db, std::numeric_limits<float>::lowest());
}
} // namespace FXMath

void FXChain::prepare (float newSampleRate, int samplesPerBlock, int channels)
{
    sampleRate = newSampleRate;
    blockSize = juce::jmax (1, samplesPerBlock);
    numChannels = juce::jmax (1, channels);

    pitchShifter.prepare ((double) sampleRate, blockSize, numChannels, pitchAmt.load());

    degradeResamplers.assign ((size_t) numChannels, DegradeResampler {});

    // second-order placeholders, so every section sizes its state for order 2 here and never on the audio thread
    loPassCoefs = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    hiPassCoefs = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    loPassFilters.resize ((size_t) numChannels);
    hiPassFilters.resize ((size_t) numChannels);
    for (auto& pair : loPassFilters)
        for (auto& section : pair)
        {
            section.coefficients = loPassCoefs;
            section.reset();
        }
    for (auto& pair : hiPassFilters)
        for (auto& section : pair)
        {
            section.coefficients = hiPassCoefs;
            section.reset();
        }

    const juce::dsp::ProcessSpec spec { (double) sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
    compressor.prepare (spec);
    compressor.setAttack (compAttackMs);
    compressor.setRelease (compReleaseMs);
    compressor.setRatio (compRatio);
    appliedCompThresh = compThresh.load();
    compressor.setThreshold (appliedCompThresh);

    limiter.prepare (spec);
    appliedLimitThresh = limitThresh.load();
    limiter.setThreshold (appliedLimitThresh);
    limiter.setRelease (limitReleaseMs);

    appliedLoPassFreq = loPassFreq.load();
    appliedHiPassFreq = hiPassFreq.load();
    _updateLoPassCoefs();
    _updateHiPassCoefs();
}

void FXChain::setTrimDb (Stage stage, float inputDb, float outputDb) noexcept
{
    // 0 dB must give exactly 1 so untrimmed stages stay bit-identical
    trims[(size_t) stage].inputGain = inputDb == 0.0f ? 1.0f : FXMath::gainFromDb (inputDb);
    trims[(size_t) stage].outputGain = outputDb == 0.0f ? 1.0f : FXMath::gainFromDb (outputDb);
}

void FXChain::_updateLoPassCoefs() noexcept
{
    if (sampleRate <= 0.0f || loPassCoefs == nullptr)
        return;
    const auto k = FXMath::lowPassCoefficients (appliedLoPassFreq, sampleRate);
    std::copy (k.begin(), k.end(), loPassCoefs->getRawCoefficients());
}

void FXChain::_updateHiPassCoefs() noexcept
{
    if (sampleRate <= 0.0f || hiPassCoefs == nullptr)
        return;
    const auto k = FXMath::highPassCoefficients (appliedHiPassFreq, sampleRate);
    std::copy (k.begin(), k.end(), hiPassCoefs->getRawCoefficients());
}

void FXChain::applyChangedSettings() noexcept
{
    if (const float f = loPassFreq.load(); f != appliedLoPassFreq)
    {
        appliedLoPassFreq = f;
        _updateLoPassCoefs();
    }
    if (const float f = hiPassFreq.load(); f != appliedHiPassFreq)
    {
        appliedHiPassFreq = f;
        _updateHiPassCoefs();
    }
    if (const float t = compThresh.load(); t != appliedCompThresh)
    {
        appliedCompThresh = t;
        compressor.setThreshold (t);
    }
    if (const float t = limitThresh.load(); t != appliedLimitThresh)
    {
        appliedLimitThresh = t;
        limiter.setThreshold (t);
    }
}

void FXChain::applyGain (float* const* channels, int numSamples, float gain) const noexcept
{
    if (gain == 1.0f)
        return;
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
}

void FXChain::process (juce::AudioBuffer<float>& wet, int numSamples) noexcept
{
    if (blockSize <= 0 || numSamples <= 0)
        return;
    jassert (numSamples <= blockSize && wet.getNumChannels() >= numChannels);
    numSamples = juce::jmin (numSamples, blockSize);

    applyChangedSettings();
    float* const* channels = wet.getArrayOfWritePointers();

    // each stage: input trim, the stage, output trim; skipped as a whole at its neutral setting
    auto stage = [this, channels, numSamples] (Stage which, auto&& run)
    {
        const auto& trim = trims[(size_t) which];
        applyGain (channels, numSamples, trim.inputGain.load());
        run();
        applyGain (channels, numSamples, trim.outputGain.load());
    };

    stage (pitchStage, [&] { pitchShifter.process (channels, numSamples, pitchAmt.load()); });

    if (const float amount = distortGain.load(); amount > neutralAmount)
        stage (distortStage, [&] { distort (channels, numSamples, amount); });

    if (const float amount = bitcrushBits.load(); amount > neutralAmount)
        stage (bitcrushStage, [&] { crush (channels, numSamples, amount); });

    if (const float amount = degradePercent.load(); amount > neutralAmount)
        stage (degradeStage, [&] { degrade (channels, numSamples, amount); });

    if (appliedLoPassFreq < loPassNeutralFreq)
        stage (loPassStage, [&] { filter (loPassFilters, channels, numSamples); });

    if (appliedHiPassFreq > hiPassNeutralFreq)
        stage (hiPassStage, [&] { filter (hiPassFilters, channels, numSamples); });

    if (appliedCompThresh < dynamicsNeutralDb)
        stage (compStage, [&] { compress (channels, numSamples); });

    if (appliedLimitThresh < dynamicsNeutralDb)
        stage (limitStage, [&] { limit (channels, numSamples); });
}

void FXChain::distort (float* const* channels, int numSamples, float amount) noexcept
{
    const float drive = FXMath::distortionDrive (amount);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = std::tanh (drive * channels[c][i]);
}

void FXChain::crush (float* const* channels, int numSamples, float amount) noexcept
{
    const float steps = FXMath::bitcrushSteps (amount);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = FXMath::crushSample (channels[c][i], steps);
}

void FXChain::degrade (float* const* channels, int numSamples, float amount) noexcept
{
    const double share = (double) FXMath::degradeRateShare (amount);
    for (int c = 0; c < numChannels; ++c)
        degradeResamplers[(size_t) c].process (channels[c], numSamples, share);
}

void FXChain::filter (std::vector<std::array<Section, 2>>& sections, float* const* channels, int numSamples) noexcept
{
    for (size_t c = 0; c < sections.size(); ++c)
    {
        auto& [first, second] = sections[c];
        float* samples = channels[c];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = second.processSample (first.processSample (samples[i]));
        first.snapToZero();
        second.snapToZero();
    }
}

void FXChain::compress (float* const* channels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = compressor.processSample (c, channels[c][i]);
}

void FXChain::limit (float* const* channels, int numSamples) noexcept
{
    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
    limiter.process (juce::dsp::ProcessContextReplacing<float> (block));
}
