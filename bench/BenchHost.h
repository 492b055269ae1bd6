#pragma once

// The host the processor benchmarks play in: a stereo bus pair and a transport
// rolling at 120 BPM in 4/4.

#include "PluginProcessor.h"

class RollingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (0.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
};

inline void prepareStereo (QDGramoluxAudioProcessor& processor, juce::AudioPlayHead& playHead, double rate, int block)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}
