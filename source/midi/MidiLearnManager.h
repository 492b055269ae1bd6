#pragma once

#include "midi/MidiControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Binds MIDI continuous controllers and notes to the plug-in's controls. A
// binding is learnt in two steps: move a controller (or play a note), then
// click a control in the editor.
//
// Threads: the audio thread hands every block's MIDI to processMidi, which looks
// controllers and notes up in lock-free 16 x 128 tables and queues {parameter,
// action, value} into a single-producer single-consumer FIFO; a 16 ms
// message-thread timer applies the queued values with host notification (a
// toggle reads the parameter there, so the audio thread never touches one).
// Everything else (the mapping list, learning, saving and loading) is
// message-thread work.
class MidiLearnManager : public juce::Timer
{
public:
    enum LearnState
    {
        Idle = 0,
        AwaitingMidi = 1,
        AwaitingTarget = 2,
        Mapped = 3
    };

    struct Mapping
    {
        int cc = -1;        // controller number, 0 … 127 when valid; -1 for a note binding
        int ch = -1;        // MIDI channel, 1 … 16 when valid
        juce::String param; // the control: a parameter ID, or one of MidiControls' own IDs
        int note = -1;      // note number 0 … 127 of a note binding, else -1 (older states have none)

        bool isNote() const noexcept { return note >= 0; }
        bool operator== (const Mapping& other) const
        {
            return cc == other.cc && ch == other.ch && param == other.param && note == other.note;
        }
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int numNotes = 128;
    static constexpr int queueSize = 512; // one entry stays free, so 511 changes can wait
    static constexpr int timerIntervalMs = 16;
    // a button toggles when its controller rises to this value or above
    static constexpr int buttonPressValue = 64;
    // processMidi's triggerNotesChannel when no note starts gestures or slots
    static constexpr int noTriggerNotes = -1;

    // treeLock: the processor's state lock, held while the mapping list and the
    // live tree's "MIDI_MAPPINGS" change, so a host saving from another thread
    // never sees them half written.
    MidiLearnManager (juce::AudioProcessorValueTreeState& state, juce::CriticalSection& treeLock);
    ~MidiLearnManager() override;

    // Audio thread: captures a controller or note while learning, otherwise
    // queues the changes of bound controllers and notes. Takes no lock,
    // allocates nothing, never touches a parameter; `midi` is only read.
    // triggerNotesChannel: the channel notes start gestures and slots on (0 for
    // any), or noTriggerNotes; the trigger notes there are neither learnt nor
    // bound, they play.
    void processMidi (const juce::MidiBuffer& midi, int triggerNotesChannel = noTriggerNotes) noexcept;

    // Audio thread (the queue's one writer): a parameter change the message
    // thread applies with host notification at its next tick; dropped when the
    // queue is full. Notes that select a sample slot use it too.
    void queueParameterChange (juce::RangedAudioParameter* parameter, float normalisedValue) noexcept;

    // Message thread, every 16 ms: applies the queued values and completes a capture.
    void timerCallback() override;

    // message thread
    void startLearning();
    void cancelLearning();
    void assignLearnedControlTo (const juce::String& controlID);
    void clearAllMappings();
    // removes the mapping at that place of getMappings(); nothing for an index outside it
    void removeMapping (int index);
    void saveToState();
    void loadFromState();
    void rebuildAtomicTable();

    int getLearnState() const noexcept { return learnState; }
    int getLearnedCC() const noexcept { return learnedCC; }
    int getLearnedNote() const noexcept { return learnedNote; }
    int getLearnedChannel() const noexcept { return learnedChannel; }
    const juce::String& getLastMappedParamID() const noexcept { return lastMappedParamID; }
    const std::vector<Mapping>& getMappings() const noexcept { return mappings; }
    // counts every change of the mapping list, so a window showing it knows when to refresh
    int getMappingsVersion() const noexcept { return mappingsVersion; }
    // the parameter a controller or note drives, or null; for tests and the overlay
    juce::RangedAudioParameter* getBoundParameter (int channel, int cc) const noexcept;
    juce::RangedAudioParameter* getNoteBoundParameter (int channel, int note) const noexcept;

    // message thread; called after every change of the learn state
    std::function<void()> onLearnStateChanged;

    // "CC 20" or "Note C3" (middle C is C3, as the trigger notes are named)
    static juce::String describeMessage (const Mapping&);

private:
    // What a bound controller or note does; one per learnable control, made at
    // construction and never moved, so the tables can point at them.
    struct Target
    {
        juce::String controlID;
        juce::RangedAudioParameter* parameter = nullptr;
        MidiControls::Action controllerAction = MidiControls::Action::follow;
        MidiControls::Action noteAction = MidiControls::Action::follow;
        float selectValue = 0.0f; // normalised value a slot button selects
    };

    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        MidiControls::Action action = MidiControls::Action::follow;
        float value = 0.0f; // normalised 0 … 1
    };

    using Table = std::array<std::array<std::atomic<const Target*>, numControllers>, numChannels>;

    void buildTargets();
    const Target* findTarget (const juce::String& controlID) const;
    void queueChange (juce::RangedAudioParameter* parameter, MidiControls::Action action, float value) noexcept;
    void setLearnState (int newState);
    void notifyLearnStateChanged();
    void mappingsChanged();

    juce::AudioProcessorValueTreeState& apvts;
    juce::CriticalSection& treeLock;
    std::vector<Mapping> mappings;
    int mappingsVersion = 0;

    std::vector<Target> targets; // sized once at construction
    // [channel - 1][cc or note]; null = not bound
    Table controllerTable {};
    Table noteTable {};
    // the last value of every controller, for the buttons' press detection; audio thread only
    std::array<std::array<juce::uint8, numControllers>, numChannels> lastControllerValue {};

    // written by the audio thread, read by the message thread
    std::array<PendingChange, queueSize> pendingChanges {};
    std::atomic<int> pendingReadIndex { 0 };
    std::atomic<int> pendingWriteIndex { 0 };

    int learnState = Idle;
    std::atomic<int> audioLearnState { Idle };
    std::atomic<bool> midiCaptured { false };
    std::atomic<int> capturedNumber { -1 };
    std::atomic<bool> capturedIsNote { false };
    std::atomic<int> capturedChannel { -1 };
    int learnedCC = -1;
    int learnedNote = -1;
    int learnedChannel = -1;
    juce::String lastMappedParamID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
