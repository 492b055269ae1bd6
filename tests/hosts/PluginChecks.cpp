#include "PluginChecks.h"
#include "CheckLog.h"
#include "ExpectedParameters.h"
#include "HostDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace HostExpectations;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float hostBpm = 120.0f;
// at 120 BPM and 48 kHz: "1/4" is the gesture (0.5 s), "1 BAR" the restart period (2 s)
constexpr int gestureSamples = 24000;
constexpr int refreshSamples = 96000;
// two blocks: room for a host that delivers the first transport position one block late
constexpr int timingMargin = 2 * blockSize;
constexpr float sameSampleTolerance = 1.0e-4f;
// The pitch shifter is always in the wet path: at pitch 0 it reproduces a sine within a few percent.
constexpr float wetPathTolerance = 0.1f;
constexpr int smearMargin = (int) (0.15 * sampleRate);
constexpr float changedSampleThreshold = 1.0e-3f;

// A test signal that is easy to tell apart from its slowed-down self: a different sine per channel.
float inputSample (int channel, int64_t n)
{
    const double frequency = channel == 0 ? 441.0 : 1031.0;
    const double amplitude = channel == 0 ? 0.5 : 0.3;
    return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) n / sampleRate));
}

// The transport of a host that plays at 120 BPM in 4/4 from the song start.
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (hostBpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setTimeInSamples (samplesPlayed);
        info.setTimeInSeconds ((double) samplesPlayed / sampleRate);
        info.setPpqPosition ((double) samplesPlayed / sampleRate * hostBpm / 60.0);
        return info;
    }

    void advance (int numSamples) { samplesPlayed += numSamples; }

private:
    int64_t samplesPlayed = 0;
};

struct Rendered
{
    juce::AudioBuffer<float> input, output;
};

// Runs numSamples of the test signal through the plug-in block by block. The
// transport is stopped unless a play head is given.
Rendered render (juce::AudioPluginInstance& plugin, int numChannels, int numSamples, PlayingTransport* transport = nullptr)
{
    Rendered result;
    result.input.setSize (numChannels, numSamples);
    result.output.setSize (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int n = 0; n < numSamples; ++n)
            result.input.setSample (c, n, inputSample (c, n));

    plugin.setPlayHead (transport);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int length = juce::jmin (blockSize, numSamples - start);
        block.setSize (numChannels, length, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom (c, 0, result.input, c, start, length);
        midi.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < numChannels; ++c)
            result.output.copyFrom (c, start, block, c, 0, length);
        if (transport != nullptr)
            transport->advance (length);
    }
    plugin.setPlayHead (nullptr);
    return result;
}

// Largest difference between output[n] and input[n - latency] over [begin, end).
float maxDifference (const Rendered& r, int latency, int begin, int end)
{
    float worst = 0.0f;
    for (int c = 0; c < r.output.getNumChannels(); ++c)
        for (int n = juce::jmax (begin, latency); n < juce::jmin (end, r.output.getNumSamples()); ++n)
            worst = juce::jmax (worst, std::abs (r.output.getSample (c, n) - r.input.getSample (c, n - latency)));
    return worst;
}

// RMS of (output[n] - input[n - latency]) over [begin, end), relative to the input's RMS there.
float relativeRmsDifference (const Rendered& r, int latency, int begin, int end)
{
    double difference = 0.0, reference = 0.0;
    for (int c = 0; c < r.output.getNumChannels(); ++c)
        for (int n = juce::jmax (begin, latency); n < juce::jmin (end, r.output.getNumSamples()); ++n)
        {
            const double in = r.input.getSample (c, n - latency);
            const double d = r.output.getSample (c, n) - in;
            difference += d * d;
            reference += in * in;
        }
    return reference > 0.0 ? (float) std::sqrt (difference / reference) : 1.0f;
}

// Share of samples in [begin, end) where the output is not the delayed input.
float changedShare (const Rendered& r, int latency, int begin, int end)
{
    int changed = 0, total = 0;
    for (int n = begin; n < end; ++n, ++total)
        if (std::abs (r.output.getSample (0, n) - r.input.getSample (0, n - latency)) > changedSampleThreshold)
            ++changed;
    return total > 0 ? (float) changed / (float) total : 0.0f;
}

float rms (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int n = 0; n < b.getNumSamples(); ++n)
            sum += (double) b.getSample (c, n) * b.getSample (c, n);
    return (float) std::sqrt (sum / juce::jmax (1, b.getNumChannels() * b.getNumSamples()));
}

// Gives LV2 patch messages and other asynchronous host work a chance to land.
void settle (juce::AudioPluginInstance& plugin, int numChannels)
{
    render (plugin, numChannels, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

bool isLv2 (const juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == "LV2";
}

// Our parameter at a host-order index. VST3 keeps the order; LV2 has none
// (JUCE's LV2 host lists parameters by URI), so there it is found by its ID.
juce::AudioProcessorParameter* ours (juce::AudioPluginInstance& plugin, int index)
{
    const auto& hosted = plugin.getParameters();
    if (! isLv2 (plugin))
        return index < hosted.size() ? hosted[index] : nullptr;

    const auto suffix = juce::String (":") + parameters[(size_t) index].id;
    for (auto* p : hosted)
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID().endsWith (suffix))
                return p;
    return nullptr;
}

// Hosts store automation under the VST3 parameter id; JUCE derives it from
// the parameter ID string (31-based string hash, top bit cleared), so a
// renamed ID breaks every saved project.
uint32_t vst3ParameterId (const char* id)
{
    uint32_t hash = 0;
    for (const char* c = id; *c != 0; ++c)
        hash = 31u * hash + (uint32_t) (unsigned char) *c;
    return hash & 0x7fffffffu;
}

juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats, const HostCheckOptions& options,
                                                 CheckLog& log)
{
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats())
        if (f->getName() == options.formatName)
            format = f;
    if (! log.check (format != nullptr, options.formatName + " hosting is compiled in"))
        return {};

    if (options.formatName == "LV2")
        format->searchPathsForPlugins (
            juce::FileSearchPath (juce::File (options.lv2Bundle).getParentDirectory().getFullPathName()), false, false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, options.plugin);
    if (! log.check (found.size() == 1, "exactly one plug-in found in " + options.plugin, juce::String (found.size()) + " found"))
        return {};

    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], sampleRate, blockSize, error);
    log.check (instance != nullptr, "plug-in instantiates", error);
    return instance;
}

void checkIdentity (juce::AudioPluginInstance& plugin, bool isVst3, CheckLog& log)
{
    log.check (plugin.getName() == "Gramolux", "name is Gramolux", plugin.getName());
    log.check (plugin.acceptsMidi(), "accepts MIDI");
    log.check (! plugin.producesMidi(), "produces no MIDI");
    if (isVst3)
    {
        // A single program is not shown to VST3 hosts at all; if it ever is,
        // it needs a name, or the VST3 validator rejects the plug-in.
        const int programs = plugin.getNumPrograms();
        log.check (
            programs == 0 || (programs == 1 && plugin.getProgramName (0).isNotEmpty()), "no program list, or one named program",
            juce::String (programs) + " program(s)" + (programs > 0 ? ", first \"" + plugin.getProgramName (0) + "\"" : ""));
    }
}

// LV2 hosts that keep an order take it from the plug-in's patch:writable list in dsp.ttl.
void checkLv2ParameterOrder (const HostCheckOptions& options, CheckLog& log)
{
    const auto ttl = juce::File (options.lv2Bundle).getChildFile ("dsp.ttl").loadFileAsString();
    const auto list = ttl.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false);
    juce::StringArray listed;
    for (auto token : juce::StringArray::fromTokens (list, " ,\t\n", ""))
        if (token.startsWith ("plug:"))
            listed.add (token.fromFirstOccurrenceOf ("plug:", false, false));

    juce::StringArray wanted;
    for (const auto& p : parameters)
        wanted.add (p.id);
    log.check (listed == wanted, "dsp.ttl lists the 46 parameters as writable in host order", listed.joinIntoString (" "));
}

void checkParameters (juce::AudioPluginInstance& plugin, const HostCheckOptions& options, bool isVst3, CheckLog& log)
{
    const auto& hosted = plugin.getParameters();
    // Besides ours the VST3 wrapper adds its bypass and, because the plug-in
    // takes MIDI, one parameter per MIDI channel and controller (VST3 delivers
    // controllers only as parameters, and MIDI learn needs them as MIDI); the
    // LV2 host adds the bypass that the "enabled" port gives.
    int bypass = 0, midiControllers = 0, unexpected = 0;
    juce::Array<juce::AudioProcessorParameter*> found;
    for (int i = 0; i < numParameters; ++i)
        found.add (ours (plugin, i));
    for (auto* p : hosted)
    {
        if (found.contains (p))
            continue;
        if (p == plugin.getBypassParameter() || p->getName (64) == "Bypass")
            ++bypass;
        else if (p->getName (64).startsWith ("MIDI CC "))
            ++midiControllers;
        else
            ++unexpected;
    }
    log.check (! found.contains (nullptr) && unexpected == 0 && bypass <= 1, "46 parameters, besides them only the format's own",
               juce::String (hosted.size()) + " in the host: " + juce::String (bypass) + " bypass, " +
                   juce::String (midiControllers) + " MIDI controller, " + juce::String (unexpected) + " other");

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& expected = parameters[(size_t) i];
        auto* p = found[i];
        const auto where = "parameter " + juce::String (i + 1) + " " + expected.id;
        if (! log.check (p != nullptr, where + " present"))
            continue;

        log.check (p->getName (1024) == expected.name, where + " name", p->getName (1024));

        const auto hostId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p) != nullptr
                                ? static_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID()
                                : juce::String();
        if (isVst3)
            log.check (hostId == juce::String (vst3ParameterId (expected.id)), where + " VST3 id", hostId);

        const float wantDefault =
            isVst3 ? skewedNormalised (expected, expected.defaultValue) : linearNormalised (expected, expected.defaultValue);
        log.check (std::abs (p->getDefaultValue() - wantDefault) < 1.0e-3f, where + " default",
                   juce::String (p->getDefaultValue(), 5) + " normalised, want " + juce::String (wantDefault, 5));

        const auto text = p->getText (p->getDefaultValue(), 1024);
        if (isVst3 || expected.kind == Kind::boolean)
            log.check (text == expected.defaultText, where + " default text", "\"" + text + "\"");
        else // LV2 carries value texts for switches only: the host shows the number
            log.check (std::abs (text.getFloatValue() - expected.defaultValue) < 0.01f, where + " default text (LV2 number)",
                       "\"" + text + "\"");
    }

    if (! isVst3)
    {
        checkLv2ParameterOrder (options, log);
        log.info ("LV2 carries value texts for switches only; text cases checked in VST3 only");
        return;
    }
    for (const auto& c : textsShown)
    {
        const auto text = found[c.index]->getText (c.normalised, 1024);
        log.check (text == c.text,
                   juce::String ("text of ") + parameters[(size_t) c.index].id + " at " + juce::String (c.normalised),
                   "\"" + text + "\", want \"" + c.text + "\"");
    }
    for (const auto& c : textsTyped)
    {
        const auto value = found[c.index]->getValueForText (c.text);
        log.check (std::abs (value - c.normalised) < 1.0e-4f,
                   juce::String ("typing \"") + c.text + "\" into " + parameters[(size_t) c.index].id,
                   juce::String (value, 5) + ", want " + juce::String (c.normalised, 5));
    }
}

void checkBusLayouts (juce::AudioPluginInstance& plugin, bool isVst3, CheckLog& log)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    std::vector<Case> cases {
        { "stereo in, stereo out", layoutOf (Set::stereo(), Set::stereo()), true },
        { "4 in, 4 out", layoutOf (Set::discreteChannels (4), Set::discreteChannels (4)), false },
        { "quadraphonic in and out", layoutOf (Set::quadraphonic(), Set::quadraphonic()), false },
        { "stereo in, mono out", layoutOf (Set::stereo(), Set::mono()), false },
        { "mono in, stereo out", layoutOf (Set::mono(), Set::stereo()), false },
    };
    // an LV2 bundle declares fixed ports (the default stereo layout), so mono exists only in VST3
    if (isVst3)
        cases.push_back ({ "mono in, mono out", layoutOf (Set::mono(), Set::mono()), true });
    else
        log.info ("LV2 ports are fixed at the default stereo layout; mono is checked in VST3 only");

    for (const auto& c : cases)
        log.check (plugin.checkBusesLayoutSupported (c.layout) == c.accepted,
                   juce::String (c.accepted ? "accepts " : "refuses ") + c.name);
}

void setParameter (juce::AudioPluginInstance& plugin, int index, float normalised)
{
    auto* p = ours (plugin, index);
    p->beginChangeGesture();
    p->setValueNotifyingHost (normalised);
    p->endChangeGesture();
}

// Default settings with the transport stopped: the plug-in passes the input,
// delayed by the latency it reports.
void checkAudioPasses (juce::AudioPluginInstance& plugin, int numChannels, const juce::String& layoutName, CheckLog& log)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    settle (plugin, numChannels); // an LV2 host learns the latency from the plug-in's first run
    const int latency = plugin.getLatencySamples();
    log.check (latency > 0 && latency < (int) sampleRate, layoutName + ": latency reported", juce::String (latency) + " samples");

    const auto r = render (plugin, numChannels, (int) sampleRate);
    log.check (rms (r.output) > 0.1f, layoutName + ": output is not silent", "rms " + juce::String (rms (r.output), 4));
    // fully wet, the input passes the pitch shifter (at pitch 0): close to the delayed input, not sample-exact
    const float wetError = relativeRmsDifference (r, latency, latency + blockSize, r.output.getNumSamples());
    log.check (wetError < wetPathTolerance, layoutName + ": transport stopped, output follows the input delayed by the latency",
               "relative rms difference " + juce::String (wetError, 5));

    // fully dry, the input comes out exactly the latency late
    setParameter (plugin, mixIndex, 0.0f);
    settle (plugin, numChannels);
    const auto dry = render (plugin, numChannels, (int) sampleRate / 2);
    const float worst = maxDifference (dry, latency, 0, dry.output.getNumSamples());
    log.check (worst < sameSampleTolerance, layoutName + ": mix 0, output equals the input delayed by the latency",
               "max difference " + juce::String (worst, 7));
    setParameter (plugin, mixIndex, 1.0f);
    plugin.releaseResources();
}

// The on switch and the input gain reach the plug-in: input at -24 dB is
// silence while on, and switching off brings back the untouched input.
void checkOnSwitch (juce::AudioPluginInstance& plugin, CheckLog& log)
{
    constexpr int numChannels = 2;
    plugin.prepareToPlay (sampleRate, blockSize);
    const int latency = plugin.getLatencySamples();
    const int settleSamples = latency + (int) (0.05 * sampleRate); // past the 10 ms crossfade

    setParameter (plugin, inputIndex, 0.0f);
    settle (plugin, numChannels);
    auto silent = render (plugin, numChannels, settleSamples + blockSize * 8);
    float loudest = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        loudest = juce::jmax (loudest, silent.output.getMagnitude (c, settleSamples, blockSize * 8));
    log.check (loudest < 1.0e-6f, "input at -24 dB is silence", "peak " + juce::String (loudest, 7));

    setParameter (plugin, onIndex, 0.0f);
    settle (plugin, numChannels);
    const auto off = render (plugin, numChannels, settleSamples + blockSize * 8);
    const float worst = maxDifference (off, latency, settleSamples, off.output.getNumSamples());
    log.check (worst < 1.0e-6f, "on off passes the untouched input", "max difference " + juce::String (worst, 7));

    setParameter (plugin, onIndex, 1.0f);
    setParameter (plugin, inputIndex, linearNormalised (parameters[(size_t) inputIndex], 0.0f));
    settle (plugin, numChannels);
    plugin.releaseResources();
}

// With the host transport playing at 120 BPM, "Tape Stop" acts for the first
// 0.5 s of every 2 s and leaves the input untouched in between.
void checkTurntableFollowsTransport (juce::AudioPluginInstance& plugin, CheckLog& log)
{
    constexpr int numChannels = 2;
    setParameter (plugin, modeIndex, 0.5f);
    plugin.prepareToPlay (sampleRate, blockSize);
    settle (plugin, numChannels);
    const int latency = plugin.getLatencySamples();

    PlayingTransport transport;
    const auto r = render (plugin, numChannels, latency + refreshSamples + gestureSamples + timingMargin, &transport);
    const int start = latency; // the first playing block starts the first gesture

    const float firstGesture = changedShare (r, latency, start + timingMargin, start + gestureSamples - timingMargin);
    log.check (firstGesture > 0.5f, "transport playing: the first 0.5 s is a tape stop",
               juce::String (firstGesture * 100.0f, 1) + " % of samples changed");

    // between gestures the dry input passes; the pitch shifter's smear of the gesture's end dies away first
    const float gap =
        relativeRmsDifference (r, latency, start + gestureSamples + smearMargin, start + refreshSamples - timingMargin);
    log.check (gap < wetPathTolerance, "transport playing: dry input from 0.5 s to 2 s",
               "relative rms difference " + juce::String (gap, 5));

    const float secondGesture =
        changedShare (r, latency, start + refreshSamples + timingMargin, start + refreshSamples + gestureSamples - timingMargin);
    log.check (secondGesture > 0.5f, "transport playing: the gesture restarts at 2 s",
               juce::String (secondGesture * 100.0f, 1) + " % of samples changed");

    setParameter (plugin, modeIndex, 0.0f);
    plugin.releaseResources();
}

void checkStateRoundTrip (juce::AudioPluginInstance& plugin, CheckLog& log)
{
    constexpr int numChannels = 2;
    constexpr float savedMode = 0.5f; // "Tape Stop"
    constexpr float savedDepth = 0.25f;
    plugin.prepareToPlay (sampleRate, blockSize);

    setParameter (plugin, modeIndex, savedMode);
    setParameter (plugin, depthIndex, savedDepth);
    settle (plugin, numChannels);

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    log.check (state.getSize() > 0, "state is saved", juce::String ((int) state.getSize()) + " bytes");

    setParameter (plugin, modeIndex, 1.0f);
    setParameter (plugin, depthIndex, 0.9f);
    settle (plugin, numChannels);

    plugin.setStateInformation (state.getData(), (int) state.getSize());
    settle (plugin, numChannels);

    const float mode = ours (plugin, modeIndex)->getValue();
    const float depth = ours (plugin, depthIndex)->getValue();
    log.check (std::abs (mode - savedMode) < 1.0e-4f, "state restore brings mode back",
               ours (plugin, modeIndex)->getText (mode, 64));
    log.check (std::abs (depth - savedDepth) < 1.0e-3f, "state restore brings depth back", juce::String (depth, 5));

    setParameter (plugin, modeIndex, 0.0f);
    setParameter (plugin, depthIndex, 0.5f);
    settle (plugin, numChannels);
    plugin.releaseResources();
}

void checkMono (juce::AudioPluginInstance& plugin, CheckLog& log)
{
    const auto mono = layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    if (log.check (plugin.setBusesLayout (mono), "mono layout applies"))
        checkAudioPasses (plugin, 1, "mono", log);
    plugin.setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
}
} // namespace

int runPluginChecks (const HostCheckOptions& options)
{
    juce::ScopedJuceInitialiser_GUI juce;
    CheckLog log;
    const bool isVst3 = options.formatName == "VST3";

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = load (formats, options, log);
    if (plugin == nullptr)
        return log.exitCode();

    checkIdentity (*plugin, isVst3, log);
    checkParameters (*plugin, options, isVst3, log);
    checkBusLayouts (*plugin, isVst3, log);
    checkAudioPasses (*plugin, 2, "stereo", log);
    checkOnSwitch (*plugin, log);
    checkTurntableFollowsTransport (*plugin, log);
    checkStateRoundTrip (*plugin, log);
    if (isVst3)
        checkMono (*plugin, log);

    plugin.reset();
    return log.exitCode();
}

namespace
{
// resident memory of this process in MB (Linux)
double residentMB()
{
    juce::StringArray lines;
    juce::File ("/proc/self/status").readLines (lines);
    for (auto& line : lines)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs every message posted so far, one event loop pass at a time so that it
// stops right after them; false if they take longer than a second.
bool drainMessages()
{
    constexpr double timeoutMs = 1000.0;
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { done->store (true); });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! done->load() && juce::Time::getMillisecondCounterHiRes() - start < timeoutMs)
        pumpMessages (0);
    return done->load();
}

// Deletes the editor (its window still open, so the plug-in hears that its view
// is removed before its parent window goes) once the messages its window's
// events posted have run. JUCE 7.0.5's X11 embedding (the host side of the
// plug-in's window) answers a ConfigureNotify of the plug-in's window with an
// asynchronous call on a raw pointer to itself: deleted while that call waits,
// the next message loop pass runs it on freed memory.
bool closeEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    const bool drained = drainMessages();
    editor.reset();
    return drained;
}
} // namespace

int runEditorCycles (const HostCheckOptions& options, int cycles)
{
    // a window opened and closed over and over while the audio runs, as during
    // a session: the editor must come and go without crashing, and without growing
    constexpr int warmUpCycles = 20;
    constexpr int reportEvery = 20;
    // resident memory may move by allocator slack and font caches, not by a cycle's worth of editors
    constexpr double allowedGrowthMB = 4.0;

    juce::ScopedJuceInitialiser_GUI juce;
    CheckLog log;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = load (formats, options, log);
    if (plugin == nullptr)
        return log.exitCode();

    plugin->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    plugin->prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFiniteBlocks { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            float peak = 0.0f;
            for (int n = 0; ! stop.load(); n += blockSize)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (c, i, inputSample (c, n + i));
                plugin->processBlock (block, midi);
                bool finite = true;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float sample = block.getSample (c, i);
                        finite = finite && std::isfinite (sample);
                        peak = juce::jmax (peak, std::abs (sample));
                    }
                if (! finite)
                    nonFiniteBlocks.fetch_add (1);
                loudest.store (peak);
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    log.info (onScreen ? "editors are shown in a window" : "no display: editors are created without a window");
    auto* mix = ours (*plugin, mixIndex);
    double rssAfterWarmUp = 0.0;
    int opened = 0, shown = 0, stuckCloses = 0;
    bool initialSize = true;
    juce::String rssTrace;
    for (int i = 0; i < cycles; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
        if (editor == nullptr)
            break;
        ++opened;
        if (i == 0)
            initialSize = editor->getWidth() == 1152 && editor->getHeight() == 724;
        if (onScreen)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }
        if (mix != nullptr)
            mix->setValueNotifyingHost ((float) (i % 10) / 10.0f); // the window follows a moving parameter
        pumpMessages (15);
        // the host's window shows the plug-in's own, embedded one
        if (auto* peer = editor->getPeer();
            peer != nullptr && editor->isShowing() &&
            countEmbeddedForeignWindows ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()) > 0)
            ++shown;
        if (! closeEditor (editor))
            ++stuckCloses;
        pumpMessages (5);
        if (i + 1 == warmUpCycles)
            rssAfterWarmUp = residentMB();
        if ((i + 1) % reportEvery == 0)
            rssTrace << (rssTrace.isEmpty() ? "" : ", ") << juce::String (residentMB(), 1);
    }
    stop.store (true);
    audio.join();
    const double growth = residentMB() - rssAfterWarmUp;
    log.info ("resident MB every " + juce::String (reportEvery) + " cycles: " + rssTrace);

    log.check (opened == cycles, "the plug-in gives an editor every time it is asked",
               juce::String (opened) + " of " + juce::String (cycles));
    log.check (! onScreen || shown == cycles, "every editor shows the plug-in's own window embedded in the host's",
               juce::String (shown) + " of " + juce::String (cycles));
    log.check (initialSize, "the first editor opens at 1152 x 724");
    log.check (stuckCloses == 0, "every closed window's messages ran within a second", juce::String (stuckCloses) + " did not");
    log.check (blocks.load() > cycles, "audio ran all the while", juce::String (blocks.load()) + " blocks");
    log.check (nonFiniteBlocks.load() == 0 && loudest.load() > 0.1f && loudest.load() < 4.0f,
               "the output stayed finite and audible",
               juce::String (nonFiniteBlocks.load()) + " blocks with NaN or infinity, peak " + juce::String (loudest.load(), 3));
    log.check (cycles <= warmUpCycles || growth < allowedGrowthMB,
               juce::String (cycles) + " editors leave memory where it was after the first " + juce::String (warmUpCycles),
               juce::String (growth, 2) + " MB growth");
    const auto xErrors = hostDisplayErrors();
    log.info (juce::String (xErrors.noneAtom) + " X request(s) named atom None (JUCE on a display without a window manager)");
    log.check (xErrors.other == 0, "no other X errors",
               juce::String (xErrors.other) + (xErrors.other > 0 ? ", the first: " + xErrors.firstOther : juce::String()));

    plugin->releaseResources();
    plugin.reset();
    return log.exitCode();
}
