#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The host's transport as the engines see it: tempo, song position, bar length
// and playing flag, read from the play head once per block and advanced by the
// audio the block holds.
//
// LV2 hosts send the time position only when the transport changes, and JUCE's
// LV2 wrapper reports none in the blocks between: once a host has reported a
// position, a block without one carries on the transport as last reported. A
// host that never reports a position counts as stopped at 120 BPM, bar 1.
// The same holds for the song position alone: a block whose position has no
// musical time (a host that counts only samples) carries it on.
// A tempo that is not a positive float, or a position that is not finite,
// counts as not given: the engines never see NaN or infinity from here.
//
// Audio thread only, apart from reset (message thread, audio stopped).
class HostTransport
{
public:
    static constexpr float defaultBpm = 120.0f;
    // hosts offer up to about 1,000 BPM; far above that a tempo is a fault, not music
    static constexpr double maxBpm = 100000.0;
    static constexpr double defaultBeatsPerBar = 4.0;

    // A new stream: a position from before it says nothing about the transport now.
    void reset() noexcept { gavePosition = false; }

    // Reads the play head (null when the host gives none) for the block about to run.
    void readBlockStart (juce::AudioPlayHead* playHead);

    // Moves the song position on by audio just processed at `sampleRate`, at the block's tempo.
    void advance (int numSamples, double sampleRate) noexcept;

    float getBpm() const noexcept { return bpm; }
    // The tempo the host gave last, in this block or an earlier one (120 BPM
    // until it gives one): what gestures fired by notes run at while the
    // transport is stopped and the host says nothing about its tempo.
    float getLastGivenBpm() const noexcept { return lastGivenBpm; }
    double getPpqPosition() const noexcept { return ppqPosition; }
    double getBeatsPerBar() const noexcept { return beatsPerBar; }
    bool isPlaying() const noexcept { return playing; }

private:
    void setDefaults() noexcept;

    float bpm = defaultBpm;
    double ppqPosition = 0.0; // quarter notes
    double beatsPerBar = defaultBeatsPerBar;
    bool playing = false;
    float lastGivenBpm = defaultBpm;
    // true once the play head gave a position since the last reset
    bool gavePosition = false;
    double blockStartPpqPosition = 0.0;
};
