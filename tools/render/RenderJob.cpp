#include "RenderJob.h"

#include "PluginProcessor.h"
#include "RandomAutomation.h"
#include "presets/PresetManager.h"
#include "state/AudioFileSource.h"
#include "state/StateDocument.h"
#include "state/WholeFile.h"

#if JUCE_LINUX
#include <time.h>
#endif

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

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Applies --set values with host notification; returns an error text.
juce::String applyParameterSets (QDGramoluxAudioProcessor& processor, const RenderContext& context)
{
    auto& state = processor.getValueTreeState();
    for (const auto& [id, text] : context.options.parameterSets)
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
        if (clamped != plain && context.showSetupNotes)
            context.console.note ("note: " + id + " = " + text + " lies outside " + juce::String (range.start) + " ... " +
                                  juce::String (range.end) + "; clamped to " + juce::String (clamped));
        parameter->setValueNotifyingHost (range.convertTo0to1 (clamped));
    }
    return {};
}

// The renderer keeps the user preset folder out of the user's documents.
juce::File presetDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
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
    if (options.trigger)
        processor.setTriggerSource (*options.trigger);

    for (const auto& [slot, name] : options.sampleFiles)
    {
        const auto file = fileFromArgument (name);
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

// Everything set before the first block, in this order: state block, presets,
// --set values, view, slots, curves and bindings; returns an error text.
juce::String applySettings (QDGramoluxAudioProcessor& processor, const RenderContext& context)
{
    if (auto error = applyStateAndPresets (processor, context.options); error.isNotEmpty())
        return error;
    if (auto error = applyParameterSets (processor, context); error.isNotEmpty())
        return error;
    return applyScrubAndMidiOptions (processor, context.options);
}

struct TimedMidi
{
    juce::int64 samplePosition;
    juce::MidiMessage message;
};

// The controller changes, note-ons and note-offs of every track of a standard
// MIDI file, at their sample positions (the file's own tempo map; 120 BPM when
// it has none).
juce::String readMidiEvents (const juce::File& file, double sampleRate, std::vector<TimedMidi>& events)
{
    if (! file.existsAsFile())
        return "MIDI file not found: " + file.getFullPathName();
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return "cannot open MIDI file " + file.getFullPathName();
    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream) || midiFile.getTimeFormat() == 0)
        return "not a standard MIDI file: " + file.getFullPathName();
    midiFile.convertTimestampTicksToSeconds();

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* holder : *midiFile.getTrack (t))
            if (holder->message.isController() || holder->message.isNoteOnOrOff())
            {
                const double seconds = juce::jmax (0.0, holder->message.getTimeStamp());
                events.push_back ({ (juce::int64) std::floor (seconds * sampleRate), holder->message });
            }
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.samplePosition < b.samplePosition; });
    return {};
}

// CPU time of this thread, in seconds: what one block costs, whatever else the machine runs.
double threadCpuSeconds()
{
#if JUCE_LINUX
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
#else
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
#endif
}

// resident and peak resident memory of the process in kB, from /proc (0 where there is none)
void memoryUse (juce::int64& residentKb, juce::int64& peakKb)
{
    residentKb = peakKb = 0;
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (status))
    {
        if (line.startsWith ("VmRSS:"))
            residentKb = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        else if (line.startsWith ("VmHWM:"))
            peakKb = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }
}

// --stats: one CSV line per minute of audio with the CPU time per block and the
// memory in use. Written whole at the end like every output; until then the
// lines so far are in the temporary file beside it.
class SoakStats
{
public:
    static constexpr double intervalSeconds = 60.0;

    juce::String open (const juce::File& file)
    {
        stream = std::make_unique<WholeFileOutputStream> (file);
        *stream << "audio_seconds,blocks,cpu_mean_us,cpu_max_us,rss_kb,peak_rss_kb\n";
        return stream->getStatus().getErrorMessage();
    }

    void addBlock (double cpuSeconds, juce::int64 samplesDone, double sampleRate)
    {
        if (stream == nullptr)
            return;
        ++blocks;
        cpuSum += cpuSeconds;
        cpuMax = std::max (cpuMax, cpuSeconds);
        if ((double) samplesDone >= (double) (lines + 1) * intervalSeconds * sampleRate)
            writeLine ((double) samplesDone / sampleRate);
    }

    // the error text when the file could not be written whole
    juce::String finish (juce::int64 samplesDone, double sampleRate)
    {
        if (stream == nullptr)
            return {};
        if (blocks > 0)
            writeLine ((double) samplesDone / sampleRate);
        const auto result = stream->commit();
        stream.reset();
        return result.getErrorMessage();
    }

private:
    void writeLine (double audioSeconds)
    {
        juce::int64 resident = 0, peak = 0;
        memoryUse (resident, peak);
        *stream << juce::String (audioSeconds, 1) << "," << juce::String (blocks) << ","
                << juce::String (cpuSum / (double) blocks * 1.0e6, 2) << "," << juce::String (cpuMax * 1.0e6, 2) << ","
                << juce::String (resident) << "," << juce::String (peak) << "\n";
        stream->flush();
        ++lines;
        blocks = 0;
        cpuSum = cpuMax = 0.0;
    }

    std::unique_ptr<WholeFileOutputStream> stream;
    juce::int64 blocks = 0, lines = 0;
    double cpuSum = 0.0, cpuMax = 0.0;
};

// Where the renderer's rendered samples go: the level meter, then the file in the chosen format.
class OutputWriter
{
public:
    OutputWriter (SampleFormat f, int numChannels, int blockSize) : format (f), channels (numChannels)
    {
        for (int c = 0; c < channels; ++c)
        {
            integers.emplace_back ((size_t) blockSize);
            dithers.emplace_back (ditherSeed + (juce::uint64) c);
        }
        integerPointers.resize ((size_t) channels + 1, nullptr);
    }

    juce::String open (const juce::File& file, double sampleRate)
    {
        stream = std::make_unique<WholeFileOutputStream> (file);
        if (stream->failed())
            return stream->getStatus().getErrorMessage();
        juce::WavAudioFormat wav;
        auto borrowed = std::make_unique<BorrowedOutputStream> (*stream);
        writer.reset (wav.createWriterFor (borrowed.get(), sampleRate, (unsigned int) channels, bitsPerSample (format), {}, 0));
        if (writer == nullptr)
            return "cannot create a WAV writer for " + file.getFullPathName();
        borrowed.release(); // the writer owns it now
        return {};
    }

    bool write (const juce::AudioBuffer<float>& block, int start, int numSamples, LevelMeter& levels)
    {
        for (int c = 0; c < channels; ++c)
            levels.add (block.getReadPointer (c, start), numSamples);

        if (format == SampleFormat::float32)
            return writer->writeFromAudioSampleBuffer (block, start, numSamples);

        for (int c = 0; c < channels; ++c)
        {
            auto* destination = integers[(size_t) c].data();
            levels.addClipped (quantise (block.getReadPointer (c, start), destination, numSamples, bitsPerSample (format),
                                         format == SampleFormat::int16 ? &dithers[(size_t) c] : nullptr));
            integerPointers[(size_t) c] = destination;
        }
        return writer->write (const_cast<const int**> (integerPointers.data()), numSamples);
    }

    // the reason a write failed, once one has
    juce::String problem() const { return stream != nullptr ? stream->getStatus().getErrorMessage() : juce::String(); }

    // Writes the header and puts the file in place; the error text when it could
    // not be written whole (the old file, if any, is then unchanged).
    juce::String close()
    {
        writer.reset(); // its last words: the header with the final length
        if (stream == nullptr)
            return {};
        const auto result = stream->commit();
        stream.reset();
        return result.getErrorMessage();
    }

private:
    // the same dither for every file, so a file comes out the same alone and in a batch
    static constexpr juce::uint64 ditherSeed = 0x6772616d6f6c7578ull;

    SampleFormat format;
    int channels;
    std::unique_ptr<WholeFileOutputStream> stream; // declared before the writer, which writes into it until it goes
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<std::vector<int>> integers;
    std::vector<int*> integerPointers;
    std::vector<TpdfDither> dithers;
};

constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0; // as --sample-rate accepts

RenderResult failed (const juce::String& error)
{
    RenderResult result;
    result.error = error;
    return result;
}
} // namespace

RenderResult renderFile (const RenderContext& context, const juce::File& input, const juce::File& output)
{
    const auto& options = context.options;
    RenderResult result;
    result.output = output;

    // the instance goes under the set-up lock on every way out; declared first, it goes last
    struct Instance
    {
        std::mutex& lock;
        std::unique_ptr<QDGramoluxAudioProcessor> processor;
        ~Instance()
        {
            const std::lock_guard<std::mutex> hold (lock);
            processor.reset();
        }
    } instance { context.setupLock, nullptr };

    std::unique_lock<std::mutex> setup (context.setupLock);
    instance.processor = std::make_unique<QDGramoluxAudioProcessor>();
    auto* processor = instance.processor.get();

    if (! input.existsAsFile())
        return failed ("input file not found: " + input.getFullPathName());
    // the input's length is what decodes from its bytes, whatever its header claims
    auto reader = AudioFileSource::open (processor->getFormatManager(), input);
    if (reader == nullptr)
        return failed ("cannot read audio from " + input.getFullPathName() + " (unknown or damaged format)");
    if (reader->getLengthBound() <= 0)
        return failed ("input file holds no audio: " + input.getFullPathName());
    // a header may claim any rate; --sample-rate overrides it
    if (! options.sampleRate && ! (reader->getSampleRate() >= minSampleRate && reader->getSampleRate() <= maxSampleRate))
        return failed ("input file has an unusable sample rate (" + juce::String (reader->getSampleRate()) +
                       " Hz; give --sample-rate): " + input.getFullPathName());

    const double sampleRate = options.sampleRate.value_or (reader->getSampleRate());
    const int channels = options.mono ? 1 : 2;
    result.sampleRate = sampleRate;
    result.channels = channels;

    auto layout = options.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! processor->setBusesLayout (buses))
        return failed ("the plug-in refused the bus layout");

    if (auto error = applySettings (*processor, context); error.isNotEmpty())
        return failed (error);

    SimulatedPlayHead playHead (options, sampleRate);
    processor->setPlayHead (options.noPlayHead ? nullptr : &playHead);
    processor->setLowLatency (options.lowLatency);
    processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);
    result.latency = processor->getLatencySamples();

    std::vector<TimedMidi> midiEvents;
    if (options.midiFile.isNotEmpty())
        if (auto error = readMidiEvents (fileFromArgument (options.midiFile), sampleRate, midiEvents); error.isNotEmpty())
            return failed (error);
    if (options.printLatency)
        return result;

    size_t nextMidiEvent = 0;
    // Offline there is no message loop: the MIDI learn manager's 16 ms tick is
    // run here by the rendered time, so controller values land one tick late as in a host.
    auto& midiLearn = processor->getMidiLearnManager();
    midiLearn.stopTimer();
    const auto midiTickSamples = (juce::int64) std::ceil (MidiLearnManager::timerIntervalMs * 0.001 * sampleRate);
    juce::int64 nextMidiTick = midiTickSamples;

    std::optional<RandomAutomation> automation;
    if (options.automationSeed)
        automation.emplace (*processor, *options.automationSeed, sampleRate);

    SoakStats stats;
    if (options.statsFile.isNotEmpty())
        if (auto error = stats.open (fileFromArgument (options.statsFile)); error.isNotEmpty())
            return failed (error);

    // with compensation the first `skip` output samples (the plug-in's latency) are dropped
    // and as many more are rendered at the end, so the output lines up with the input
    const juce::int64 skip = options.compensateLatency ? processor->getLatencySamples() : 0;

    // The input's first block is decoded before the output is opened, so an input
    // whose header promises audio that is not there writes nothing. Its length is
    // known once it stops decoding; until then the render goes on.
    const int fileChannels = juce::jmin (reader->getNumChannels(), channels); // only the first two are rendered
    juce::AudioBuffer<float> fileBlock (fileChannels, options.blockSize);
    int fromFile = reader->read (fileBlock, 0, options.blockSize);
    if (fromFile < 1)
        return failed ("input file holds no audio: " + input.getFullPathName());
    std::optional<juce::int64> fileSamples;
    if (fromFile < options.blockSize)
        fileSamples = fromFile;
    const auto tailSamples = (juce::int64) std::llround (options.tailSeconds * sampleRate);

    OutputWriter writer (options.format, channels, options.blockSize);
    if (auto error = writer.open (output, sampleRate); error.isNotEmpty())
        return failed (error);
    setup.unlock();

    juce::AudioBuffer<float> block (channels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0;; position += options.blockSize)
    {
        if (position > 0 && ! fileSamples)
        {
            fromFile = reader->read (fileBlock, 0, options.blockSize);
            if (fromFile < options.blockSize)
                fileSamples = position + fromFile;
        }
        if (fileSamples && position >= *fileSamples + tailSamples + skip)
            break;
        const int n = fileSamples ? (int) std::min<juce::int64> (options.blockSize, *fileSamples + tailSamples + skip - position)
                                  : options.blockSize;
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < channels && fromFile > 0; ++c)
            block.copyFrom (c, 0, fileBlock, juce::jmin (c, fileChannels - 1), 0, fromFile);
        fromFile = 0;

        midi.clear();
        while (nextMidiEvent < midiEvents.size() && midiEvents[nextMidiEvent].samplePosition < position + n)
        {
            const auto& event = midiEvents[nextMidiEvent++];
            midi.addEvent (event.message, (int) juce::jmax ((juce::int64) 0, event.samplePosition - position));
        }
        if (automation)
            automation->advance (n);

        const double cpuBefore = threadCpuSeconds();
        processor->processBlock (block, midi);
        stats.addBlock (threadCpuSeconds() - cpuBefore, position + n, sampleRate);

        playHead.advance (n);
        for (; nextMidiTick <= position + n; nextMidiTick += midiTickSamples)
            midiLearn.timerCallback();

        const int dropped = (int) juce::jlimit<juce::int64> (0, n, skip - position);
        if (dropped < n)
        {
            if (! writer.write (block, dropped, n - dropped, result.levels))
                return failed (writer.problem().isNotEmpty() ? writer.problem() : "cannot write " + output.getFullPathName());
            result.frames += n - dropped;
        }
        context.audioNanosecondsDone += (juce::int64) std::llround ((double) n * 1.0e9 / sampleRate);
    }
    if (auto error = writer.close(); error.isNotEmpty())
        return failed (error);
    if (auto error = stats.finish (*fileSamples + tailSamples + skip, sampleRate); error.isNotEmpty())
        return failed (error);
    processor->releaseResources();

    if (options.stateOutFile.isNotEmpty())
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto stateFile = fileFromArgument (options.stateOutFile);
        if (const auto written = writeWholeFile (stateFile, state.getData(), state.getSize()); written.failed())
            return failed (written.getErrorMessage());
    }

    return result;
}

juce::String checkSettings (const RenderContext& context)
{
    const std::lock_guard<std::mutex> setup (context.setupLock);
    QDGramoluxAudioProcessor processor;
    if (auto error = applySettings (processor, context); error.isNotEmpty())
        return error;
    std::vector<TimedMidi> midiEvents;
    if (context.options.midiFile.isNotEmpty())
        return readMidiEvents (fileFromArgument (context.options.midiFile), 48000.0, midiEvents);
    return {};
}

juce::String latencyWithoutInput (const RenderContext& context, int& latency)
{
    // no file to take a rate from: the given rate, else 48 kHz
    const std::lock_guard<std::mutex> setup (context.setupLock);
    QDGramoluxAudioProcessor processor;
    const double rate = context.options.sampleRate.value_or (48000.0);
    if (auto error = applyParameterSets (processor, context); error.isNotEmpty())
        return error;
    processor.setLowLatency (context.options.lowLatency);
    processor.setRateAndBufferSizeDetails (rate, context.options.blockSize);
    processor.prepareToPlay (rate, context.options.blockSize);
    latency = processor.getLatencySamples();
    return {};
}
