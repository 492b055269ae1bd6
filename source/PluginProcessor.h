#pragma once

#include "Gramolux.h"
#include "ParameterIDs.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class QDGramoluxAudioProcessor : public juce::AudioProcessor,
                                 public juce::AudioProcessorValueTreeState::Listener
{
public:
    QDGramoluxAudioProcessor();
    ~QDGramoluxAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Gramolux"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // VST3 validators reject a single program with an empty name
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Copies the parameter values into the engines; safe on any thread.
    void updateParameters();
    void updateSampleParameters();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String formatGainToString (float value);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }

    // Serialises edits of the live state tree, the slot data and the MIDI mapping
    // list between the message thread and a host that saves or restores from
    // another thread. Never taken on the audio thread.
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    Gramolux& getTurntable() noexcept { return turntable; }
    int getLatencySamplesReported() const noexcept { return latencySamples; }

    // the 30 parameters whose changes reach the engines
    static const juce::StringArray& listenedParameterIDs();

private:
    // Replaces parameter values that are not finite numbers in a tree about to be restored.
    void keepParameterValuesFinite (juce::ValueTree& restored) const;

    // Runs one slice of at most the prepared block size.
    void processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int outs, float bpm);

    juce::AudioProcessorValueTreeState apvts;
    juce::CriticalSection stateLock;

    juce::AudioFormatManager formatManager;
    Gramolux turntable;

    double hostPpqPosition = 0.0;
    double hostBeatsPerBar = 4.0;
    bool hostIsPlaying = false;

    int latencySamples = 0;
    juce::AudioBuffer<float> dryDelay;
    juce::AudioBuffer<float> dryGainDelay;
    int delayWritePos = 0;
    juce::AudioBuffer<float> preGainCopy;
    juce::AudioBuffer<float> preGainDelay;
    juce::AudioBuffer<float> onOffGains;
    int onFadeSamples = 0;
    int onFadePos = 0;
    juce::AudioBuffer<float> onStateDelay;
    int onStateDelayPos = 0;

    // per-block working data, sized in prepareToPlay so the audio thread never allocates
    juce::AudioBuffer<float> wet;
    juce::AudioBuffer<float> dryGain;
    int preparedBlockSize = 0;
    double preparedSampleRate = 44100.0;

    std::atomic<float>* onValue = nullptr;
    std::atomic<float>* viewModeValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QDGramoluxAudioProcessor)
};
