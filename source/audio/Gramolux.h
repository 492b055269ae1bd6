#pragma once

#include "midi/NoteTriggers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Read position into the recording of a turntable gesture, t samples into a
// gesture of L samples. The playback speed falls from normal speed to a halt
// over the braking phase and rises back over the spin-up phase; `depthPercent`
// sets the linear share of the speed curve, `shapePercent` the exponent of the
// rest. Modes: 0 "Scratch", 1 "Tape Stop", 2 "Tape Start". Double precision:
// gestures last up to 24 s, where a float position is off by a good part of a sample.
double turntableReadPosition (int t, int L, int modeIndex, float shapePercent, float depthPercent, float offsetPercent);

// Gesture length of one note value in quarter-note beats ("1 BAR" is always 4).
float noteValueBeats (int noteIndex);

// The turntable effect of the LIVE view: records the live input from the start
// of each gesture and plays the recording back at a varying speed, like a hand
// on a record: a scratch, a tape stop or a tape start. Gestures last the speed
// time and restart every refresh time.
class Gramolux
{
public:
    enum Mode
    {
        scratch = 0,
        tapeStop = 1,
        tapeStart = 2
    };

    // the recording holds this many seconds; longer gestures are cut to fit
    static constexpr float captureSeconds = 24.0f;

    Gramolux() = default;

    // message thread, audio stopped
    void prepare (float newSampleRate, int samplesPerBlock, int outputChannels);

    // audio thread. `channels` holds the input-gained block and receives the
    // effect signal; `dryGain` receives the per-sample gain with which the dry
    // signal re-enters later. With the grid alone both are untouched while the
    // transport is stopped. `notes` (in sample order, offsets inside the block)
    // start and release gestures when `triggerSource` lets notes start them;
    // they then run whether the transport plays or not, at `hostBpm`.
    void process (float* const* channels, int channelCount, float* dryGain, int numSamples, float hostBpm, bool transportPlaying,
                  const NoteTriggers::NoteEvent* notes = nullptr, int numNotes = 0);

    // Settings: written by the parameter listener on any thread, read once per
    // block by the audio thread.
    std::atomic<int> speedNoteIndex { 13 };   // "1/4"
    std::atomic<int> refreshNoteIndex { 18 }; // "1 BAR"
    std::atomic<bool> speedFreeMode { false };
    std::atomic<bool> refreshFreeMode { false };
    std::atomic<float> speedFreeMs { 500.0f };
    std::atomic<float> refreshFreeMs { 2000.0f };
    std::atomic<float> shapePercent { 50.0f };
    std::atomic<float> depthPercent { 50.0f };
    std::atomic<int> modeIndex { scratch };
    std::atomic<float> offsetPercent { 0.0f };
    std::atomic<float> inputDb { 0.0f };
    std::atomic<float> mixPercent { 100.0f };
    std::atomic<float> outputDb { 0.0f };
    std::atomic<bool> isOn { false };
    std::atomic<NoteTriggers::Source> triggerSource { NoteTriggers::Source::grid };

    // state, for the processor and tests
    float getSampleRate() const noexcept { return sampleRate; }
    float getBpm() const noexcept { return bpm; }
    int getSpeedSamples() const noexcept { return speedSamples; }
    int getRefreshSamples() const noexcept { return refreshSamples; }
    int getWritePos() const noexcept { return writePos; }
    int getRefreshCounter() const noexcept { return refreshCounter; }
    float getOnRamp() const noexcept { return onRamp; }
    // where the current gesture ends: speedSamples, earlier once a note-off released it, 0 when none runs
    int getGestureEnd() const noexcept { return gestureEnd; }
    int getCaptureCapacity() const noexcept { return captureBuffer.getNumSamples(); }
    const juce::AudioBuffer<float>& getCapture() const noexcept { return captureBuffer; }

private:
    int lengthInSamples (bool freeMode, float freeMs, int noteIndex) const noexcept;
    void recomputeLengths() noexcept;
    void clearCapture() noexcept;
    void restart() noexcept;
    // a gesture fired by a note: starts at once in `noteMode` (-1: the Mode knob's), the grid keeps its count
    void startNoteGesture (int note, int noteMode) noexcept;
    // back to the dry signal through the gesture's fade-out, from the current sample
    void releaseGesture (float fadeOutSamples) noexcept;

    float sampleRate = 44100.0f;
    int blockSize = 0;
    int numChannels = 0;
    float bpm = 120.0f;

    int speedSamples = 0;
    juce::AudioBuffer<float> captureBuffer;
    bool captureIsClear = true;
    int writePos = 0;
    int gestureEnd = 0;    // the envelope fades out towards here; speedSamples unless released
    int gestureMode = -1;  // the mode a note chose for this gesture; -1 follows the Mode knob
    int gestureNote = -1;  // the note that started this gesture; -1 for the grid
    bool notesRan = false; // the previous block ran the gestures with the transport stopped
    int refreshSamples = 0;
    int refreshCounter = 0;
    bool wasPlaying = false;
    bool wasOn = false;
    float onRamp = 0.0f;
    int onRampSamples = 0;
};
