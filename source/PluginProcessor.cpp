#include "PluginProcessor.h"
#include "EditHistory.h"
#include "audio/FiniteSamples.h"
#include "editor/PluginEditor.h"
#include "params/ParameterText.h"
#include "state/AudioFileSource.h"
#include "state/SlotAudioCodec.h"
#include "state/StateDocument.h"
#include "state/StateIDs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

using namespace ParameterIDs;

namespace
{
// gains at or below this are the bottom of the input/output range and mean silence
constexpr float silentGainDb = -24.0f;
// a sample loop lasts 1 to 8 bars
constexpr int maxSampleBars = 8;
// free-running tempo in BPM when the parameter gives none that is usable
constexpr float defaultSampleTempo = 120.0f;
constexpr double fallbackFileRate = 44100.0;

// Low Latency is a project setting, so a validator that only loads the plug-in
// cannot switch it; this variable, read once per instance, makes it the default
// so the plug-in can be validated in that mode. Only "1" counts.
bool lowLatencyByDefault()
{
    return juce::SystemStats::getEnvironmentVariable ("GRAMOLUX_LOW_LATENCY_DEFAULT", {}) == "1";
}

// loaded and incoming sample values are kept within +-64 (+36 dBFS): louder is
// not audio but a broken file or a broken plug-in upstream
constexpr float maxSampleLevel = 64.0f;

juce::ParameterID pid (const char* id)
{
    return { id, 1 };
}

using FloatAttributes = juce::AudioParameterFloatAttributes;

// The framework's own number text, but typed text that is no finite number
// ("nan", "inf", "1e999") reads as no number: a host's type-in must never set NaN.
FloatAttributes plainNumberText()
{
    return FloatAttributes().withValueFromStringFunction ([] (const juce::String& t)
                                                          { return ParameterText::leadingNumber (t); });
}

std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name, float min, float max, float interval,
                                                       float skew, float defaultValue,
                                                       FloatAttributes attributes = plainNumberText())
{
    return std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, juce::NormalisableRange<float> (min, max, interval, skew, false), defaultValue, attributes);
}

FloatAttributes withTexts (std::function<juce::String (float, int)> toText, std::function<float (const juce::String&)> fromText)
{
    return FloatAttributes().withStringFromValueFunction (std::move (toText)).withValueFromStringFunction (std::move (fromText));
}

FloatAttributes noteTexts (int fallbackIndex)
{
    return withTexts ([] (float v, int) { return ParameterText::noteToText (v); },
                      [fallbackIndex] (const juce::String& t) { return ParameterText::noteFromText (t, fallbackIndex); });
}

FloatAttributes percentTexts()
{
    return withTexts ([] (float v, int) { return ParameterText::percentToText (v); },
                      [] (const juce::String& t) { return ParameterText::leadingNumber (t); });
}

FloatAttributes gainTexts()
{
    return withTexts ([] (float v, int) { return ParameterText::gainToText (v); },
                      [] (const juce::String& t) { return ParameterText::gainFromText (t); });
}

// trims and the other plain dB ranges of the FX chain
std::unique_ptr<juce::AudioParameterFloat> trimParam (const char* id, const char* name)
{
    return floatParam (id, name, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f);
}
} // namespace

const juce::StringArray& QDGramoluxAudioProcessor::listenedParameterIDs()
{
    static const juce::StringArray ids {
        onID,
        speedBPMID,
        refreshBPMID,
        speedSyncOnID,
        refreshSyncOnID,
        speedFreeID,
        refreshFreeID,
        depthID,
        shapeID,
        modeID,
        offsetID,
        inputID,
        mixID,
        outputID,
        pitchAmtID,
        distortGainID,
        bitcrushBitsID,
        degradePercentID,
        loPassFreqID,
        hiPassFreqID,
        compThreshID,
        limitThreshID,
        viewModeID,
        scrubSlotID,
        sampleBarsID,
        sampleSyncID,
        sampleTempoID,
        samplePlayID,
        sampleLoopID,
        sampleGainID,
        // the effect trims act too: a trim a host shows must not be a dead control
        pitchInputID,
        pitchOutputID,
        distortInputID,
        distortOutputID,
        bitcrushInputID,
        bitcrushOutputID,
        degradeInputID,
        degradeOutputID,
        loPassInputID,
        loPassOutputID,
        hiPassInputID,
        hiPassOutputID,
        compInputID,
        compOutputID,
        limitInputID,
        limitOutputID,
    };
    return ids;
}

juce::String QDGramoluxAudioProcessor::formatGainToString (float value)
{
    return ParameterText::gainToText (value);
}

juce::AudioProcessorValueTreeState::ParameterLayout QDGramoluxAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (onID), onName, true));
    params.push_back (
        floatParam (speedBPMID, speedBPMName, 0.0f, 19.0f, 1.0f, 1.0f, 13.0f, noteTexts (ParameterText::speedNoteFallback)));
    params.push_back (floatParam (refreshBPMID, refreshBPMName, 0.0f, 19.0f, 1.0f, 1.0f, 18.0f,
                                  noteTexts (ParameterText::refreshNoteFallback)));
    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (speedSyncOnID), speedSyncOnName, true));
    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (refreshSyncOnID), refreshSyncOnName, true));
    params.push_back (floatParam (speedFreeID, speedFreeName, 10.0f, 10000.0f, 1.0f, 0.3f, 500.0f));
    params.push_back (floatParam (refreshFreeID, refreshFreeName, 10.0f, 10000.0f, 1.0f, 0.3f, 2000.0f));
    params.push_back (floatParam (modeID, modeName, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f,
                                  withTexts ([] (float v, int) { return ParameterText::modeToText (v); },
                                             [] (const juce::String& t) { return ParameterText::modeFromText (t); })));
    // depth comes before shape in host order: hosts address automation by index
    params.push_back (floatParam (depthID, depthName, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f));
    params.push_back (floatParam (shapeID, shapeName, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f));
    params.push_back (floatParam (offsetID, offsetName, -50.0f, 50.0f, 0.01f, 1.0f, 0.0f, percentTexts()));
    params.push_back (floatParam (inputID, inputName, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, gainTexts()));
    params.push_back (floatParam (mixID, mixName, 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, percentTexts()));
    params.push_back (floatParam (outputID, outputName, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, gainTexts()));
    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (viewModeID), viewModeName, false));
    params.push_back (std::make_unique<juce::AudioParameterInt> (pid (scrubSlotID), scrubSlotName, 1, 8, 1));
    params.push_back (std::make_unique<juce::AudioParameterInt> (pid (sampleBarsID), sampleBarsName, 1, 8, 1));
    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (sampleSyncID), sampleSyncName, true));
    params.push_back (floatParam (sampleTempoID, sampleTempoName, 20.0f, 300.0f, 0.01f, 1.0f, 120.0f,
                                  withTexts ([] (float v, int) { return ParameterText::tempoToText (v); },
                                             [] (const juce::String& t) { return ParameterText::leadingNumber (t); })));
    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (samplePlayID), samplePlayName, false));
    params.push_back (std::make_unique<juce::AudioParameterBool> (pid (sampleLoopID), sampleLoopName, true));
    params.push_back (floatParam (sampleGainID, sampleGainName, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f,
                                  withTexts ([] (float v, int) { return ParameterText::sampleGainToText (v); },
                                             [] (const juce::String& t) { return ParameterText::leadingNumber (t); })));
    params.push_back (floatParam (pitchAmtID, pitchAmtName, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f));
    params.push_back (trimParam (pitchInputID, pitchInputName));
    params.push_back (trimParam (pitchOutputID, pitchOutputName));
    params.push_back (floatParam (distortGainID, distortGainName, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f));
    params.push_back (trimParam (distortInputID, distortInputName));
    params.push_back (trimParam (distortOutputID, distortOutputName));
    params.push_back (floatParam (bitcrushBitsID, bitcrushBitsName, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f));
    params.push_back (trimParam (bitcrushInputID, bitcrushInputName));
    params.push_back (trimParam (bitcrushOutputID, bitcrushOutputName));
    params.push_back (floatParam (degradePercentID, degradePercentName, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f));
    params.push_back (trimParam (degradeInputID, degradeInputName));
    params.push_back (trimParam (degradeOutputID, degradeOutputName));
    params.push_back (floatParam (loPassFreqID, loPassFreqName, 20.0f, 20000.0f, 1.0f, 0.3f, 20000.0f));
    params.push_back (trimParam (loPassInputID, loPassInputName));
    params.push_back (trimParam (loPassOutputID, loPassOutputName));
    params.push_back (floatParam (hiPassFreqID, hiPassFreqName, 20.0f, 20000.0f, 1.0f, 0.3f, 20.0f));
    params.push_back (trimParam (hiPassInputID, hiPassInputName));
    params.push_back (trimParam (hiPassOutputID, hiPassOutputName));
    params.push_back (floatParam (compThreshID, compThreshName, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f));
    params.push_back (trimParam (compInputID, compInputName));
    params.push_back (trimParam (compOutputID, compOutputName));
    params.push_back (floatParam (limitThreshID, limitThreshName, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f));
    params.push_back (trimParam (limitInputID, limitInputName));
    params.push_back (trimParam (limitOutputID, limitOutputName));

    return { params.begin(), params.end() };
}

QDGramoluxAudioProcessor::QDGramoluxAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, StateIDs::root, createParameterLayout())
{
    lowLatencyRequested = lowLatencyByDefault();
    onValue = apvts.getRawParameterValue (onID);
    viewModeValue = apvts.getRawParameterValue (viewModeID);
    scrubSlotParameter = apvts.getParameter (scrubSlotID);
    attachEngineParameterValues();

    for (auto& id : listenedParameterIDs())
        apvts.addParameterListener (id, this);

    formatManager.registerBasicFormats();
    updateParameters();
    updateSampleParameters();
    midiLearnManager.startTimer (MidiLearnManager::timerIntervalMs);
    editHistory = std::make_unique<EditHistory> (*this);
}

QDGramoluxAudioProcessor::~QDGramoluxAudioProcessor()
{
    editHistory.reset(); // stops listening to the parameters before they go
    skinReleaseTimer.stopTimer();
    for (auto& id : listenedParameterIDs())
        apvts.removeParameterListener (id, this);

    // images set from outside may be the last users of shared pixels
    baseImage = {};
    filmstripRenderer = {};
    SkinImages::releaseUnused();
}

void QDGramoluxAudioProcessor::retainSkin (const juce::File& skinSetFolder)
{
    skinReleaseTimer.stopTimer();
    ++skinUsers;
    const bool loadedHere = loadedSkinSet != juce::File();
    if (loadedHere ? loadedSkinSet != skinSetFolder : ! holdsAnySkinImage())
        loadSkin (skinSetFolder);
}

void QDGramoluxAudioProcessor::releaseSkin()
{
    skinUsers = juce::jmax (0, skinUsers - 1);
    if (skinUsers > 0 || loadedSkinSet == juce::File())
        return;

    skinReleaseTimer.onTimeout = [this] { releaseIdleSkin(); };
    skinReleaseTimer.startTimer (skinReleaseDelayMs);
}

void QDGramoluxAudioProcessor::releaseIdleSkin()
{
    if (skinUsers > 0 || loadedSkinSet == juce::File())
        return;

    skinReleaseTimer.stopTimer();
    baseImage = {};
    filmstripRenderer = {};
    loadedSkinSet = juce::File();
    SkinImages::releaseUnused(); // the pixels go with the last window of the process
}

bool QDGramoluxAudioProcessor::holdsAnySkinImage() const
{
    const auto& r = filmstripRenderer;
    auto any = [] (const FilmstripRenderer::Quarters& quarters)
    { return std::any_of (quarters.begin(), quarters.end(), [] (const juce::Image& i) { return i.isValid(); }); };

    bool found = baseImage.isValid() || r.toggleLeftImage.isValid() || r.buttonOnImage.isValid() ||
                 r.toggleRightImage.isValid() || r.staticShadowLive.isValid() || r.staticShadowScrub.isValid() ||
                 any (r.speedQuarters) || any (r.timeQuarters);
    for (auto& q : r.knobQuarters)
        found = found || any (q);
    for (auto& q : r.fxKnobQuarters)
        found = found || any (q);
    for (auto& q : r.sliderQuarters)
        found = found || any (q);
    for (auto& q : r.sliderShadowQuarters)
        found = found || any (q);
    return found;
}

// Decodes the set in the background (or finds it decoded by another instance);
// the handles are there at once, with their sizes, and whatever touches the
// pixels first waits for them.
void QDGramoluxAudioProcessor::loadSkin (const juce::File& resources)
{
    std::vector<juce::File> files;
    for (auto& name : FilmstripRenderer::preloadedFileNames())
        files.push_back (resources.getChildFile (name));
    SkinImages::prefetch (files);

    baseImage = SkinImages::load (resources.getChildFile ("Gramolux_Base_Image.png"));

    const auto filmstrips = resources.getChildFile ("Filmstrips");
    filmstripRenderer.load (filmstrips);

    const auto sliderShadows = filmstrips.getChildFile ("Shadows");
    for (size_t i = 0; i < FilmstripRenderer::sliderNames.size(); ++i)
        for (int q = 0; q < FilmstripRenderer::numQuarters; ++q)
            filmstripRenderer.sliderShadowQuarters[i][(size_t) q] = SkinImages::load (
                sliderShadows.getChildFile (FilmstripRenderer::quarterFileName (FilmstripRenderer::sliderNames[i], q)));

    filmstripRenderer.staticShadowLive =
        SkinImages::load (resources.getChildFile ("Shadow Static").getChildFile ("static_shadow_layer.png"));
    filmstripRenderer.staticShadowScrub = SkinImages::load (
        filmstrips.getChildFile ("Scrub").getChildFile ("Shadows").getChildFile ("Shadow_Static_filmstrip.png"));
    // with no skin found there is nothing to let go later
    loadedSkinSet = holdsAnySkinImage() ? resources : juce::File();
}

bool QDGramoluxAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void QDGramoluxAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    const int outs = getTotalNumOutputChannels();
    preparedSampleRate = sampleRate;
    preparedBlockSize = samplesPerBlock;

    turntable.prepare ((float) sampleRate, samplesPerBlock, outs);
    fxChain.prepare ((float) sampleRate, samplesPerBlock, outs);

    // the chain's true, constant delay; dry, bypass and on-state are delayed to match
    latencySamples = fxChain.getLatencySamples();
    lowLatencyApplied = lowLatencyRequested.load();
    const int reported = getLatencyForMode (lowLatencyApplied);
    if (getLatencySamples() != reported)
        setLatencySamples (reported);
    modeFade = ModeFade::none;
    modeFadeSamples = juce::jmax (1, (int) std::lround (modeSwitchFadeSeconds * sampleRate));

    const bool on = onValue->load() >= 0.5f;
    const int workChannels = juce::jmax (outs, getTotalNumInputChannels());
    outputStage.prepare (sampleRate, samplesPerBlock, workChannels, latencySamples, on);
    applyLatencyMode (lowLatencyApplied);
    turntable.isOn = on;
    transport.reset();

    scrubEngine.prepare (sampleRate, outs);

    wet.setSize (workChannels, samplesPerBlock);
    dryGain.setSize (1, samplesPerBlock);

    for (int slot = 0; slot < numSlots; ++slot)
        pushSlotToEngine (slot);
    updateParameters();
    updateSampleParameters();
}

void QDGramoluxAudioProcessor::releaseResources() {}

void QDGramoluxAudioProcessor::setLowLatency (bool shouldBeLow)
{
    if (lowLatencyRequested.exchange (shouldBeLow) == shouldBeLow)
        return;
    // the host hears of it now and compensates from here; the audio thread follows within a few ms
    setLatencySamples (getLatencyForMode (shouldBeLow));
}

void QDGramoluxAudioProcessor::applyLatencyMode (bool low) noexcept
{
    fxChain.setLowLatency (low);
    outputStage.setUndelayed (low);
}

void QDGramoluxAudioProcessor::fadeForModeSwitch (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                                  int outs) noexcept
{
    if (modeFade == ModeFade::none)
        return;
    const int channels = juce::jmin (outs, buffer.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        if (modeFade == ModeFade::fadingOut && --modeFadePos <= 0)
            modeFade = ModeFade::switchDue;
        else if (modeFade == ModeFade::fadingIn && ++modeFadePos >= modeFadeSamples)
        {
            modeFade = ModeFade::none;
            return;
        }
        // raised cosine: the level leaves and comes back without a corner
        const float share = modeFade == ModeFade::switchDue ? 0.0f : (float) modeFadePos / (float) modeFadeSamples;
        const float gain = 0.5f - 0.5f * std::cos (share * juce::MathConstants<float>::pi);
        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer (c, startSample)[i] *= gain;
    }
}

void QDGramoluxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // the whole block's controllers, once, before the block is sliced
    // while notes start gestures and slots, their trigger notes stay theirs
    midiLearnManager.processMidi (midi, NoteTriggers::noteStarts (triggerSource.load()) ? triggerChannel.load()
                                                                                        : MidiLearnManager::noTriggerNotes);
    collectNotes (midi, buffer.getNumSamples());

    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int c = ins; c < outs; ++c)
        buffer.clear (c, 0, numSamples);
    // where the host's audio enters, before anything stores it
    for (int c = 0; c < juce::jmin (ins, buffer.getNumChannels()); ++c)
        replaceNonFiniteAndLimit (buffer.getWritePointer (c), numSamples, maxSampleLevel);

    transport.readBlockStart (getPlayHead());

    if (preparedBlockSize <= 0)
        return;

    // Hosts may send more samples than they announced: work in slices that fit
    // the buffers sized in prepareToPlay.
    int nextNote = 0;
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int sliceLength = juce::jmin (preparedBlockSize, numSamples - start);
        int sliceNoteCount = 0;
        for (; nextNote < numBlockNotes && blockNotes[(size_t) nextNote].sample < start + sliceLength; ++nextNote)
        {
            auto note = blockNotes[(size_t) nextNote];
            note.sample -= start;
            sliceNotes[(size_t) sliceNoteCount++] = note;
        }
        if (modeFade == ModeFade::none && lowLatencyRequested.load() != lowLatencyApplied)
        {
            modeFade = ModeFade::fadingOut;
            modeFadePos = modeFadeSamples;
        }
        else if (modeFade == ModeFade::switchDue)
        {
            lowLatencyApplied = ! lowLatencyApplied;
            applyLatencyMode (lowLatencyApplied);
            modeFade = ModeFade::fadingIn;
            modeFadePos = 0;
        }
        processSlice (buffer, start, sliceLength, outs, sliceNotes.data(), sliceNoteCount);
        fadeForModeSwitch (buffer, start, sliceLength, outs);
        transport.advance (sliceLength, preparedSampleRate);
    }

    // whatever happened inside, the host's mix never receives NaN or infinity
    for (int c = 0; c < juce::jmin (outs, buffer.getNumChannels()); ++c)
        replaceNonFiniteSamples (buffer.getWritePointer (c), numSamples);
}

// The signal path: input gain, the turntable (LIVE) or the sample (SCRUBE), the
// FX chain, then the output stage's latency alignment, mix, output gain and on/off.
void QDGramoluxAudioProcessor::collectNotes (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    numBlockNotes = 0;
    if (! NoteTriggers::noteStarts (triggerSource.load()) || numSamples <= 0)
        return;

    const int channel = triggerChannel.load();
    // Raw bytes, as the MIDI learn manager reads them: no message object, no heap.
    // The buffer is in time order; positions the host put outside the block are
    // moved onto its first or last sample, which keeps that order.
    for (const auto event : midi)
    {
        if (numBlockNotes >= maxNotesPerBlock)
            break;
        if (event.numBytes < 3)
            continue;
        const int status = event.data[0] & 0xf0;
        const int note = event.data[1];
        const int velocity = event.data[2];
        if ((status != 0x90 && status != 0x80) || note > 127 || velocity > 127)
            continue;
        if (channel != NoteTriggers::anyChannel && (event.data[0] & 0x0f) + 1 != channel)
            continue;
        // a note-on with velocity 0 is a note-off
        const bool on = status == 0x90 && velocity > 0;
        blockNotes[(size_t) numBlockNotes++] = { juce::jlimit (0, numSamples - 1, event.samplePosition), note, on };
    }
}

void QDGramoluxAudioProcessor::renderScrubWithNotes (int numSamples, int channels, const NoteTriggers::NoteEvent* notes,
                                                     int numNotes) noexcept
{
    constexpr int maxChannels = 16;
    std::array<float*, maxChannels> from {};
    const int renderChannels = juce::jmin (channels, maxChannels);
    const double bpm = (double) transport.getBpm();
    const double ppqPerSample = bpm / 60.0 / preparedSampleRate;

    const auto renderUpTo = [&] (int start, int end)
    {
        if (end <= start)
            return;
        for (int c = 0; c < renderChannels; ++c)
            from[(size_t) c] = wet.getWritePointer (c) + start;
        scrubEngine.render (from.data(), renderChannels, end - start, bpm, transport.getPpqPosition() + start * ppqPerSample,
                            transport.getBeatsPerBar(), transport.isPlaying());
    };

    // each note takes effect at its own sample: the render stops there and goes on after it
    int position = 0;
    for (int n = 0; n < numNotes; ++n)
    {
        const auto& note = notes[n];
        const int slot = NoteTriggers::slotForNote (note.note);
        if (slot < 0)
            continue;
        renderUpTo (position, note.sample);
        position = juce::jmax (position, note.sample);
        if (! note.on)
        {
            scrubEngine.stopNote (note.note);
            continue;
        }
        scrubEngine.startNote (note.note, slot);
        // the slot switch shows in the window and the host, through the message thread
        if (scrubSlotParameter != nullptr)
            midiLearnManager.queueParameterChange (scrubSlotParameter, scrubSlotParameter->convertTo0to1 ((float) (slot + 1)));
    }
    renderUpTo (position, numSamples);
}

void QDGramoluxAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int outs,
                                             const NoteTriggers::NoteEvent* notes, int numNotes)
{
    const int channels = juce::jmin (buffer.getNumChannels(), wet.getNumChannels());

    outputStage.keepUntouched (buffer, startSample, numSamples, channels);

    const float inputGain = juce::Decibels::decibelsToGain (turntable.inputDb.load(), silentGainDb);
    for (int c = 0; c < juce::jmin (outs, channels); ++c)
        buffer.applyGain (c, startSample, numSamples, inputGain);

    for (int c = 0; c < channels; ++c)
        wet.copyFrom (c, 0, buffer, c, startSample, numSamples);
    float* dryGains = dryGain.getWritePointer (0);
    juce::FloatVectorOperations::clear (dryGains, numSamples);

    const auto source = triggerSource.load();
    // a sample a note started stops once notes no longer play it
    if (! NoteTriggers::noteStarts (source))
        scrubEngine.stopNote (-1);

    const bool scrubeView = viewModeValue->load() >= 0.5f;
    if (scrubeView)
    {
        scrubEngine.switchesPlay = NoteTriggers::gridStarts (source);
        if (numNotes > 0)
            renderScrubWithNotes (numSamples, channels, notes, numNotes);
        else
            scrubEngine.render (wet.getArrayOfWritePointers(), channels, numSamples, (double) transport.getBpm(),
                                transport.getPpqPosition(), transport.getBeatsPerBar(), transport.isPlaying());
    }
    else
    {
        turntable.isOn = onValue->load() >= 0.5f;
        turntable.triggerSource = source;
        // with the transport stopped, notes fire at the tempo the host gave last
        const float bpm = transport.isPlaying() ? transport.getBpm() : transport.getLastGivenBpm();
        turntable.process (wet.getArrayOfWritePointers(), channels, dryGains, numSamples, bpm, transport.isPlaying(), notes,
                           numNotes);
        // a slot note released while the LIVE view shows still ends its sample
        for (int n = 0; n < numNotes; ++n)
            if (! notes[n].on && NoteTriggers::slotForNote (notes[n].note) >= 0)
                scrubEngine.stopNote (notes[n].note);
    }

    fxChain.process (wet, numSamples);

    // the mix knob does not act on a sample: the SCRUBE view is fully wet
    const float mixAmount = scrubeView ? 1.0f : turntable.mixPercent.load() / 100.0f;
    const float outputGain = juce::Decibels::decibelsToGain (turntable.outputDb.load(), silentGainDb);
    outputStage.process (buffer, startSample, numSamples, channels, wet, dryGains, mixAmount, outputGain, *onValue);
}

void QDGramoluxAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    updateParameters();
    updateSampleParameters();
    if (parameterID == scrubSlotID)
        notifyScrubSlotChanged();
}

void QDGramoluxAudioProcessor::attachEngineParameterValues()
{
    auto& v = engineValues;
    const std::pair<FiniteParameterValue*, const char*> values[] = {
        { &v.speedBPM, speedBPMID },
        { &v.refreshBPM, refreshBPMID },
        { &v.speedSyncOn, speedSyncOnID },
        { &v.refreshSyncOn, refreshSyncOnID },
        { &v.speedFree, speedFreeID },
        { &v.refreshFree, refreshFreeID },
        { &v.depth, depthID },
        { &v.shape, shapeID },
        { &v.mode, modeID },
        { &v.offset, offsetID },
        { &v.input, inputID },
        { &v.mix, mixID },
        { &v.output, outputID },
        { &v.pitchAmt, pitchAmtID },
        { &v.distortGain, distortGainID },
        { &v.bitcrushBits, bitcrushBitsID },
        { &v.degradePercent, degradePercentID },
        { &v.loPassFreq, loPassFreqID },
        { &v.hiPassFreq, hiPassFreqID },
        { &v.compThresh, compThreshID },
        { &v.limitThresh, limitThreshID },
        { &v.pitchInput, pitchInputID },
        { &v.pitchOutput, pitchOutputID },
        { &v.distortInput, distortInputID },
        { &v.distortOutput, distortOutputID },
        { &v.bitcrushInput, bitcrushInputID },
        { &v.bitcrushOutput, bitcrushOutputID },
        { &v.degradeInput, degradeInputID },
        { &v.degradeOutput, degradeOutputID },
        { &v.loPassInput, loPassInputID },
        { &v.loPassOutput, loPassOutputID },
        { &v.hiPassInput, hiPassInputID },
        { &v.hiPassOutput, hiPassOutputID },
        { &v.compInput, compInputID },
        { &v.compOutput, compOutputID },
        { &v.limitInput, limitInputID },
        { &v.limitOutput, limitOutputID },
        { &v.scrubSlot, scrubSlotID },
        { &v.sampleBars, sampleBarsID },
        { &v.sampleSync, sampleSyncID },
        { &v.sampleTempo, sampleTempoID },
        { &v.samplePlay, samplePlayID },
        { &v.sampleLoop, sampleLoopID },
        { &v.sampleGain, sampleGainID },
    };
    for (const auto& [value, id] : values)
    {
        const auto& range = apvts.getParameter (id)->getNormalisableRange();
        value->attach (apvts.getRawParameterValue (id), range.start, range.end);
    }
}

void QDGramoluxAudioProcessor::updateParameters()
{
    const auto& v = engineValues;

    turntable.speedNoteIndex = (int) v.speedBPM.load();
    turntable.refreshNoteIndex = (int) v.refreshBPM.load();
    // sync switched off selects the free time in ms
    turntable.speedFreeMode = v.speedSyncOn.load() != 1.0f;
    turntable.refreshFreeMode = v.refreshSyncOn.load() != 1.0f;
    turntable.speedFreeMs = v.speedFree.load();
    turntable.refreshFreeMs = v.refreshFree.load();
    turntable.depthPercent = v.depth.load();
    turntable.shapePercent = v.shape.load();
    turntable.offsetPercent = v.offset.load();
    turntable.modeIndex = (int) v.mode.load();
    turntable.inputDb = v.input.load();
    turntable.mixPercent = v.mix.load();
    turntable.outputDb = v.output.load();

    // the chain applies coefficients, thresholds and the pitch scale itself at the start of its next block
    fxChain.pitchAmt = juce::jlimit (-12.0f, 12.0f, v.pitchAmt.load());
    fxChain.distortGain = juce::jlimit (0.0f, 100.0f, v.distortGain.load());
    fxChain.bitcrushBits = juce::jlimit (0.0f, 100.0f, v.bitcrushBits.load());
    fxChain.degradePercent = juce::jlimit (0.0f, 99.0f, v.degradePercent.load());
    fxChain.loPassFreq = juce::jlimit (20.0f, 20000.0f, v.loPassFreq.load());
    fxChain.hiPassFreq = juce::jlimit (20.0f, 20000.0f, v.hiPassFreq.load());
    fxChain.compThresh = juce::jlimit (-60.0f, 0.0f, v.compThresh.load());
    fxChain.limitThresh = juce::jlimit (-60.0f, 0.0f, v.limitThresh.load());

    fxChain.setTrimDb (FXChain::pitchStage, v.pitchInput.load(), v.pitchOutput.load());
    fxChain.setTrimDb (FXChain::distortStage, v.distortInput.load(), v.distortOutput.load());
    fxChain.setTrimDb (FXChain::bitcrushStage, v.bitcrushInput.load(), v.bitcrushOutput.load());
    fxChain.setTrimDb (FXChain::degradeStage, v.degradeInput.load(), v.degradeOutput.load());
    fxChain.setTrimDb (FXChain::loPassStage, v.loPassInput.load(), v.loPassOutput.load());
    fxChain.setTrimDb (FXChain::hiPassStage, v.hiPassInput.load(), v.hiPassOutput.load());
    fxChain.setTrimDb (FXChain::compStage, v.compInput.load(), v.compOutput.load());
    fxChain.setTrimDb (FXChain::limitStage, v.limitInput.load(), v.limitOutput.load());
}

void QDGramoluxAudioProcessor::updateSampleParameters()
{
    const auto& v = engineValues;

    scrubEngine.currentSlot = getSelectedSlot();
    scrubEngine.bars = juce::jlimit (1, maxSampleBars, (int) v.sampleBars.load());
    scrubEngine.sync = v.sampleSync.load() >= 0.5f;
    const float sampleTempo = v.sampleTempo.load();
    scrubEngine.tempo = sampleTempo > 0.0f ? sampleTempo : defaultSampleTempo;
    scrubEngine.play = v.samplePlay.load() >= 0.5f;
    scrubEngine.loop = v.sampleLoop.load() >= 0.5f;
    scrubEngine.gainDb = v.sampleGain.load();
}

int QDGramoluxAudioProcessor::getSelectedSlot() const noexcept
{
    // `scrubSlot` counts slots from 1
    return juce::jlimit (0, numSlots - 1, (int) engineValues.scrubSlot.load() - 1);
}

void QDGramoluxAudioProcessor::pushSlotToEngine (int slot)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    // a host may be restoring the slots from its own thread
    const juce::ScopedLock stateRead (stateLock);
    scrubEngine.publishSlotBuffer (slot, slotStore[(size_t) slot].sample);
    scrubEngine.publishSlotCurve (slot, makeCurveSnapshot (slotStore[(size_t) slot].curve));
}

void QDGramoluxAudioProcessor::commitScrubCurve()
{
    // a host may be restoring the slots from its own thread
    const juce::ScopedLock stateRead (stateLock);
    const int slot = getSelectedSlot();
    scrubEngine.publishSlotCurve (slot, makeCurveSnapshot (slotStore[(size_t) slot].curve));
}

juce::String QDGramoluxAudioProcessor::loadSampleFile (int slot, const juce::File& file)
{
    const juce::String unreadable ("Unsupported or unreadable audio file.");
    auto source = AudioFileSource::open (formatManager, file);
    if (source == nullptr)
        return unreadable;

    // an AIFF header stores its rate as a float of any value, infinity included
    const double headerRate = source->getSampleRate();
    const double rate = std::isfinite (headerRate) && headerRate > 0.0 ? headerRate : fallbackFileRate;
    // A slot keeps no more channels than its saved FLAC stream carries; the
    // plug-in plays a slot's first two channels, so a file with more sounds the same.
    const int channels = juce::jmin (source->getNumChannels(), SlotAudioCodec::maxSlotChannels);
    // audio that could not be saved with the project is never taken in
    if (! SlotAudioCodec::canEncode (channels, rate))
        return "The audio file's sample rate (" + juce::String (rate, 0) + " Hz) is not supported.";
    // the same limit that restoring a saved slot applies, so the slot comes back whole
    const auto frames = juce::jmin (source->getLengthBound(), SlotAudioCodec::slotFrameLimit (rate, channels));
    if (frames < 1)
        return "The audio file appears to be empty.";

    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    try
    {
        buffer = decodeLeadingFrames (*source, channels, frames);
    }
    catch (const std::bad_alloc&)
    {
        return "There is not enough memory to load this audio file.";
    }
    if (buffer == nullptr)
        return unreadable;
    // A floating-point file can hold NaN, infinities or absurd levels; the scrub
    // engine and the FX chain would turn them into NaN for the rest of the session.
    for (int c = 0; c < buffer->getNumChannels(); ++c)
        replaceNonFiniteAndLimit (buffer->getWritePointer (c), buffer->getNumSamples(), maxSampleLevel);
    setSlotSample (slot, std::move (buffer), rate, file.getFileName());
    return {};
}

void QDGramoluxAudioProcessor::setSlotSample (int slot, std::shared_ptr<juce::AudioBuffer<float>> buffer, double fileRate,
                                              const juce::String& name)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    const juce::ScopedLock stateEdit (stateLock); // a host may be saving from another thread
    auto& stored = slotStore[(size_t) slot];
    stored.sample = buffer;
    stored.fileRate = fileRate;
    stored.name = name;
    scrubEngine.publishSlotBuffer (slot, std::move (buffer));
    notifyScrubSlotChanged();
}

QDGramoluxAudioProcessor::SlotSummary QDGramoluxAudioProcessor::getSlotSummary (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return {};
    const juce::ScopedLock stateRead (stateLock); // a host may be restoring from another thread
    const auto& stored = slotStore[(size_t) slot];
    return { stored.name, stored.sample, stored.curve };
}

QDGramoluxAudioProcessor::MidiMappingsCopy QDGramoluxAudioProcessor::getMidiMappings() const
{
    const juce::ScopedLock stateRead (stateLock);
    return { midiLearnManager.getMappings(), midiLearnManager.getMappingsVersion() };
}

int QDGramoluxAudioProcessor::getMidiMappingsVersion() const
{
    const juce::ScopedLock stateRead (stateLock);
    return midiLearnManager.getMappingsVersion();
}

bool QDGramoluxAudioProcessor::removeMidiMapping (int index, int version)
{
    {
        const juce::ScopedLock stateRead (stateLock);
        if (midiLearnManager.getMappingsVersion() != version)
            return false;
    }
    // the manager takes its own lock for the edit; one step of the window's history
    editHistory->perform (EditHistory::Scope::mappings(), "Remove MIDI Mapping",
                          [this, index] { midiLearnManager.removeMapping (index); });
    return true;
}

QDGramoluxAudioProcessor::StoredPreset QDGramoluxAudioProcessor::getStoredPreset() const
{
    const juce::ScopedLock stateRead (stateLock);
    return { apvts.state.getProperty (StateIDs::presetIndex, -1), apvts.state.getProperty (StateIDs::presetName, {}) };
}

ScrubCurve QDGramoluxAudioProcessor::editSlotCurve (int slot, const std::function<void (ScrubCurve&)>& edit)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return {};
    const juce::ScopedLock stateEdit (stateLock);
    auto& curve = slotStore[(size_t) slot].curve;
    if (edit)
        edit (curve);
    scrubEngine.publishSlotCurve (slot, makeCurveSnapshot (curve));
    return curve;
}

void QDGramoluxAudioProcessor::replaceSlotCurve (int slot, const ScrubCurve& curve)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    // the same cleaning a stored curve gets: sorted, finite, at most 64 points, at least 2
    ScrubCurve cleaned;
    cleaned.setPoints (curve.points);
    {
        const juce::ScopedLock stateEdit (stateLock);
        slotStore[(size_t) slot].curve = std::move (cleaned);
        scrubEngine.publishSlotCurve (slot, makeCurveSnapshot (slotStore[(size_t) slot].curve));
    }
    notifyScrubSlotChanged();
}

void QDGramoluxAudioProcessor::clearSlot (int slot)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    {
        const juce::ScopedLock stateEdit (stateLock);
        slotStore[(size_t) slot] = SlotContent {};
        pushSlotToEngine (slot);
    }
    notifyScrubSlotChanged();
}

juce::AudioProcessorEditor* QDGramoluxAudioProcessor::createEditor()
{
    return new QDGramoluxAudioProcessorEditor (*this, apvts);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QDGramoluxAudioProcessor();
}
