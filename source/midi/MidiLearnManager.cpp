/*
 * Turns incoming controllers and notes into parameter changes, and learns which message drives
 * which control. On the audio thread processMidi finds a target in the tables and queues a change,
 * which timerCallback later applies on the message thread. Learning runs from startLearning
 * through a capture on the audio thread and its pick-up by the timer to assignLearnedControlTo.
 * The mapping list is the master copy: after each edit the tables and the state tree are rebuilt
 * from it. The constructor starts no timer, so changes and captures wait until startTimer is
 * called.
 */
#include "midi/MidiLearnManager.h"
#include "midi/NoteTriggers.h"
#include "state/StateIDs.h"

#include <algorithm>
#include <cmath>

namespace
{
// These names are part of the saved state: after renaming one, mappings stored under the old name
// are no longer found.
const juce::Identifier mappingsTreeType (StateIDs::midiMappings);
const juce::Identifier mapTreeType (StateIDs::midiMap);
const juce::Identifier ccAttribute (StateIDs::mapController);
const juce::Identifier chAttribute (StateIDs::mapChannel);
const juce::Identifier paramAttribute (StateIDs::mapParameter);
const juce::Identifier noteAttribute (StateIDs::mapNote);

constexpr juce::uint8 statusTypeMask = 0xf0;
constexpr juce::uint8 controllerChangeStatus = 0xb0;
constexpr juce::uint8 noteOnStatus = 0x90;
constexpr juce::uint8 channelMask = 0x0f;
constexpr float maxControllerValue = 127.0f;
constexpr int middleCOctave = 3; // note 60 is C3, as the trigger notes are named

bool inRange (int value, int size) noexcept
{
    return value >= 0 && value < size;
}

// A stored note number: an integer, or text of digits only; anything else
// (text, fractions, huge or non-finite numbers) reads as "no note".
int readNoteNumber (const juce::var& stored)
{
    constexpr double limit = 1.0e6;
    if (stored.isInt() || stored.isInt64() || stored.isDouble())
    {
        // The range is checked before the cast, since converting a double that does not fit an int
        // is undefined. 60.0 reads as 60, 60.5 as -1.
        const double value = stored;
        return std::isfinite (value) && std::abs (value) < limit && value == std::floor (value) ? (int) value : -1;
    }
    const auto text = stored.toString().trim();
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    // Six digits always fit an int. A minus sign passes, so "-5" reads as -5, which
    // rebuildAtomicTable binds neither as a note nor as a controller.
    constexpr int maxDigits = 6;
    if (digits.isEmpty() || digits.length() > maxDigits || ! digits.containsOnly ("0123456789"))
        return -1;
    return text.getIntValue();
}
} // namespace

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& state, juce::CriticalSection& lock)
    : apvts (state), treeLock (lock)
{
    // Targets come first, because the tables hold pointers into them. No mapping exists yet, so
    // the rebuild just empties the tables.
    buildTargets();
    rebuildAtomicTable();
}

MidiLearnManager::~MidiLearnManager()
{
    stopTimer();
}

void MidiLearnManager::buildTargets()
{
    const auto& parameters = apvts.processor.getParameters();
    // The most that add can append: one per parameter, plus Mute and the slot buttons.
    targets.reserve ((size_t) parameters.size() + 1 + MidiControls::numSlots);

    auto add = [this] (const juce::String& controlID)
    {
        // A control whose parameter does not exist gets no target; a mapping that names it stays
        // in the list but drives nothing.
        auto* parameter = apvts.getParameter (MidiControls::parameterFor (controlID));
        if (parameter == nullptr)
            return;
        Target target;
        target.controlID = controlID;
        target.parameter = parameter;
        target.controllerAction = MidiControls::controllerActionFor (controlID);
        target.noteAction = MidiControls::noteActionFor (controlID, parameter->isBoolean());
        // Converted once here, so the audio thread only copies a number. With a range of 0 to 8,
        // slot 3 would give 0.375.
        if (const int slot = MidiControls::slotForID (controlID); slot > 0)
            target.selectValue = parameter->convertTo0to1 ((float) slot);
        targets.push_back (target);
    };

    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            add (ranged->getParameterID());
    add (MidiControls::muteID);
    for (int slot = 1; slot <= MidiControls::numSlots; ++slot)
        add (MidiControls::slotID (slot));
}

// A linear search with string compares, used when the tables are rebuilt and not per message. The
// pointer stays valid because targets is not changed after construction.
const MidiLearnManager::Target* MidiLearnManager::findTarget (const juce::String& controlID) const
{
    for (const auto& target : targets)
        if (target.controlID == controlID)
            return &target;
    return nullptr;
}

void MidiLearnManager::processMidi (const juce::MidiBuffer& midi, int triggerNotesChannel) noexcept
{
    // Read once, so a change of the learn state takes effect from the next block.
    const bool learning = audioLearnState.load() == AwaitingMidi;

    // The raw bytes are read in place: no message object is built, so not even a
    // long system-exclusive event makes this path touch the heap.
    for (const auto event : midi)
    {
        // Shorter messages, such as a program change, have no third byte to read below.
        if (event.numBytes < 3)
            continue;
        // A status byte of 0x93 splits into 0x90, a note-on, and channel index 3, which is MIDI
        // channel 4.
        const auto status = (juce::uint8) (event.data[0] & statusTypeMask);
        const int channelIndex = event.data[0] & channelMask;
        const int number = event.data[1];
        const int value = event.data[2];
        const bool isController = status == controllerChangeStatus;
        // a note-on with velocity 0 is a note-off, which binds nothing
        const bool isNoteOn = status == noteOnStatus && value > 0;
        if ((! isController && ! isNoteOn) || ! inRange (number, numControllers) || value > 127)
            continue;

        // the notes that start gestures and slots keep that job
        if (isNoteOn && triggerNotesChannel != noTriggerNotes && NoteTriggers::isTriggerNote (number) &&
            (triggerNotesChannel == NoteTriggers::anyChannel || triggerNotesChannel == channelIndex + 1))
            continue;

        // While learning, bound messages are held back too, so moving a controller to teach it
        // does not also move what it drives now.
        if (learning)
        {
            // only the first message counts; the timer clears the flag when it takes it over
            if (! midiCaptured.load())
            {
                // The flag is set last: once the timer sees it, number, kind and channel are
                // complete.
                capturedNumber = number;
                capturedIsNote = isNoteOn;
                capturedChannel = channelIndex + 1;
                midiCaptured = true;
            }
            continue;
        }

        if (isController)
        {
            // A press is a rise across 64. From 0, the values 100, 127, 20, 90 give presses at 100
            // and 90 only. The value is remembered for unbound controllers as well, so a button
            // bound while its controller is high waits for the next rise.
            auto& last = lastControllerValue[(size_t) channelIndex][(size_t) number];
            const bool pressed = value >= buttonPressValue && last < buttonPressValue;
            last = (juce::uint8) value;

            // Loaded once into a local, so a rebuild on the message thread cannot turn it null
            // between the check and the use.
            const auto* target = controllerTable[(size_t) channelIndex][(size_t) number].load();
            if (target == nullptr)
                continue;
            if (target->controllerAction == MidiControls::Action::follow)
                queueChange (target->parameter, MidiControls::Action::follow, (float) value / maxControllerValue);
            else if (pressed)
                queueChange (target->parameter, target->controllerAction, target->selectValue);
        }
        else
        {
            const auto* target = noteTable[(size_t) channelIndex][(size_t) number].load();
            if (target == nullptr)
                continue;
            // Each note-on is a press in itself, so no earlier value is compared. Velocity 100
            // follows as about 0.787; for a toggle the value passed is ignored.
            queueChange (target->parameter, target->noteAction,
                         target->noteAction == MidiControls::Action::follow ? (float) value / maxControllerValue
                                                                            : target->selectValue);
        }
    }
}

void MidiLearnManager::queueParameterChange (juce::RangedAudioParameter* parameter, float normalisedValue) noexcept
{
    queueChange (parameter, MidiControls::Action::follow, normalisedValue);
}

void MidiLearnManager::queueChange (juce::RangedAudioParameter* parameter, MidiControls::Action action, float value) noexcept
{
    // This side alone writes the write index, so a relaxed read is enough. The acquire on the read
    // index pairs with the timer's release: an entry is reused only after the timer has copied it.
    const int write = pendingWriteIndex.load (std::memory_order_relaxed);
    const int next = (write + 1) % queueSize;
    // With the read index at 0 and the write index at 511, the next index wraps to 0 and the queue
    // counts as full. Filling that last entry would make full look like empty.
    if (next == pendingReadIndex.load (std::memory_order_acquire))
        return; // queue full: dropped until the message thread has drained it

    pendingChanges[(size_t) write] = { parameter, action, value };
    // Published after the entry is written, or the timer could read a half-written change.
    pendingWriteIndex.store (next, std::memory_order_release);
}

void MidiLearnManager::timerCallback()
{
    // A snapshot: changes queued during the loop wait for the next tick, so a steady stream of
    // MIDI cannot keep the message thread here.
    const int write = pendingWriteIndex.load (std::memory_order_acquire);
    int read = pendingReadIndex.load (std::memory_order_relaxed);
    while (read != write)
    {
        const auto change = pendingChanges[(size_t) read];
        if (change.parameter != nullptr)
        {
            // a toggle reads the value here, so two presses in one tick come back to where they started
            const float value = change.action == MidiControls::Action::toggle
                                    ? (change.parameter->getValue() >= 0.5f ? 0.0f : 1.0f)
                                    : change.value;
            change.parameter->setValueNotifyingHost (value);
        }
        read = (read + 1) % queueSize;
    }
    // Entries are handed back together at the end, so until then the audio thread still sees them
    // as taken.
    pendingReadIndex.store (read, std::memory_order_release);

    // After a cancel the state is no longer AwaitingMidi, so a capture that came too late is
    // ignored.
    if (learnState == AwaitingMidi && midiCaptured.load())
    {
        const bool isNote = capturedIsNote.load();
        // One of the two is a number and the other -1, the form Mapping uses to tell notes from
        // controllers.
        learnedCC = isNote ? -1 : capturedNumber.load();
        learnedNote = isNote ? capturedNumber.load() : -1;
        learnedChannel = capturedChannel.load();
        midiCaptured = false;
        setLearnState (AwaitingTarget);
    }
}

void MidiLearnManager::setLearnState (int newState)
{
    // Message-thread code reads the plain copy and processMidi the atomic one. Both are set before
    // the callback, so a listener sees the new state.
    learnState = newState;
    audioLearnState = newState;
    notifyLearnStateChanged();
}

void MidiLearnManager::notifyLearnStateChanged()
{
    if (onLearnStateChanged)
        onLearnStateChanged();
}

void MidiLearnManager::startLearning()
{
    // Cleared before the state changes, or a capture left from an earlier attempt would end the
    // new one at the next tick. Can be called in any state; an unfinished attempt is dropped.
    midiCaptured = false;
    learnedCC = -1;
    learnedNote = -1;
    learnedChannel = -1;
    setLearnState (AwaitingMidi);
}

void MidiLearnManager::cancelLearning()
{
    midiCaptured = false;
    setLearnState (Idle);
}

void MidiLearnManager::assignLearnedControlTo (const juce::String& controlID)
{
    // The ID is not checked against the targets: an unknown one is stored and saved but drives
    // nothing.
    if (learnState != AwaitingTarget || controlID.isEmpty() || (learnedCC < 0 && learnedNote < 0))
        return;

    {
        // Released before setLearnState below, so onLearnStateChanged does not run under this
        // lock.
        const juce::ScopedLock treeEdit (treeLock);
        // one controller or note drives at most one control per channel, and a control has at most one of them
        const Mapping learned { learnedCC, learnedChannel, controlID, learnedNote };
        // If CC 20 on channel 1 drives a control, teaching that control CC 21 removes the CC 20
        // entry, and so does teaching CC 20 on channel 1 to another control. CC 20 on channel 2 is
        // a different source and stays for other controls.
        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [&] (const Mapping& m) {
                                            return (m.cc == learned.cc && m.note == learned.note && m.ch == learned.ch) ||
                                                   m.param == controlID;
                                        }),
                        mappings.end());
        mappings.push_back (learned);
        lastMappedParamID = controlID;
        mappingsChanged();
    }
    setLearnState (Mapped);
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock treeEdit (treeLock);
    mappings.clear();
    mappingsChanged();
}

void MidiLearnManager::removeMapping (int index)
{
    const juce::ScopedLock treeEdit (treeLock);
    if (! inRange (index, (int) mappings.size()))
        return;
    // Later mappings move down one place, so indices a caller took earlier no longer fit.
    mappings.erase (mappings.begin() + index);
    mappingsChanged();
}

void MidiLearnManager::mappingsChanged()
{
    // Callers hold treeLock, as this method takes no lock itself. It also writes the tree, so
    // loadFromState does not use it.
    rebuildAtomicTable();
    saveToState();
    ++mappingsVersion;
}

void MidiLearnManager::rebuildAtomicTable()
{
    // Rewritten entry by entry while the audio thread may read it: a message
    // that arrives mid-rebuild may find its entry empty and is then ignored.
    for (auto* table : { &controllerTable, &noteTable })
        for (auto& row : *table)
            for (auto& entry : row)
                entry.store (nullptr);

    // If a loaded state binds one message twice, the later entry wins, since it overwrites the
    // earlier one.
    for (const auto& mapping : mappings)
    {
        // Channels count from 1 and rows from 0: CC 20 on channel 3 goes to row 2, entry 20. A
        // damaged channel such as 0 or 17 would fall outside the table.
        if (mapping.ch < 1 || mapping.ch > numChannels)
            continue;
        const auto* target = findTarget (mapping.param);
        if (target == nullptr)
            continue;
        // a note binding carries no controller; one with both is damaged and binds nothing
        if (mapping.isNote() && mapping.cc < 0 && mapping.note < numNotes)
            noteTable[(size_t) (mapping.ch - 1)][(size_t) mapping.note].store (target);
        else if (! mapping.isNote() && inRange (mapping.cc, numControllers) && mapping.note == -1)
            controllerTable[(size_t) (mapping.ch - 1)][(size_t) mapping.cc].store (target);
    }
}

juce::RangedAudioParameter* MidiLearnManager::getBoundParameter (int channel, int cc) const noexcept
{
    // The arguments index the table directly, so values out of range return null here.
    if (channel < 1 || channel > numChannels || ! inRange (cc, numControllers))
        return nullptr;
    const auto* target = controllerTable[(size_t) (channel - 1)][(size_t) cc].load();
    return target != nullptr ? target->parameter : nullptr;
}

juce::RangedAudioParameter* MidiLearnManager::getNoteBoundParameter (int channel, int note) const noexcept
{
    if (channel < 1 || channel > numChannels || ! inRange (note, numNotes))
        return nullptr;
    const auto* target = noteTable[(size_t) (channel - 1)][(size_t) note].load();
    return target != nullptr ? target->parameter : nullptr;
}

juce::String MidiLearnManager::describeMessage (const Mapping& mapping)
{
    // Note 61 gives "Note C#3", while a damaged 300 is shown as plain "Note 300".
    if (mapping.isNote())
        return "Note " + (inRange (mapping.note, numNotes)
                              ? juce::MidiMessage::getMidiNoteName (mapping.note, true, true, middleCOctave)
                              : juce::String (mapping.note));
    return "CC " + juce::String (mapping.cc);
}

void MidiLearnManager::saveToState()
{
    auto& tree = apvts.state;
    auto existing = tree.getChildWithName (mappingsTreeType);
    // The old node has to go first: loading takes the first child of this type and would find the
    // outdated list. The null undo manager keeps these edits out of any undo history.
    if (existing.isValid())
        tree.removeChild (existing, nullptr);

    juce::ValueTree node (mappingsTreeType);
    for (const auto& mapping : mappings)
    {
        juce::ValueTree map (mapTreeType);
        map.setProperty (ccAttribute, mapping.cc, nullptr);
        map.setProperty (chAttribute, mapping.ch, nullptr);
        map.setProperty (paramAttribute, mapping.param, nullptr);
        // written only for notes, so a state with controllers alone reads as it always did
        if (mapping.isNote())
            map.setProperty (noteAttribute, mapping.note, nullptr);
        node.appendChild (map, nullptr);
    }
    // Attached once it is filled, so listeners on the tree see one added child instead of one
    // change per mapping.
    tree.appendChild (node, nullptr);
}

void MidiLearnManager::loadFromState()
{
    // The list is replaced, not merged: a state without a mappings node leaves it empty. Missing
    // attributes read as -1, which fails the range checks of the rebuild.
    mappings.clear();
    // invalid entries are kept (and saved again) but never enter the tables
    for (const auto& child : apvts.state.getChildWithName (mappingsTreeType))
        mappings.push_back ({ (int) child.getProperty (ccAttribute, -1), (int) child.getProperty (chAttribute, -1),
                              child.getProperty (paramAttribute, juce::String()).toString(),
                              readNoteNumber (child.getProperty (noteAttribute, -1)) });
    rebuildAtomicTable();
    // Raised on every load, even when the list comes out the same.
    ++mappingsVersion;
}
