#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

// Pitch scale of a shift in semitones (2^(semitones / 12)).
double pitchScaleForSemitones (float semitones);

// The pitch, in semitones, of step 0 ... 2400 of the pitch parameter's 0.01-semitone grid from -12.
float pitchStepSemitones (int step);

// The pitch stage of the FX chain: Rubber Band's real-time stretcher (R3 "finer"
// engine, high-consistency pitch mode) behind an output queue that gives the
// wet path a true, constant delay.
//
// Why the queue: the stretcher delivers its output in bursts, its own delay
// moves with the pitch (its start delay is about 2048 / pitch scale samples at
// 48 kHz), and a block it cannot fill would otherwise have to be silent. So the
// stretcher is primed with its preferred start pad of zeros in prepare, all it
// delivers goes into the queue, and each block reads the queue at the position
// that puts input sample n at output sample n + latency. The latency is sized
// for the lowest pitch (the largest start delay) plus the stretcher's own
// buffering, so it holds for every pitch and every split of the host's blocks.
// When the pitch changes, the read position moves by the change in start delay
// (with a short crossfade), once the audio made at the new pitch reaches it.
class PitchShifter
{
public:
    PitchShifter();
    ~PitchShifter();

    // message thread, audio stopped. Creates a new stretcher, runs it once over
    // the whole pitch range (so its resampler allocates here rather than on the
    // audio thread), then resets and primes it at `semitones`.
    void prepare (double sampleRate, int maxBlockSize, int numChannels, float semitones);

    // audio thread. Shifts `numSamples` (at most the prepared block size) of
    // every channel in place; the output is the input `getLatencySamples()` late.
    // A new `semitones` is applied here, at the start of the block, because the
    // stretcher must not change its pitch while it processes.
    void process (float* const* channels, int numSamples, float semitones) noexcept;

    // samples of delay from input to output, constant until the next prepare
    int getLatencySamples() const noexcept { return latencySamples; }

    // samples that were due while the stretcher had not yet delivered them and
    // so went out silent (never expected with the latency above; counted so
    // tests and tools can prove it)
    int64_t getLateSamples() const noexcept { return lateSamples; }

    // the pitch, in semitones, the stretcher runs at now
    float getAppliedSemitones() const noexcept { return appliedSemitones; }

    // the stretcher's lowest pitch scale (-12 semitones), which has the largest delay
    static constexpr double lowestPitchScale = 0.5;
    static constexpr double highestPitchScale = 2.0;
    // re-alignment after a pitch change crossfades over 5 ms so it never clicks
    static constexpr double realignFadeSeconds = 0.005;

private:
    void retrieveIntoQueue() noexcept;
    float queueSample (int channel, int64_t streamIndex) noexcept;
    void feedSilence (int numSamples);
    int measureAlignmentOffset (int startPad);

    std::unique_ptr<RubberBand::RubberBandStretcher> pitchShifter;
    int blockSize = 0;
    int numChannels = 0;

    std::vector<std::vector<float>> pitchOutBuffers; // what the stretcher hands back, blockSize per channel
    std::vector<float*> pitchInPtrs;
    std::vector<float*> pitchOutPtrs;

    // Output queue: stream index m (counted from the first sample the stretcher
    // delivered after its reset) lives at m & queueMask.
    juce::AudioBuffer<float> queue;
    int64_t queueMask = 0;
    int64_t writtenCount = 0; // stream samples delivered so far
    int64_t readPos = 0;      // stream index of the next output sample (negative while primed silence plays)

    int latencySamples = 0;
    // samples the stretcher's real delay exceeds its reported start delay (measured in prepare)
    int alignmentOffset = 0;
    static constexpr int maxAlignmentOffset = 512;
    float appliedSemitones = 0.0f;
    int appliedStartDelay = 0;

    // a pending move of the read position, taken when reading reaches the audio made at the new pitch
    int pendingShift = 0;
    int64_t pendingFrom = 0;
    // crossfade from the old read position to the new one
    int fadeSamples = 1;
    int fadePos = 0;
    bool fading = false;
    int64_t fadeFromPos = 0;

    int64_t lateSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (PitchShifter)
};
