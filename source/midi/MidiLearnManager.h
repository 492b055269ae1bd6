#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Binds MIDI continuous controllers to parameters. A binding is learnt in two
// steps: move a controller, then click a control in the editor.
//
// Threads: the audio thread hands every block's MIDI to processMidi, which looks
// controllers up in a lock-free 16 x 128 table and queues {parameter, value}
// into a single-producer single-consumer FIFO; a 16 ms message-thread timer
// applies the queued values with host notification. Everything else (the
// mapping list, learning, saving and loading) is message-thread work.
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
        int cc = -1; // controller number, 0 … 127 when valid
        int ch = -1; // MIDI channel, 1 … 16 when valid
        juce::String param;
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int queueSize = 512; // one entry stays free, so 511 changes can wait
    static constexpr int timerIntervalMs = 16;

    // treeLock: the processor's state lock, held while the mapping list and the
    // live tree's "MIDI_MAPPINGS" change, so a host saving from another thread
    // never sees them half written.
    MidiLearnManager (juce::AudioProcessorValueTreeState& state, juce::CriticalSection& treeLock);
    ~MidiLearnManager() override;

    // Audio thread: captures a controller while learning, otherwise queues the
    // values of bound controllers. Takes no lock, allocates nothing, never
    // touches a parameter; `midi` is only read.
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    // Audio thread (the queue's one writer): a parameter change the message
    // thread applies with host notification at its next tick; dropped when the
    // queue is full. Notes that select a sample slot use it too.
    void queueParameterChange (juce::RangedAudioParameter* parameter, float normalisedValue) noexcept;

    // Message thread, every 16 ms: applies the queued values and completes a capture.
    void timerCallback() override;

    // message thread
    void startLearning();
    void cancelLearning();
    void assignLearnedControlTo (const juce::String& paramID);
    void clearAllMappings();
    void saveToState();
    void loadFromState();
    void rebuildAtomicTable();

    int getLearnState() const noexcept { return learnState; }
    int getLearnedCC() const noexcept { return learnedCC; }
    int getLearnedChannel() const noexcept { return learnedChannel; }
    const juce::String& getLastMappedParamID() const noexcept { return lastMappedParamID; }
    const std::vector<Mapping>& getMappings() const noexcept { return mappings; }
    // the parameter a controller drives, or null; for tests and the overlay
    juce::RangedAudioParameter* getBoundParameter (int channel, int cc) const noexcept;

    // message thread; called after every change of the learn state
    std::function<void()> onLearnStateChanged;

private:
    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f; // normalised 0 … 1
    };

    void setLearnState (int newState);
    void notifyLearnStateChanged();

    juce::AudioProcessorValueTreeState& apvts;
    juce::CriticalSection& treeLock;
    std::vector<Mapping> mappings;

    // [channel - 1][cc]; null = controller not bound
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, numControllers>, numChannels> atomicTable {};

    // written by the audio thread, read by the message thread
    std::array<PendingChange, queueSize> pendingChanges {};
    std::atomic<int> pendingReadIndex { 0 };
    std::atomic<int> pendingWriteIndex { 0 };

    int learnState = Idle;
    std::atomic<int> audioLearnState { Idle };
    std::atomic<bool> midiCaptured { false };
    std::atomic<int> capturedCC { -1 };
    std::atomic<int> capturedChannel { -1 };
    int learnedCC = -1;
    int learnedChannel = -1;
    juce::String lastMappedParamID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
