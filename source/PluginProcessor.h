#pragma once

#include "audio/FXChain.h"
#include "audio/Gramolux.h"
#include "audio/HostTransport.h"
#include "audio/OutputStage.h"
#include "audio/SampleScrubEngine.h"
#include "audio/ScrubCurve.h"
#include "midi/MidiLearnManager.h"
#include "midi/NoteTriggers.h"
#include "params/FiniteParameterValue.h"
#include "params/ParameterIDs.h"
#include "skin/FilmstripRenderer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class EditHistory;

class QDGramoluxAudioProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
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

    // The host's state block: parameters, MIDI mappings, the eight slots with
    // their audio as 24-bit FLAC. Any non-audio thread; see getStateLock.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Replaces the slot data ("SCRUBE_SLOTS", and legacy "CURVE"/"SAMPLE_DATA")
    // in a tree with the current slots. Also used to write user presets.
    void writeSampleToState (juce::ValueTree& tree) const;
    // Fills the slots from a tree that carries slot data and publishes them; a
    // tree without any leaves the slots as they are. Also used by preset loading.
    void readSampleFromState (const juce::ValueTree& tree);

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Copies the parameter values into the engines; safe on any thread.
    void updateParameters();
    void updateSampleParameters();

    // Message thread: publish a slot's audio and curve, or the selected slot's
    // curve after the curve editor changed it, to the scrub engine.
    void pushSlotToEngine (int slot);
    void commitScrubCurve();
    // Message thread: a new sample for a slot (null = empty), stored and published;
    // the slot's curve is not touched.
    void setSlotSample (int slot, std::shared_ptr<juce::AudioBuffer<float>> buffer, double fileRate, const juce::String& name);
    // the slot selected by `scrubSlot`, 0 … 7
    int getSelectedSlot() const noexcept;
    // Message thread: reads at most the first 60 s of an audio file into a slot,
    // as the sample panel's loader does, and publishes it (the curve is kept).
    // A file whose audio stops early keeps what could be read before it stopped.
    // Returns the message for the user when the file cannot be used (the slot
    // then keeps what it had), else an empty string.
    juce::String loadSampleFile (int slot, const juce::File& file);

    // What a window shows of a slot, copied under the state lock so the window
    // never holds it: the file name (empty when the slot is empty), the audio
    // (shared) and the curve.
    struct SlotSummary
    {
        juce::String name;
        std::shared_ptr<juce::AudioBuffer<float>> sample;
        ScrubCurve curve;
    };
    SlotSummary getSlotSummary (int slot) const;

    // The MIDI bindings as a window shows them, copied under the state lock (a
    // host restore may replace them on another thread), with their version.
    struct MidiMappingsCopy
    {
        std::vector<MidiLearnManager::Mapping> mappings;
        int version = 0;
    };
    MidiMappingsCopy getMidiMappings() const;
    int getMidiMappingsVersion() const;
    // Removes the binding at `index` of the copy at `version`, message thread;
    // false, and nothing removed, when the list has changed since that copy.
    bool removeMidiMapping (int index, int version);

    // The preset the state names, as stored (index and name), read under the state lock.
    struct StoredPreset
    {
        juce::var index, name;
    };
    StoredPreset getStoredPreset() const;

    // The window's edits of a slot, message thread. Each takes the state lock,
    // changes the slot and publishes it to the engine; each is one step a user
    // can take back.
    //  - editSlotCurve: one edit of the curve (a point added, removed, moved, a
    //    segment bent); returns the curve as it is afterwards.
    //  - replaceSlotCurve: a whole new curve (reset, paste, a shape), cleaned as a
    //    stored curve is; the slot's audio stays.
    //  - clearSlot: the slot as new, without audio and with the diagonal curve.
    ScrubCurve editSlotCurve (int slot, const std::function<void (ScrubCurve&)>& edit);
    void replaceSlotCurve (int slot, const ScrubCurve& curve);
    void clearSlot (int slot);

    // Where gestures (LIVE) and sample playback (SCRUBE) start from: the host's
    // grid and the switches, MIDI notes, or both; and the channel notes are
    // heard on (0 = any, 1 … 16). A setup of the instance rather than a sound to
    // automate, so they are no host parameters (the host's list stays as it
    // was): they are kept on the state's root, written with the project, the
    // source also with user presets. Message thread; the audio thread reads
    // them once per block.
    void setTriggerSource (NoteTriggers::Source source);
    NoteTriggers::Source getTriggerSource() const noexcept { return triggerSource.load(); }
    void setTriggerChannel (int channel);
    int getTriggerChannel() const noexcept { return triggerChannel.load(); }
    // What a stored value means: anything missing or unknown is the grid, or any channel.
    static NoteTriggers::Source triggerSourceFromState (const juce::var& stored);
    static int triggerChannelFromState (const juce::var& stored);
    static juce::String triggerSourceToState (NoteTriggers::Source source);
    // how many note events one block keeps; more in one block are dropped
    static constexpr int maxNotesPerBlock = 256;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String formatGainToString (float value);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }

    // Serialises edits of the live state tree, the slot data and the MIDI mapping
    // list between the message thread and a host that saves or restores from
    // another thread. Never taken on the audio thread.
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    Gramolux& getTurntable() noexcept { return turntable; }
    FXChain& getFXChain() noexcept { return fxChain; }
    int getLatencySamplesReported() const noexcept { return latencySamples; }

    // Low latency, for live input: the pitch shifter is out of the path and the
    // plug-in reports only what the other stages need (nothing). A setting of the
    // project, kept in the host's state block but not in presets and not a
    // parameter. Message thread: tells the host the new latency; the audio thread
    // fades its output out, switches and fades back in.
    void setLowLatency (bool shouldBeLow);
    bool isLowLatency() const noexcept { return lowLatencyRequested.load(); }
    // the latency the host is told for the mode asked for
    int getLatencyForMode (bool low) const noexcept { return low ? FXChain::lowLatencySamples : latencySamples; }
    // a mode switch fades the output to silence and back, 5 ms each way, so it never clicks
    static constexpr double modeSwitchFadeSeconds = 0.005;
    SampleScrubEngine& getScrubEngine() noexcept { return scrubEngine; }
    MidiLearnManager& getMidiLearnManager() noexcept { return midiLearnManager; }

    // The slot store, message-thread side; the audio thread plays the engine's copies.
    static constexpr int numSlots = SampleScrubEngine::numSlots;
    ScrubCurve& getSlotCurve (int slot) noexcept { return slotStore[(size_t) slot].curve; }
    std::shared_ptr<juce::AudioBuffer<float>> getSlotSample (int slot) const { return slotStore[(size_t) slot].sample; }
    double getSlotFileRate (int slot) const noexcept { return slotStore[(size_t) slot].fileRate; }
    const juce::String& getSlotName (int slot) const noexcept { return slotStore[(size_t) slot].name; }

    // One sample slot: its curve (starts as the diagonal), its audio (null when
    // empty, shared with the scrub engine, never changed in place), the rate of
    // the file the audio came from and the name shown for it.
    struct SlotContent
    {
        ScrubCurve curve;
        std::shared_ptr<juce::AudioBuffer<float>> sample;
        double fileRate = 0.0;
        juce::String name;
    };
    using SlotContents = std::array<SlotContent, SampleScrubEngine::numSlots>;
    // Message thread: one slot as it is now (audio shared, not copied), and one
    // put back whole and published; the editor redraws it.
    SlotContent getSlotContent (int slot) const;
    void setSlotContent (int slot, SlotContent content);
    // Message thread: puts back a state tree and slots taken from this instance
    // earlier (the edit history's undo of a preset load), as a restore does.
    void restoreEditedState (juce::ValueTree tree, SlotContents slots);

    // Undo and redo of the window's edits; lives as long as the instance, never saved.
    EditHistory& getEditHistory() noexcept { return *editHistory; }

    // Counts changes of the selected slot: `scrubSlot` changed (on whatever thread
    // notified, host automation may make it the audio thread) or the slots were
    // restored. An editor that shows the slots polls it from its own timer and
    // redraws when the count moved; no callback crosses threads.
    std::uint32_t getScrubSlotChangeCount() const noexcept { return scrubSlotChanges.load (std::memory_order_acquire); }

    // the parameters whose changes reach the engines: the 30 engine settings and the 16 effect trims
    static const juce::StringArray& listenedParameterIDs();

    // The editor's images, message thread. Empty until a window opens: the
    // first window fills them from a skin set (decoded once per process and
    // shared by every instance, see SkinImages), the last one to close lets
    // them go, so an instance whose window never opens holds no pixels.
    // Editors copy the handles. Images set here from outside (tests) are used
    // as they are and never dropped.
    juce::Image baseImage;
    FilmstripRenderer filmstripRenderer;

    // A window takes the skin from this set folder (or switches to another
    // set) and gives it back when it closes or has switched.
    void retainSkin (const juce::File& skinSetFolder);
    void releaseSkin();

    // The skin stays this long after the last window closed, so a window
    // reopened soon after (a host rebuilding its editor, a user looking again)
    // finds it decoded; then it goes.
    static constexpr int skinReleaseDelayMs = 5000;
    // Lets the skin go now if no window holds it: what the delay ends in.
    void releaseIdleSkin();

private:
    // The slots as they are now (audio shared, not copied); takes the state lock.
    SlotContents copySlotContents() const;
    // The slots a tree describes, decoded; nothing when it carries no slot data.
    static std::optional<SlotContents> decodeSlotContents (const juce::ValueTree& tree);
    // The "SCRUBE_SLOTS" node of the current slots. A slot's FLAC stream is
    // stored as base64 text, or, when the node goes straight to
    // StateDocument::writeBlock, as a value that encodes the slot and writes
    // the same text only when the block's writer reaches it.
    enum class FlacStorage
    {
        text,
        streamed
    };
    juce::ValueTree makeSlotsNode (FlacStorage storage) const;
    // Replaces the slot data in a tree with slots (under the state lock: the tree may be the live one).
    void replaceSlotsNode (juce::ValueTree& tree, const juce::ValueTree& slots) const;
    // Makes a restored tree live, and the slots when it brought any; mappings and settings follow the tree.
    void replaceLiveState (juce::ValueTree tree, std::optional<SlotContents> slots);
    // Stores decoded slots, publishes all eight, then tells the editor.
    void applySlotContents (SlotContents&& contents);
    void notifyScrubSlotChanged() noexcept;

    void loadSkin (const juce::File& skinSetFolder);
    bool holdsAnySkinImage() const;

    struct SkinReleaseTimer : juce::Timer
    {
        std::function<void()> onTimeout;
        void timerCallback() override
        {
            stopTimer();
            onTimeout();
        }
    } skinReleaseTimer;

    int skinUsers = 0;        // open windows that retained the skin
    juce::File loadedSkinSet; // the set the images came from; empty when they were set from outside

    // Replaces parameter values that are not finite numbers in a tree about to be restored.
    void keepParameterValuesFinite (juce::ValueTree& restored) const;

    // Runs one slice of at most the prepared block size; `notes` are the slice's, offsets inside it.
    void processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int outs,
                       const NoteTriggers::NoteEvent* notes, int numNotes);
    // audio thread: the output fade around a low-latency switch, and the switch itself at its silent point
    void fadeForModeSwitch (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int outs) noexcept;
    void applyLatencyMode (bool low) noexcept;
    // Audio thread: the block's note-ons and note-offs on the trigger channel, in order.
    void collectNotes (const juce::MidiBuffer& midi, int numSamples) noexcept;
    // Audio thread: renders the SCRUBE view's slice, cut at each note that starts or stops a slot.
    void renderScrubWithNotes (int numSamples, int channels, const NoteTriggers::NoteEvent* notes, int numNotes) noexcept;
    // reads the trigger settings from the live tree after a restore
    void readTriggerSettingsFromState();

    std::atomic<NoteTriggers::Source> triggerSource { NoteTriggers::Source::grid };
    std::atomic<int> triggerChannel { NoteTriggers::anyChannel };
    std::array<NoteTriggers::NoteEvent, maxNotesPerBlock> blockNotes {};
    int numBlockNotes = 0;
    std::array<NoteTriggers::NoteEvent, maxNotesPerBlock> sliceNotes {};

    juce::AudioProcessorValueTreeState apvts;
    juce::CriticalSection stateLock;

    SampleScrubEngine scrubEngine;
    SlotContents slotStore; // message-thread side; the audio thread plays the engine's copies
    juce::AudioFormatManager formatManager;
    Gramolux turntable;

    HostTransport transport;
    int latencySamples = 0; // the full latency (pitch shifter in), which sizes the delays
    std::atomic<bool> lowLatencyRequested { false };
    bool lowLatencyApplied = false; // audio thread
    enum class ModeFade
    {
        none,
        fadingOut,
        switchDue,
        fadingIn
    };
    ModeFade modeFade = ModeFade::none;
    int modeFadePos = 0;
    int modeFadeSamples = 1;
    FXChain fxChain;
    OutputStage outputStage;

    // per-block working data, sized in prepareToPlay so the audio thread never allocates
    juce::AudioBuffer<float> wet;
    juce::AudioBuffer<float> dryGain;
    int preparedBlockSize = 0;
    double preparedSampleRate = 44100.0;

    std::atomic<std::uint32_t> scrubSlotChanges { 0 };

    std::atomic<float>* onValue = nullptr;
    juce::RangedAudioParameter* scrubSlotParameter = nullptr; // a slot note moves it
    std::atomic<float>* viewModeValue = nullptr;

    // The values the update functions copy into the engines, looked up by ID once,
    // at construction, and never handing on a value that is not finite.
    struct EngineParameterValues
    {
        FiniteParameterValue speedBPM, refreshBPM, speedSyncOn, refreshSyncOn, speedFree, refreshFree;
        FiniteParameterValue depth, shape, mode, offset, input, mix, output;
        FiniteParameterValue pitchAmt, distortGain, bitcrushBits, degradePercent, loPassFreq, hiPassFreq, compThresh, limitThresh;
        FiniteParameterValue pitchInput, pitchOutput, distortInput, distortOutput, bitcrushInput, bitcrushOutput;
        FiniteParameterValue degradeInput, degradeOutput, loPassInput, loPassOutput, hiPassInput, hiPassOutput;
        FiniteParameterValue compInput, compOutput, limitInput, limitOutput;
        FiniteParameterValue scrubSlot, sampleBars, sampleSync, sampleTempo, samplePlay, sampleLoop, sampleGain;
    };
    EngineParameterValues engineValues;
    void attachEngineParameterValues();

    MidiLearnManager midiLearnManager { apvts, stateLock };

    // last, so it is gone before anything it listens to or puts back
    std::unique_ptr<EditHistory> editHistory;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QDGramoluxAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QDGramoluxAudioProcessor)
};
