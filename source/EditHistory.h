#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <map>
#include <memory>

// Undo and redo of what the user does in the window. One history per plug-in
// instance, owned by the processor so it outlives the window; never saved.
//
// Two ways in:
//  - Parameter changes made in the window are recorded by themselves: the
//    window's controls bracket every user change with a change gesture (a drag,
//    a click, a typed value, a key press, a wheel step), and each gesture that
//    moved its parameter becomes one step. Wheel steps and key presses on the
//    same control in quick succession make one step. Host automation and MIDI
//    controllers bring no gestures, so they are never recorded.
//  - Any other edit is recorded as a before/after pair of what it changes
//    (a Scope): capture the scope before the edit, then `record` once it is
//    done, or let `perform` do both around a function.
//
// Undo and redo put the recorded values back through the processor's own
// state functions. Message thread only: gestures and records from any other
// thread are ignored.
class EditHistory : private juce::AudioProcessorListener
{
public:
    // at least this many steps are kept, however much audio the older ones hold
    static constexpr int minimumSteps = 100;
    // beyond the minimum, older steps go once the history holds this many units:
    // one per step plus one per megabyte of audio that only the history keeps alive
    static constexpr int maximumUnits = 1000;
    // wheel steps or key presses on one control this close together are one step
    static constexpr double burstGapSeconds = 0.6;
    // a gesture shorter than this is a wheel step, a key press or a click, not a drag
    static constexpr double instantGestureSeconds = 0.05;

    // What an edit changes; its step holds only that, so undoing it leaves
    // everything else (a parameter the host automates meanwhile) alone.
    struct Scope
    {
        enum class Kind
        {
            slotCurve,    // one slot's curve
            slot,         // one slot: its audio, rate, name and curve
            midiMappings, // the MIDI controller bindings
            triggers,     // what starts gestures and samples, and the channel notes come on
            wholeState    // parameters, settings, current preset and all slots (a preset load); not the bindings
        };
        Kind kind = Kind::wholeState;
        int slot = 0;

        static Scope curveOf (int slot) { return { Kind::slotCurve, slot }; }
        static Scope slotAt (int slot) { return { Kind::slot, slot }; }
        static Scope mappings() { return { Kind::midiMappings, 0 }; }
        static Scope triggerSettings() { return { Kind::triggers, 0 }; }
        static Scope everything() { return { Kind::wholeState, 0 }; }
    };

    // What a scope held at one moment; only the scope's own part is filled.
    struct Snapshot
    {
        Scope scope;
        ScrubCurve curve;                                     // slotCurve
        QDGramoluxAudioProcessor::SlotContent slot;           // slot (audio shared, never copied)
        QDGramoluxAudioProcessor::SlotContents slots;         // wholeState
        juce::ValueTree tree;                                 // wholeState: the state tree; midiMappings: its node
        juce::var triggerSource, triggerChannel;              // triggers: as the state stores them (void: not stored)
        std::vector<float> parameterValues;                   // wholeState: every parameter, normalised
        bool sameAs (const Snapshot& other) const;            // holds the same values
        size_t audioBytesNotIn (const Snapshot& other) const; // audio this keeps alive that the other does not
    };

    explicit EditHistory (QDGramoluxAudioProcessor& processor);
    ~EditHistory() override;

    Snapshot capture (Scope scope) const;
    // Records one step named `name` from `before` to what its scope holds now;
    // nothing when it holds the same.
    void record (const juce::String& name, Snapshot before);
    // Runs `edit` and records what it changed in `scope` as one step.
    void perform (Scope scope, const juce::String& name, const std::function<void()>& edit);

    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    bool undo();
    bool redo();
    juce::String getUndoDescription() const { return undoManager.getUndoDescription(); }
    juce::String getRedoDescription() const { return undoManager.getRedoDescription(); }
    // how many steps can be undone now
    int getNumUndoSteps() const { return undoManager.getUndoDescriptions().size(); }
    void clear();

    // Tells its change listeners after every record, undo, redo and clear.
    juce::ChangeBroadcaster& getChangeBroadcaster() noexcept { return undoManager; }

    // Puts a snapshot back (what undo and redo do); public for tests.
    void apply (const Snapshot& snapshot);

private:
    class ParameterStep;
    class SnapshotStep;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    void addStep (std::unique_ptr<juce::UndoableAction> step, const juce::String& name);

    QDGramoluxAudioProcessor& processor;
    juce::UndoManager undoManager { maximumUnits, minimumSteps };

    struct OpenGesture
    {
        float startValue = 0.0f;
        double startTime = 0.0;
    };
    std::map<int, OpenGesture> openGestures; // by parameter index

    // the last parameter step, while it is still the newest step: a burst of
    // wheel steps or key presses on its control extends it
    ParameterStep* lastParameterStep = nullptr;
    double lastParameterStepTime = 0.0;
    bool lastParameterStepInstant = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};
