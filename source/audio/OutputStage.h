#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The end of the signal path: brings the dry signal, its per-sample re-entry
// gain, the untouched input and the on switch in step with the processed
// signal (which the FX chain delays by its latency), then mixes dry and
// processed, applies the output gain and crossfades against the untouched
// input while the plug-in is switched off.
//
// The delays are exchange-based rings: one read and one write per sample and
// channel, sharing one write position. Audio thread, apart from prepare
// (message thread, audio stopped).
class OutputStage
{
public:
    // switching on or off crossfades over 10 ms so it never clicks
    static constexpr double onFadeSeconds = 0.01;

    // Sizes the delays for `latencySamples` (0: nothing is delayed) and puts the
    // on/off crossfade at its end for the current switch state.
    void prepare (double sampleRate, int samplesPerBlock, int numChannels, int latencySamples, bool on);

    // The slice as it arrived, before the input gain: what the plug-in passes
    // while it is switched off.
    void keepUntouched (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept;

    // `buffer` holds the input-gained slice at startSample (the dry signal) and
    // receives the output; `processed` is the FX chain's output for it, and
    // `dryGains` the gain with which the dry signal re-enters the processed one
    // (delayed in place). `mixAmount` (0 … 1) and `outputGain` are the settings
    // as the slice enters: like the switch they act the latency later, on the
    // audio they were set with, so input and output gain moved together in
    // opposite directions never change the level. `onValue` is the on switch's
    // parameter value, read afresh for every sample.
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                  const juce::AudioBuffer<float>& processed, float* dryGains, float mixAmount, float outputGain,
                  const std::atomic<float>& onValue) noexcept;

    int getLatencySamples() const noexcept { return latencySamples; }

    // Audio thread. Undelayed (low latency): dry, untouched input, switch and
    // settings act at once, but the delays keep filling, so going back plays
    // them a latency late straight away. The caller fades its output around it.
    void setUndelayed (bool shouldBeUndelayed) noexcept { undelayed = shouldBeUndelayed; }
    int getOnFadeSamples() const noexcept { return onFadeSamples; }
    int getOnFadePos() const noexcept { return onFadePos; }

private:
    void delayDryAndUntouched (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                               float* dryGains) noexcept;
    void computeOnOffGains (int numSamples, const std::atomic<float>& onValue) noexcept;
    void computeMixAndGains (int numSamples, float mixAmount, float outputGain) noexcept;

    int latencySamples = 0;
    bool undelayed = false;
    juce::AudioBuffer<float> dryDelay;
    juce::AudioBuffer<float> dryGainDelay;
    juce::AudioBuffer<float> preGainCopy;
    juce::AudioBuffer<float> preGainDelay;
    int delayWritePos = 0;

    // channel 0 the per-sample "on" gain, channel 1 the "off" gain
    juce::AudioBuffer<float> onOffGains;
    int onFadeSamples = 0;
    int onFadePos = 0;                     // 0 fully off … onFadeSamples fully on
    juce::AudioBuffer<float> onStateDelay; // 1.0 on, 0.0 off
    int onStateDelayPos = 0;

    // channel 0 the per-sample mix amount, channel 1 the output gain, as they act
    juce::AudioBuffer<float> mixAndGains;
    // the mix amount (channel 0) and output gain (channel 1) of the last
    // `latencySamples` samples, sharing delayWritePos with the audio delays
    juce::AudioBuffer<float> mixAndGainDelay;
    // false until the first slice after a prepare fills mixAndGainDelay with its settings
    bool mixAndGainDelayFilled = false;
};
