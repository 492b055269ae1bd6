#pragma once

#include "audio/ScrubCurve.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The SCRUBE view's sound: plays the selected slot's sample along its scrub
// curve, over a loop of 1 to 8 bars that is either locked to the host's song
// position or runs freely at its own tempo.
//
// Threads: the message thread publishes slot audio and curves under `lock`
// (pointer swaps and fixed-size copies only); the audio thread tries that lock
// once per block and keeps its previous copies while it is taken. A replaced
// slot buffer is never freed by the audio thread: the engine keeps every
// retired buffer until the audio thread has let go of it and then releases it
// on the message thread.
class SampleScrubEngine
{
public:
    static constexpr int numSlots = 8;
    static constexpr int maxCurvePoints = ScrubCurve::maxPoints;

    using SampleBuffer = juce::AudioBuffer<float>;
    using SharedSample = std::shared_ptr<SampleBuffer>;

    // Fixed-size copy of a curve that the audio thread can take without allocating.
    struct CurveSnapshot
    {
        int numPoints = 2;
        float x[maxCurvePoints] = { 0.0f, 1.0f };
        float y[maxCurvePoints] = { 0.0f, 1.0f };
        float c[maxCurvePoints] = {};
    };

    SampleScrubEngine();
    ~SampleScrubEngine();

    // message thread, audio stopped
    void prepare (double newSampleRate, int outputChannels);

    // Message thread: replace a slot's audio (null or no frames = empty slot) or curve.
    void publishSlotBuffer (int slot, SharedSample buffer);
    void publishSlotCurve (int slot, const CurveSnapshot& snapshot);

    // Audio thread: renders the selected slot into `wet`, overwriting it (silence
    // when nothing plays). The host values are those of the block's first sample.
    void render (float* const* wet, int wetChannels, int numSamples, double hostBpm, double hostPpqPosition,
                 double hostBeatsPerBar, bool hostIsPlaying) noexcept;

    // Audio thread, between two renders: a note starts slot `slot`'s curve from
    // its start. It plays whether the transport runs or not, in bars at the
    // host tempo when Sync is on, else at the Tempo setting; at the curve's end
    // it starts again when Loop is on and stops when it is off. While it plays
    // it takes the place of the switches and the host-synced loop.
    void startNote (int note, int slot) noexcept;
    // The note that started the playback ended: it stops. A negative note stops
    // whatever note plays (notes no longer start the sample).
    void stopNote (int note) noexcept;
    bool isNotePlaying() const noexcept { return notePlaying; }
    // Audio thread, per block: whether the Play switch and the host's transport
    // start the sample (the trigger setting lets them), or notes alone.
    bool switchesPlay = true;

    // Message thread: frees retired slot buffers that the audio thread no longer
    // holds. Runs on its own timer too; returns how many are still held.
    int releaseRetiredBuffers();

    // Settings, written by the processor's parameter listener on any thread and
    // read once per block by the audio thread.
    std::atomic<int> currentSlot { 0 };  // 0 … 7
    std::atomic<int> bars { 1 };         // loop length in bars, 1 … 8
    std::atomic<bool> sync { false };    // locked to the host position
    std::atomic<float> tempo { 120.0f }; // free-running tempo in BPM
    std::atomic<bool> play { false };    // free-running play switch
    std::atomic<bool> loop { true };     // free-running playback repeats
    std::atomic<float> gainDb { 0.0f };  // sample gain in dB

    // For the curve editor's play head, polled by the sample panel.
    std::atomic<float> scrubPosition { 0.0f }; // loop position x of the sample last rendered
    std::atomic<bool> scrubActive { false };   // whether the last block played the sample

    // state, for the processor and tests
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    double getPhase() const noexcept { return phase; }
    bool isRunning() const noexcept { return running; }

    // A synced loop follows the host's song position smoothly: a disagreement of
    // up to this much (host play heads jitter by a millisecond or so) is worked
    // off by a slight change of speed over followSeconds, never by a jump...
    static constexpr double resyncThresholdSeconds = 0.005;
    static constexpr double followSeconds = 1.0;
    // ...while a larger one is a real relocation (a host loop, the user moving
    // the play head): the loop re-syncs at once and crossfades from where it was.
    static constexpr double resyncFadeSeconds = 0.005;

private:
    void takeSelectedSlot() noexcept;
    void retire (SharedSample buffer);

    double sampleRate = 44100.0;
    int numChannels = 2;

    juce::SpinLock lock; // guards slotBuffers and slotSnapshots
    std::array<SharedSample, numSlots> slotBuffers;
    std::array<CurveSnapshot, numSlots> slotSnapshots;

    // the audio thread's copies of the selected slot
    SharedSample currentBuffer;
    CurveSnapshot currentSnapshot;

    double phase = 0.0; // free-running loop position, 0 … 1
    bool lastPlay = false;
    bool running = false;

    // playback started by a note: its slot and note; it runs from `phase`
    bool notePlaying = false;
    int noteSlot = 0;
    int playingNote = -1;

    // synced loop: the song position (quarter notes) the next block plays from,
    // valid while followingHost
    bool followingHost = false;
    double followedPpq = 0.0;
    // after a re-sync: the song position the loop left, still sounding while it fades out
    double fadingPpq = 0.0;
    int resyncFadeSamples = 0;
    int resyncFadeRemaining = 0;

    // Message thread: buffers taken out of slotBuffers that the audio thread may still hold.
    juce::CriticalSection retiredLock;
    std::vector<SharedSample> retiredBuffers;

    struct RetiredBufferTimer : juce::Timer
    {
        explicit RetiredBufferTimer (SampleScrubEngine& e) : engine (e) {}
        void timerCallback() override;
        SampleScrubEngine& engine;
    };
    RetiredBufferTimer retiredBufferTimer { *this };

    JUCE_DECLARE_NON_COPYABLE (SampleScrubEngine)
};

// The fixed-size copy of a curve: its first 64 points.
SampleScrubEngine::CurveSnapshot makeCurveSnapshot (const ScrubCurve& curve) noexcept;

// Sample position (0 … 1) of a curve at loop position x: flat before the first
// and after the last point; each segment bends by its left point's curvature c
// as t' = (e^(6ct) - 1) / (e^(6c) - 1). Double precision: times the frame count
// of a 60 s sample, a float position would be off by a good part of a frame.
double evaluateScrubCurve (const SampleScrubEngine::CurveSnapshot& curve, double x) noexcept;

// Four-point cubic through the frames around position p (in frames, 0 … len - 1)
// of one channel, with the neighbours clamped at the ends.
float interpolateSampleFrame (const float* frames, int length, double p) noexcept;
