#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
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
//
// Pitch 0 is untouched: once the pitch has rested at 0 for a moment, the output
// crossfades (equal power) to the input delayed by exactly the latency, taken
// from a history of the recent input, and the stretcher stops being fed. When
// the pitch leaves 0 again the stretcher is reset and primed from that history,
// so its pitched sound arrives when a stretcher that ran all along would have
// delivered it, and the output crossfades back. A pitch that only passes
// through 0 never reaches the stretcher as 0, so a sweep does not dip.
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
    static constexpr int maxChannels = 8;
    static constexpr double highestPitchScale = 2.0;
    // re-alignment after a pitch change crossfades over 5 ms so it never clicks
    static constexpr double realignFadeSeconds = 0.005;
    // switching between the stretcher and the untouched input crossfades over 10 ms
    static constexpr double neutralFadeSeconds = 0.01;
    // how long the pitch must rest at 0 before the untouched input takes over; a
    // pitch passing through 0 during a glide stays with the stretcher
    static constexpr double neutralHoldSeconds = 0.02;

    // true while the stretcher is fed (pitch away from 0, or its sound still due at the output)
    bool isStretcherRunning() const noexcept { return stretcherRunning; }

    // audio thread (or before the first block). Low latency takes the stretcher
    // out: the input passes undelayed; the history keeps filling, so leaving the
    // mode plays the input a latency late at once and brings the pitch back as
    // leaving 0 does. The caller fades its output around the switch.
    void setLowLatency (bool shouldBeLow) noexcept;
    bool isLowLatency() const noexcept { return lowLatency; }

private:
    void restartFromHistory (int64_t inputIndex, float semitones) noexcept;
    void feedStretcher (float* const* channels, int numSamples) noexcept;
    void feedFromHistory (int numSamples) noexcept;
    void readStretcherOutput (float* const* out, int numSamples) noexcept;
    void scheduleSwitch (int64_t outputIndex, bool toStretcher) noexcept;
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

    // Recent input, for the untouched output (read `latencySamples` back) and to
    // prime a restarted stretcher; input sample n lives at n & historyMask.
    juce::AudioBuffer<float> history;
    int64_t historyMask = 0;
    int64_t inputCount = 0; // input samples taken so far; also the index of the next output sample
    int64_t fedCount = 0;   // input index of the next sample the stretcher gets from the history
    bool stretcherRunning = true;
    bool lowLatency = false;
    int primePad = 0;         // history samples a restarted stretcher gets before the restart point
    int64_t restartPoint = 0; // input index the restarted stretcher's stream starts at (after its pad)
    static constexpr int catchUpBlocks = 3;
    juce::AudioBuffer<float> stretcherOut; // the stretcher's share of a block, blockSize per channel

    // pitch 0 as the user set it, and since which input sample
    bool atNeutral = false;
    int64_t neutralSince = 0;
    bool neutralCommitted = false; // rested at 0 long enough: the untouched input is due
    int holdSamples = 1;

    // Switches between stretcher and untouched input, in output samples, due in
    // order; each is an input-time change of state delayed by the latency.
    struct Switch
    {
        int64_t at = 0;
        bool toStretcher = false;
    };
    static constexpr int maxSwitches = 64;
    std::array<Switch, maxSwitches> switches {};
    int switchHead = 0, switchCount = 0;
    bool stretcherAudible = true; // where the output is going (or has gone)
    float stretcherShare = 1.0f;  // 0 untouched input ... 1 stretcher, before the equal-power law
    float shareStep = 1.0f;       // change of the share per sample during a switch

    JUCE_DECLARE_NON_COPYABLE (PitchShifter)
};
