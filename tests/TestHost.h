#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// A host transport the tests can steer: tempo, playing flag, song position.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    bool playing = true;
    double ppq = 0.0;
    int beatsPerBar = 4;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature { beatsPerBar, 4 });
        return info;
    }
};

// Sets a parameter in plain units the way a host or the editor does.
inline void setPlain (QDGramoluxAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Prepares a processor with the given channel count (1 or 2) as a host would.
inline float getPlain (QDGramoluxAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// every parameter's plain value, in host order
inline std::vector<float> allPlainValues (QDGramoluxAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : ParameterIDs::hostOrder)
        values.push_back (getPlain (processor, id));
    return values;
}

inline void prepareProcessor (QDGramoluxAudioProcessor& processor, TestPlayHead& playHead, double sampleRate, int blockSize,
                              int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Runs a whole signal through the processor in blocks of `blockSize`; every channel gets `input`.
inline juce::AudioBuffer<float> runThrough (QDGramoluxAudioProcessor& processor, const std::vector<float>& input, int blockSize,
                                            int channels = 2)
{
    juce::AudioBuffer<float> output (channels, (int) input.size());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < (int) input.size(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, (int) input.size() - start);
        block.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input.data() + start, n);
        processor.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

// A host state block around text exactly as given: magic, length field (the
// text's size unless another is asked for), the text's bytes and a zero byte.
inline juce::MemoryBlock rawStateBlock (const juce::String& xmlText, juce::int64 lengthField = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356); // "VC2!"
    const auto bytes = (juce::int64) xmlText.getNumBytesAsUTF8();
    out.writeInt ((int) (lengthField >= 0 ? lengthField : bytes));
    out.write (xmlText.toRawUTF8(), (size_t) bytes);
    out.writeByte (0);
    out.flush();
    return block;
}
