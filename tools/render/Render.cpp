// gramolux-render: the plug-in's offline renderer. Reads an audio file, runs it
// through the same processor the hosts load, block by block, with a simulated
// host transport, and writes a 24-bit WAV.

#include "PluginProcessor.h"
#include "RenderOptions.h"
#include "presets/PresetManager.h"
#include "state/StateDocument.h"

#include <iostream>
#include <vector>

namespace
{
// A host transport that advances with the audio, as a DAW's would while rolling.
class SimulatedPlayHead : public juce::AudioPlayHead
{
public:
    SimulatedPlayHead (const RenderOptions& o, double rate) : options (o), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (options.bpm);
        info.setTimeSignature (TimeSignature { options.beatsPerBar, 4 });
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / sampleRate);
        const double ppq = options.ppqStart + (double) samplePosition / sampleRate * options.bpm / 60.0;
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / options.beatsPerBar) * options.beatsPerBar);
        info.setIsPlaying (options.playing);
        return info;
    }

    void advance (int numSamples)
    {
        if (options.playing)
            samplePosition += numSamples;
    }

private:
    const RenderOptions& options;
    double sampleRate;
    juce::int64 samplePosition = 0;
};

int fail (const juce::String& message)
{
    std::cerr << "gramolux-render: error: " << message << std::endl;
    return 1;
}

// Applies --set values with host notification; returns an error text.
juce::String applyParameterSets (QDGramoluxAudioProcessor& processor, const RenderOptions& options)
{
    auto& state = processor.getValueTreeState();
    for (const auto& [id, text] : options.parameterSets)
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            return "unknown parameter ID \"" + id + "\"";
        auto number = parseNumber (text);
        if (! number)
            return "parameter " + id + " expects a number, got \"" + text + "\"";

        const auto range = state.getParameterRange (id);
        const float plain = (float) *number;
        const float clamped = range.getRange().clipValue (plain);
        if (clamped != plain)
            std::cerr << "gramolux-render: note: " << id << " = " << text << " lies outside " << range.start << " ... "
                      << range.end << "; clamped to " << clamped << std::endl;
        parameter->setValueNotifyingHost (range.convertTo0to1 (clamped));
    }
    return {};
}
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// The renderer keeps the user preset folder out of the user's documents.
juce::File presetDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

void listFactoryPresets (QDGramoluxAudioProcessor& processor)
{
    PresetManager presets (processor, presetDocumentsFolder());
    for (const auto& preset : presets.factoryPresets)
    {
        int size = 0;
        const bool builtIn = findEmbeddedResource (preset.filename, size) != nullptr;
        std::cout << preset.name << (builtIn ? "" : "  (no built-in file)") << "\n";
    }
}

// Restores a state block, then applies a factory preset and a preset file as
// the editor would; returns an error text.
juce::String applyStateAndPresets (QDGramoluxAudioProcessor& processor, const RenderOptions& options)
{
    if (options.stateInFile.isNotEmpty())
    {
        juce::MemoryBlock block;
        const auto file = fileFromArgument (options.stateInFile);
        if (! file.loadFileAsData (block))
            return "cannot read state file " + file.getFullPathName();
        const auto document = StateDocument::readTree (block.getData(), (int) block.getSize());
        if (! document.isValid() || ! document.getType().toString().equalsIgnoreCase ("PARAMETERS"))
            return "not a Gramolux state block: " + file.getFullPathName();
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    if (options.factoryPresetNumber || options.presetFile.isNotEmpty())
    {
        PresetManager presets (processor, presetDocumentsFolder());
        if (options.factoryPresetNumber)
        {
            const int index = *options.factoryPresetNumber - 1;
            if (index >= (int) presets.factoryPresets.size())
                return "--preset " + juce::String (*options.factoryPresetNumber) + ": there are only " +
                       juce::String ((int) presets.factoryPresets.size()) + " factory presets";
            int size = 0;
            const auto& preset = presets.factoryPresets[(size_t) index];
            if (findEmbeddedResource (preset.filename, size) == nullptr)
                return "--preset " + juce::String (*options.factoryPresetNumber) + " (" + preset.name + ") has no built-in file";
            presets.loadFactoryPreset (index);
        }

        if (options.presetFile.isNotEmpty())
        {
            juce::MemoryBlock text;
            const auto file = fileFromArgument (options.presetFile);
            if (! file.loadFileAsData (text))
                return "cannot read preset file " + file.getFullPathName();
            auto document = parsePresetDocument (static_cast<const char*> (text.getData()), text.getSize());
            if (document == nullptr)
                return "not a Gramolux preset (root element PARAMETERS): " + file.getFullPathName();
            presets.loadPresetFromXml (std::move (document));
        }
    }
    return {};
}

// --view, --sample, --curve and --map; returns an error text.
juce::String applyScrubAndMidiOptions (QDGramoluxAudioProcessor& processor, const RenderOptions& options)
{
    auto& state = processor.getValueTreeState();
    if (options.scrubeView)
        state.getParameter (ParameterIDs::viewModeID)->setValueNotifyingHost (*options.scrubeView ? 1.0f : 0.0f);

    for (const auto& [slot, name] : options.sampleFiles)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        if (! file.existsAsFile())
            return "sample file not found: " + file.getFullPathName();
        if (auto problem = processor.loadSampleFile (slot, file); problem.isNotEmpty())
            return "cannot load " + file.getFullPathName() + " into slot " + juce::String (slot + 1) + ": " + problem;
    }

    for (const auto& [slot, points] : options.curves)
    {
        processor.getSlotCurve (slot).points = points;
        processor.pushSlotToEngine (slot);
    }

    // each binding is learnt the way a user would: start, move the controller, click the control
    auto& midiLearn = processor.getMidiLearnManager();
    for (const auto& binding : options.midiBindings)
    {
        if (state.getParameter (binding.parameterID) == nullptr)
            return "--map: unknown parameter ID \"" + binding.parameterID + "\"";
        midiLearn.startLearning();
        juce::MidiBuffer touch;
        touch.addEvent (juce::MidiMessage::controllerEvent (binding.channel, binding.cc, 0), 0);
        midiLearn.processMidi (touch);
        midiLearn.timerCallback();
        midiLearn.assignLearnedControlTo (binding.parameterID);
    }
    if (! options.midiBindings.empty())
        midiLearn.cancelLearning();
    return {};
}

struct TimedMidi
{
    juce::int64 samplePosition;
    juce::MidiMessage message;
};

// The controller changes of every track of a standard MIDI file, at their
// sample positions (the file's own tempo map; 120 BPM when it has none).
juce::String readMidiControllers (const juce::File& file, double sampleRate, std::vector<TimedMidi>& events)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return "cannot open MIDI file " + file.getFullPathName();
    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream) || midiFile.getTimeFormat() == 0)
        return "not a standard MIDI file: " + file.getFullPathName();
    midiFile.convertTimestampTicksToSeconds();

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* holder : *midiFile.getTrack (t))
            if (holder->message.isController())
            {
                const double seconds = juce::jmax (0.0, holder->message.getTimeStamp());
                events.push_back ({ (juce::int64) std::floor (seconds * sampleRate), holder->message });
            }
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.samplePosition < b.samplePosition; });
    return {};
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    if (auto error = parseRenderOptions (args, options); error.isNotEmpty())
        return fail (error);
    if (options.showHelp)
    {
        std::cout << renderHelpText();
        return 0;
    }

    QDGramoluxAudioProcessor processor;

    if (options.listPresets)
    {
        listFactoryPresets (processor);
        return 0;
    }

    if (options.printLatency && options.inFile.isEmpty())
    {
        // no file to take a rate from: the given rate, else 48 kHz
        const double rate = options.sampleRate.value_or (48000.0);
        if (auto error = applyParameterSets (processor, options); error.isNotEmpty())
            return fail (error);
        processor.setRateAndBufferSizeDetails (rate, options.blockSize);
        processor.prepareToPlay (rate, options.blockSize);
        std::cout << processor.getLatencySamples() << std::endl;
        return 0;
    }

    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.inFile);
    if (! inFile.existsAsFile())
        return fail ("input file not found: " + inFile.getFullPathName());
    std::unique_ptr<juce::AudioFormatReader> reader (processor.getFormatManager().createReaderFor (inFile));
    if (reader == nullptr)
        return fail ("cannot read audio from " + inFile.getFullPathName() + " (unknown or damaged format)");
    if (reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return fail ("input file holds no audio: " + inFile.getFullPathName());

    const double sampleRate = options.sampleRate.value_or (reader->sampleRate);
    const int channels = options.mono ? 1 : 2;

    auto layout = options.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! processor.setBusesLayout (buses))
        return fail ("the plug-in refused the bus layout");

    if (auto error = applyStateAndPresets (processor, options); error.isNotEmpty())
        return fail (error);
    if (auto error = applyParameterSets (processor, options); error.isNotEmpty())
        return fail (error);
    if (auto error = applyScrubAndMidiOptions (processor, options); error.isNotEmpty())
        return fail (error);

    SimulatedPlayHead playHead (options, sampleRate);
    processor.setPlayHead (options.noPlayHead ? nullptr : &playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    std::vector<TimedMidi> midiEvents;
    if (options.midiFile.isNotEmpty())
    {
        const auto midiPath = juce::File::getCurrentWorkingDirectory().getChildFile (options.midiFile);
        if (! midiPath.existsAsFile())
            return fail ("MIDI file not found: " + midiPath.getFullPathName());
        if (auto error = readMidiControllers (midiPath, sampleRate, midiEvents); error.isNotEmpty())
            return fail (error);
    }
    size_t nextMidiEvent = 0;
    // Offline there is no message loop: the MIDI learn manager's 16 ms tick is
    // run here by the rendered time, so controller values land one tick late as in a host.
    auto& midiLearn = processor.getMidiLearnManager();
    midiLearn.stopTimer();
    const auto midiTickSamples = (juce::int64) std::ceil (MidiLearnManager::timerIntervalMs * 0.001 * sampleRate);
    juce::int64 nextMidiTick = midiTickSamples;
    if (options.printLatency)
    {
        std::cout << processor.getLatencySamples() << std::endl;
        return 0;
    }
    // with compensation the first `skip` output samples (the plug-in's latency) are dropped
    // and as many more are rendered at the end, so the output lines up with the input
    const juce::int64 skip = options.compensateLatency ? processor.getLatencySamples() : 0;

    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.outFile);
    outFile.deleteFile();
    auto stream = outFile.createOutputStream();
    if (stream == nullptr)
        return fail ("cannot write " + outFile.getFullPathName());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot create a WAV writer for " + outFile.getFullPathName());
    stream.release(); // the writer owns the stream now

    const juce::int64 fileSamples = reader->lengthInSamples;
    const juce::int64 totalSamples = fileSamples + (juce::int64) std::llround (options.tailSeconds * sampleRate);
    const int fileChannels = (int) reader->numChannels;

    juce::AudioBuffer<float> fileBlock (fileChannels, options.blockSize);
    juce::AudioBuffer<float> block (channels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalSamples + skip; position += options.blockSize)
    {
        const int n = (int) std::min<juce::int64> (options.blockSize, totalSamples + skip - position);
        block.setSize (channels, n, false, false, true);
        block.clear();

        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, fileSamples - position);
        if (fromFile > 0)
        {
            fileBlock.clear();
            reader->read (&fileBlock, 0, fromFile, position, true, true);
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, fileBlock, juce::jmin (c, fileChannels - 1), 0, fromFile);
        }

        midi.clear();
        while (nextMidiEvent < midiEvents.size() && midiEvents[nextMidiEvent].samplePosition < position + n)
        {
            const auto& event = midiEvents[nextMidiEvent++];
            midi.addEvent (event.message, (int) juce::jmax ((juce::int64) 0, event.samplePosition - position));
        }
        processor.processBlock (block, midi);
        playHead.advance (n);
        for (; nextMidiTick <= position + n; nextMidiTick += midiTickSamples)
            midiLearn.timerCallback();

        const int dropped = (int) juce::jlimit<juce::int64> (0, n, skip - position);
        if (dropped < n && ! writer->writeFromAudioSampleBuffer (block, dropped, n - dropped))
            return fail ("writing " + outFile.getFullPathName() + " failed");
    }

    writer.reset();
    processor.releaseResources();

    if (options.stateOutFile.isNotEmpty())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto stateFile = fileFromArgument (options.stateOutFile);
        if (! stateFile.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write state file " + stateFile.getFullPathName());
    }
    std::cerr << "gramolux-render: wrote " << outFile.getFullPathName() << " (" << totalSamples << " samples, " << channels
              << " channel" << (channels == 1 ? "" : "s") << ", " << sampleRate << " Hz)" << std::endl;
    return 0;
}
