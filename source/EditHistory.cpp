/*
 * Keeps the undo history of the edits made in the plug-in window. Parameter moves arrive as
 * listener callbacks: the begin of a gesture stores the start value, and its end turns the
 * difference into a ParameterStep. Other edits go through perform or record, which pair a snapshot
 * from before the edit with one from after it in a SnapshotStep; apply writes either one back.
 * Both kinds of step enter the undo manager through addStep when the edit is already in effect, so
 * a step's first perform changes nothing. Recording, undo and redo do nothing off the message
 * thread.
 */
#include "EditHistory.h"
#include "state/StateIDs.h"

namespace
{
const juce::Identifier mappingsType (StateIDs::midiMappings);

// Also false when no message manager exists; asking doesn't create one.
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Exact float comparison in point order. Curves of different length are unequal, because
// std::equal gets both end iterators.
bool sameCurve (const ScrubCurve& a, const ScrubCurve& b)
{
    return std::equal (a.points.begin(), a.points.end(), b.points.begin(), b.points.end(),
                       [] (const ScrubCurve::Point& p, const ScrubCurve::Point& q)
                       { return p.x == q.x && p.y == q.y && p.c == q.c; });
}

// Samples are compared by pointer, not by content: the same audio in a new buffer counts as a
// change.
bool sameSlot (const QDGramoluxAudioProcessor::SlotContent& a, const QDGramoluxAudioProcessor::SlotContent& b)
{
    return sameCurve (a.curve, b.curve) && a.sample == b.sample && a.fileRate == b.fileRate && a.name == b.name;
}

size_t audioBytes (const std::shared_ptr<juce::AudioBuffer<float>>& audio)
{
    return audio == nullptr ? 0 : (size_t) audio->getNumChannels() * (size_t) audio->getNumSamples() * sizeof (float);
}

constexpr size_t bytesPerUnit = 1 << 20;
} // namespace

//==============================================================================
bool EditHistory::Snapshot::sameAs (const Snapshot& other) const
{
    // Each kind of scope fills different fields, so snapshots of different scopes can't be
    // compared further.
    if (scope.kind != other.scope.kind || scope.slot != other.scope.slot)
        return false;
    switch (scope.kind)
    {
    case Scope::Kind::slotCurve:
        return sameCurve (curve, other.curve);
    case Scope::Kind::slot:
        return sameSlot (slot, other.slot);
    case Scope::Kind::midiMappings:
        return tree.isEquivalentTo (other.tree);
    case Scope::Kind::triggers:
        return triggerSource == other.triggerSource && triggerChannel == other.triggerChannel;
    // The whole state is compared after the switch: all slots, then parameter values and tree.
    case Scope::Kind::wholeState:
        break;
    }
    for (size_t i = 0; i < slots.size(); ++i)
        if (! sameSlot (slots[i], other.slots[i]))
            return false;
    return parameterValues == other.parameterValues && tree.isEquivalentTo (other.tree);
}

// Bytes of audio this snapshot refers to and the other doesn't, compared slot by slot. Curve,
// mapping and trigger snapshots hold no audio and give 0.
size_t EditHistory::Snapshot::audioBytesNotIn (const Snapshot& other) const
{
    if (scope.kind == Scope::Kind::slot)
        return slot.sample != other.slot.sample ? audioBytes (slot.sample) : 0;
    size_t bytes = 0;
    if (scope.kind == Scope::Kind::wholeState)
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].sample != other.slots[i].sample)
                bytes += audioBytes (slots[i].sample);
    return bytes;
}

//==============================================================================
// A parameter moved by one gesture (or one burst of wheel steps or key presses).
// Values are normalised, as the window's controls set them.
class EditHistory::ParameterStep : public juce::UndoableAction
{
public:
    ParameterStep (juce::AudioProcessorParameter& p, float from, float to) : parameter (p), before (from), after (to) {}

    bool perform() override
    {
        // the first perform is the recording: the window has already set the value
        if (recorded)
            set (after);
        recorded = true;
        return true;
    }
    bool undo() override
    {
        set (before);
        return true;
    }
    int getSizeInUnits() override { return 1; }

    juce::AudioProcessorParameter& parameter;
    const float before;
    // Not const, because the end of a later gesture in the same burst moves it on. before stays,
    // so one undo goes back to the start of the burst.
    float after;

private:
    void set (float value)
    {
        // one gesture, so a host records the undo like any other change made in the window
        parameter.setValueNotifyingHost (value);
    }
    bool recorded = false;
};

// Any other edit: what its scope held before and after.
class EditHistory::SnapshotStep : public juce::UndoableAction
{
public:
    SnapshotStep (EditHistory& h, Snapshot from, Snapshot to) : history (h), before (std::move (from)), after (std::move (to)) {}

    bool perform() override
    {
        // The edit has already happened when the step is added, so only a redo applies the
        // snapshot.
        if (recorded)
            history.apply (after);
        recorded = true;
        return true;
    }
    bool undo() override
    {
        history.apply (before);
        return true;
    }
    int getSizeInUnits() override
    {
        // the audio only this step keeps alive counts, so a history of sample loads stays bounded
        const auto held = before.audioBytesNotIn (after) + after.audioBytesNotIn (before);
        // Loading 60 s of stereo 48 kHz audio into an empty slot holds 2 x 2880000 x 4 = 23040000
        // bytes. Divided by 1048576 that is 21, and 1 for the step itself makes 22 units, if
        // maximumUnits allows. The limit is applied before the cast, so a huge size can't overflow
        // the int.
        return 1 + (int) juce::jmin ((size_t) maximumUnits, held / bytesPerUnit);
    }

private:
    EditHistory& history;
    // The snapshots share the sample buffers, so a replaced sample stays in memory as long as its
    // step does.
    const Snapshot before, after;
    bool recorded = false;
};

//==============================================================================
EditHistory::EditHistory (QDGramoluxAudioProcessor& p) : processor (p)
{
    processor.addListener (this);
}

EditHistory::~EditHistory()
{
    processor.removeListener (this);
}

// Fills only the fields its scope needs and leaves the others at their defaults. sameAs and apply
// have to read the same fields, so a new kind of scope needs a case here and in both of them.
EditHistory::Snapshot EditHistory::capture (Scope scope) const
{
    Snapshot snapshot;
    snapshot.scope = scope;
    switch (scope.kind)
    {
    case Scope::Kind::slotCurve:
        snapshot.curve = processor.getSlotContent (scope.slot).curve;
        break;
    case Scope::Kind::slot:
        snapshot.slot = processor.getSlotContent (scope.slot);
        break;
    case Scope::Kind::midiMappings:
    {
        const juce::ScopedLock stateRead (processor.getStateLock());
        // A copy, so later edits of the live tree don't reach the snapshot. If the state has no
        // mappings, the copy is an invalid tree, and apply then only removes the current ones.
        snapshot.tree = processor.getValueTreeState().state.getChildWithName (mappingsType).createCopy();
        break;
    }
    case Scope::Kind::triggers:
    {
        const juce::ScopedLock stateRead (processor.getStateLock());
        const auto& state = processor.getValueTreeState().state;
        // A property that isn't set reads as void, which apply uses to remove it again.
        snapshot.triggerSource = state.getProperty (StateIDs::trigger);
        snapshot.triggerChannel = state.getProperty (StateIDs::triggerChannel);
        break;
    }
    case Scope::Kind::wholeState:
    {
        {
            const juce::ScopedLock stateRead (processor.getStateLock());
            // copyState writes the current parameter values into the tree first
            snapshot.tree = processor.getValueTreeState().copyState();
        }
        // the bindings are the setup, not an edit a preset undoes
        if (auto mappings = snapshot.tree.getChildWithName (mappingsType); mappings.isValid())
            snapshot.tree.removeChild (mappings, nullptr);
        for (int i = 0; i < QDGramoluxAudioProcessor::numSlots; ++i)
            snapshot.slots[(size_t) i] = processor.getSlotContent (i);
        // Stored in parameter order; apply matches the values by index.
        for (auto* parameter : processor.getParameters())
            snapshot.parameterValues.push_back (parameter->getValue());
        break;
    }
    }
    return snapshot;
}

void EditHistory::apply (const Snapshot& snapshot)
{
    switch (snapshot.scope.kind)
    {
    case Scope::Kind::slotCurve:
    {
        // Starts from the slot's present content and replaces only the curve, so its sample, rate
        // and name stay as they are.
        auto content = processor.getSlotContent (snapshot.scope.slot);
        content.curve = snapshot.curve;
        processor.setSlotContent (snapshot.scope.slot, std::move (content));
        break;
    }
    case Scope::Kind::slot:
        processor.setSlotContent (snapshot.scope.slot, snapshot.slot);
        break;
    case Scope::Kind::midiMappings:
    {
        // Held across removal, insertion and reload, so code taking the same lock can't see the
        // state without its mappings halfway through.
        const juce::ScopedLock stateEdit (processor.getStateLock());
        auto& state = processor.getValueTreeState().state;
        if (auto current = state.getChildWithName (mappingsType); current.isValid())
            state.removeChild (current, nullptr);
        // A tree node can have only one parent, and the snapshot is needed again for the next undo
        // or redo, so a copy goes in.
        if (snapshot.tree.isValid())
            state.appendChild (snapshot.tree.createCopy(), nullptr);
        processor.getMidiLearnManager().loadFromState();
        break;
    }
    case Scope::Kind::triggers:
    {
        // The setters run first, so the stored properties written below have the last word.
        processor.setTriggerSource (QDGramoluxAudioProcessor::triggerSourceFromState (snapshot.triggerSource));
        processor.setTriggerChannel (QDGramoluxAudioProcessor::triggerChannelFromState (snapshot.triggerChannel));
        // the state gets back the very values it held, a missing one missing again
        const juce::ScopedLock stateEdit (processor.getStateLock());
        auto& state = processor.getValueTreeState().state;
        for (const auto& [id, value] : { std::pair { StateIDs::trigger, &snapshot.triggerSource },
                                         std::pair { StateIDs::triggerChannel, &snapshot.triggerChannel } })
        {
            if (value->isVoid())
                state.removeProperty (id, nullptr);
            else
                state.setProperty (id, *value, nullptr);
        }
        break;
    }
    case Scope::Kind::wholeState:
    {
        // The mappings are added to this copy; adding them to the snapshot itself would carry
        // today's bindings into later undos and redos.
        auto tree = snapshot.tree.createCopy();
        {
            // the bindings stay as they are now
            const juce::ScopedLock stateRead (processor.getStateLock());
            // Has to come before the lookup below, so the copied mappings include what the manager
            // holds now.
            processor.getMidiLearnManager().saveToState();
            const auto mappings = processor.getValueTreeState().state.getChildWithName (mappingsType);
            if (mappings.isValid())
                tree.appendChild (mappings.createCopy(), nullptr);
        }
        processor.restoreEditedState (tree, snapshot.slots);
        // the tree holds plain values; the exact normalised ones go back too, so
        // the next save writes what it wrote before the edit
        const auto& parameters = processor.getParameters();
        // Sends only values that differ, so the host isn't notified about parameters already in
        // place.
        for (int i = 0; i < parameters.size() && i < (int) snapshot.parameterValues.size(); ++i)
            if (parameters[i]->getValue() != snapshot.parameterValues[(size_t) i])
                parameters[i]->setValueNotifyingHost (snapshot.parameterValues[(size_t) i]);
        break;
    }
    }
}

// before has to be captured ahead of the edit, with the scope the edit touches. An edit that
// changed nothing adds no step, so undo never appears to do nothing because of it.
void EditHistory::record (const juce::String& name, Snapshot before)
{
    if (! onMessageThread())
        return;
    auto after = capture (before.scope);
    if (after.sameAs (before))
        return;
    addStep (std::make_unique<SnapshotStep> (*this, std::move (before), std::move (after)), name);
}

void EditHistory::perform (Scope scope, const juce::String& name, const std::function<void()>& edit)
{
    // The edit runs on any thread, but off the message thread record drops it from the history.
    auto before = capture (scope);
    edit();
    record (name, std::move (before));
}

void EditHistory::addStep (std::unique_ptr<juce::UndoableAction> step, const juce::String& name)
{
    // Any new step ends the current burst. The pointer is cleared first because the undo manager
    // owns the steps and may delete old ones while adding this one.
    lastParameterStep = nullptr;
    undoManager.beginNewTransaction (name);
    // The undo manager takes ownership and calls the step's perform at once, which is the call
    // that only marks it as recorded.
    undoManager.perform (step.release(), name);
}

bool EditHistory::undo()
{
    if (! onMessageThread())
        return false;
    // A wheel step after an undo has to start a new step, not extend the one just undone.
    lastParameterStep = nullptr;
    return undoManager.undo();
}

bool EditHistory::redo()
{
    if (! onMessageThread())
        return false;
    lastParameterStep = nullptr;
    return undoManager.redo();
}

void EditHistory::clear()
{
    // The pointer goes before the steps it could refer to are deleted. A gesture still open loses
    // its start value, so its end adds no step.
    lastParameterStep = nullptr;
    openGestures.clear();
    undoManager.clearUndoHistory();
}

//==============================================================================
void EditHistory::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // only the window makes gestures, on the message thread; anything else is not the user's edit
    if (! onMessageThread())
        return;
    // The array gives null for an index out of range. A second begin for the same parameter
    // replaces the first start value.
    if (auto* parameter = processor.getParameters()[parameterIndex])
        openGestures[parameterIndex] = { parameter->getValue(), juce::Time::getMillisecondCounterHiRes() / 1000.0 };
}

void EditHistory::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (! onMessageThread())
        return;
    const auto open = openGestures.find (parameterIndex);
    if (open == openGestures.end())
        return;
    const auto gesture = open->second;
    // Removed ahead of the returns below, so no path leaves an old start value behind.
    openGestures.erase (open);

    auto* parameter = processor.getParameters()[parameterIndex];
    if (parameter == nullptr)
        return;
    const float value = parameter->getValue();
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // Tells a wheel step or key press from a drag by how long the gesture lasted.
    const bool instant = now - gesture.startTime < instantGestureSeconds;

    // a wheel step or key press right after another on the same control extends its step
    if (instant && lastParameterStep != nullptr && lastParameterStepInstant && &lastParameterStep->parameter == parameter &&
        now - lastParameterStepTime < burstGapSeconds)
    {
        // Two quick wheel steps, 0.50 to 0.51 and 0.51 to 0.52, become one step from 0.50 to 0.52.
        // The time moves on too, so the gap is measured from the latest step and a burst can last
        // as long as it keeps going.
        lastParameterStep->after = value;
        lastParameterStepTime = now;
        return;
    }

    // A drag brought back to where it began leaves no step.
    if (value == gesture.startValue)
        return;

    auto step = std::make_unique<ParameterStep> (*parameter, gesture.startValue, value);
    auto* added = step.get();
    addStep (std::move (step), parameter->getName (64));
    // Set after addStep, which clears it. The undo manager owns the step, so this pointer is
    // dropped before undo, redo, clear or another addStep.
    lastParameterStep = added;
    lastParameterStepTime = now;
    lastParameterStepInstant = instant;
}
