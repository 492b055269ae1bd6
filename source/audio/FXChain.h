#pragma once

#include "audio/DegradeResampler.h"
#include "audio/PitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

// Pure conversions of the chain, free so they can be checked alone.
namespace FXMath
{
// filters are two identical sections of this Q in series: fourth order, 24 dB/octave, about -6 dB at the cutoff
constexpr float filterQ = 0.707f;

// normalised biquad coefficients { b0, b1, b2, a1, a2 } (a0 = 1), single precision
std::array<float, 5> lowPassCoefficients (float frequency, float sampleRate);
std::array<float, 5> highPassCoefficients (float frequency, float sampleRate);

// distortion drive k = 1 + 19 * amount / 100 (1 ... 20); a sample x becomes tanh(k x)
float distortionDrive (float distortGain);
// bit crush step count per unit q = 2^(15 - 15 * amount / 100); a sample x becomes floor(x q + 0.5) / q
float bitcrushSteps (float bitcrushBits);
inline float crushSample (float x, float steps)
{
    return std::floor (x * steps + 0.5f) / steps;
}
// degrade: the reduced rate as a share of the full rate, r = 1 - percent / 100, never below 1 %
float degradeRateShare (float degradePercent);

float gainFromDb (float db);
} // namespace FXMath

// The FX chain: pitch -> distort -> crush -> degrade -> lowPass -> highPass ->
// compressor -> limiter, each but the pitch shifter skipped at its neutral
// setting. Each stage has an input and an output trim, applied only while the
// stage runs (the pitch stage always runs).
//
// Threads: the settings below are written by the processor's parameter
// listener on any thread and read by the audio thread once per block; filter
// coefficients, thresholds and the pitch scale are applied by the audio thread
// itself at the start of a block when they changed.
class FXChain
{
public:
    enum Stage
    {
        pitchStage,
        distortStage,
        bitcrushStage,
        degradeStage,
        loPassStage,
        hiPassStage,
        compStage,
        limitStage,
        numStages
    };

    // neutral ends: at or beyond these a stage is skipped
    static constexpr float neutralAmount = 0.005f;       // distortGain, bitcrushBits, degradePercent (percent)
    static constexpr float loPassNeutralFreq = 19900.0f; // Hz, runs below
    static constexpr float hiPassNeutralFreq = 25.0f;    // Hz, runs above
    static constexpr float dynamicsNeutralDb = -0.5f;    // compThresh, limitThresh: run below

    static constexpr float compAttackMs = 10.0f;
    static constexpr float compReleaseMs = 100.0f;
    static constexpr float compRatio = 4.0f;
    static constexpr float limitReleaseMs = 50.0f;

    FXChain() = default;

    // message thread, audio stopped
    void prepare (float newSampleRate, int samplesPerBlock, int channels);

    // audio thread: processes the first `numSamples` (at most the prepared block
    // size) of `numChannels` channels of `wet` in place
    void process (juce::AudioBuffer<float>& wet, int numSamples) noexcept;

    // delay of the processed signal in samples (the pitch shifter's, true and
    // constant); valid from prepare to the next prepare
    int getLatencySamples() const noexcept { return pitchShifter.getLatencySamples(); }
    // delay in low latency, where the pitch shifter is out: no other stage delays the signal
    static constexpr int lowLatencySamples = 0;
    // audio thread (or before the first block): takes the pitch shifter out of the path or puts it back
    void setLowLatency (bool shouldBeLow) noexcept { pitchShifter.setLowLatency (shouldBeLow); }
    const PitchShifter& getPitchShifter() const noexcept { return pitchShifter; }

    // trims in dB, stored as gains; any thread
    void setTrimDb (Stage stage, float inputDb, float outputDb) noexcept;

    // Single stages on the first `numSamples` of `numChannels` channels, in
    // place, without trims; audio thread (the chain calls them, tests too).
    void distort (float* const* channels, int numSamples, float amount) noexcept;
    void crush (float* const* channels, int numSamples, float amount) noexcept;
    void degrade (float* const* channels, int numSamples, float amount) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumChannels() const noexcept { return numChannels; }

    // Settings, in the parameters' units, clamped by the processor.
    std::atomic<float> pitchAmt { 0.0f };       // semitones, -12 ... 12
    std::atomic<float> distortGain { 0.0f };    // percent
    std::atomic<float> bitcrushBits { 0.0f };   // crush amount in percent, not a bit count
    std::atomic<float> degradePercent { 0.0f }; // 0 ... 99
    std::atomic<float> loPassFreq { 20000.0f }; // Hz
    std::atomic<float> hiPassFreq { 20.0f };    // Hz
    std::atomic<float> compThresh { 0.0f };     // dB
    std::atomic<float> limitThresh { 0.0f };    // dB

private:
    struct Trim
    {
        std::atomic<float> inputGain { 1.0f };
        std::atomic<float> outputGain { 1.0f };
    };

    using Section = juce::dsp::IIR::Filter<float>;

    // audio thread (and prepare): write the coefficients into both sections of every channel
    void _updateLoPassCoefs() noexcept;
    void _updateHiPassCoefs() noexcept;
    void applyChangedSettings() noexcept;

    static void filter (std::vector<std::array<Section, 2>>& sections, float* const* channels, int numSamples) noexcept;
    void compress (float* const* channels, int numSamples) noexcept;
    void limit (float* const* channels, int numSamples) noexcept;
    void applyGain (float* const* channels, int numSamples, float gain) const noexcept;

    float sampleRate = 44100.0f;
    int blockSize = 0;
    int numChannels = 0;

    PitchShifter pitchShifter;

    // one continuous down-and-up resampler per channel
    std::vector<DegradeResampler> degradeResamplers;

    std::vector<std::array<Section, 2>> loPassFilters;
    std::vector<std::array<Section, 2>> hiPassFilters;
    // one coefficient set per filter type, shared by every section, written only by the audio thread after prepare
    juce::dsp::IIR::Coefficients<float>::Ptr loPassCoefs;
    juce::dsp::IIR::Coefficients<float>::Ptr hiPassCoefs;
    float appliedLoPassFreq = -1.0f;
    float appliedHiPassFreq = -1.0f;

    juce::dsp::Compressor<float> compressor;
    juce::dsp::Limiter<float> limiter;
    float appliedCompThresh = 1.0f; // outside the range, so the first block applies
    float appliedLimitThresh = 1.0f;

    std::array<Trim, numStages> trims;
};
