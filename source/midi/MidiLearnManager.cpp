#include "midi/MidiLearnManager.h"
#include "state/StateIDs.h"

#include <algorithm>

namespace
{
const juce::Identifier mappingsTreeType (StateIDs::midiMappings);
const juce::Identifier mapTreeType (StateIDs::midiMap);
const juce::Identifier ccAttribute (StateIDs::mapController);
const juce::Identifier chAttribute (StateIDs::mapChannel);
const juce::Identifier paramAttribute (StateIDs::mapParameter);

constexpr juce::uint8 statusTypeMask = 0xf0;
constexpr juce::uint8 controllerChangeStatus = 0xb0;
constexpr juce::uint8 channelMask = 0x0f;
constexpr float maxControllerValue = 127.0f;
} // namespace

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& state, juce::CriticalSection& lock)
    : apvts (state), treeLock (lock)
{
    rebuildAtomicTable();
}

MidiLearnManager::~MidiLearnManager()
{
    stopTimer();
}

void MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    const bool learning = audioLearnState.load() == AwaitingMidi;

    // The raw bytes are read in place: no message object is built, so not even a
    // long system-exclusive event makes this path touch the heap.
    for (const auto event : midi)
    {
        if (event.numBytes < 3 || (event.data[0] & statusTypeMask) != controllerChangeStatus)
            continue;

        const int channelIndex = event.data[0] & channelMask;
        const int controller = event.data[1];

        if (learning)
        {
            // only the first controller counts; the timer clears the flag when it takes it over
            if (! midiCaptured.load())
            {
                capturedCC = controller;
                capturedChannel = channelIndex + 1;
                midiCaptured = true;
            }
            continue;
        }

        if (controller >= numControllers)
            continue;
        auto* parameter = atomicTable[(size_t) channelIndex][(size_t) controller].load();
        if (parameter == nullptr)
            continue;

        queueParameterChange (parameter, (float) event.data[2] / maxControllerValue);
    }
}

void MidiLearnManager::queueParameterChange (juce::RangedAudioParameter* parameter, float normalisedValue) noexcept
{
    const int write = pendingWriteIndex.load (std::memory_order_relaxed);
    const int next = (write + 1) % queueSize;
    if (next == pendingReadIndex.load (std::memory_order_acquire))
        return; // queue full: dropped until the message thread has drained it

    pendingChanges[(size_t) write] = { parameter, normalisedValue };
    pendingWriteIndex.store (next, std::memory_order_release);
}

void MidiLearnManager::timerCallback()
{
    const int write = pendingWriteIndex.load (std::memory_order_acquire);
    int read = pendingReadIndex.load (std::memory_order_relaxed);
    while (read != write)
    {
        const auto change = pendingChanges[(size_t) read];
        if (change.parameter != nullptr)
            change.parameter->setValueNotifyingHost (change.value);
        read = (read + 1) % queueSize;
    }
    pendingReadIndex.store (read, std::memory_order_release);

    if (learnState == AwaitingMidi && midiCaptured.load())
    {
        learnedCC = capturedCC.load();
        learnedChannel = capturedChannel.load();
        midiCaptured = false;
        setLearnState (AwaitingTarget);
    }
}

void MidiLearnManager::setLearnState (int newState)
{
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
    midiCaptured = false;
    learnedCC = -1;
    learnedChannel = -1;
    setLearnState (AwaitingMidi);
}

void MidiLearnManager::cancelLearning()
{
    midiCaptured = false;
    setLearnState (Idle);
}

void MidiLearnManager::assignLearnedControlTo (const juce::String& paramID)
{
    if (learnState != AwaitingTarget || paramID.isEmpty() || learnedCC < 0)
        return;

    {
        const juce::ScopedLock treeEdit (treeLock);
        // one controller drives at most one parameter per channel, and a parameter has at most one controller
        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [&] (const Mapping& m)
                                        { return (m.cc == learnedCC && m.ch == learnedChannel) || m.param == paramID; }),
                        mappings.end());
        mappings.push_back ({ learnedCC, learnedChannel, paramID });
        lastMappedParamID = paramID;

        rebuildAtomicTable();
        saveToState();
    }
    setLearnState (Mapped);
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock treeEdit (treeLock);
    mappings.clear();
    rebuildAtomicTable();
    saveToState();
}

void MidiLearnManager::rebuildAtomicTable()
{
    // Rewritten entry by entry while the audio thread may read it: a controller
    // that arrives mid-rebuild may find its entry empty and is then ignored.
    for (auto& row : atomicTable)
        for (auto& entry : row)
            entry.store (nullptr);

    for (const auto& mapping : mappings)
    {
        if (mapping.ch < 1 || mapping.ch > numChannels || mapping.cc < 0 || mapping.cc >= numControllers)
            continue;
        if (auto* parameter = apvts.getParameter (mapping.param))
            atomicTable[(size_t) (mapping.ch - 1)][(size_t) mapping.cc].store (parameter);
    }
}

juce::RangedAudioParameter* MidiLearnManager::getBoundParameter (int channel, int cc) const noexcept
{
    if (channel < 1 || channel > numChannels || cc < 0 || cc >= numControllers)
        return nullptr;
    return atomicTable[(size_t) (channel - 1)][(size_t) cc].load();
}

void MidiLearnManager::saveToState()
{
    auto& tree = apvts.state;
    auto existing = tree.getChildWithName (mappingsTreeType);
    if (existing.isValid())
        tree.removeChild (existing, nullptr);

    juce::ValueTree node (mappingsTreeType);
    for (const auto& mapping : mappings)
    {
        juce::ValueTree map (mapTreeType);
        map.setProperty (ccAttribute, mapping.cc, nullptr);
        map.setProperty (chAttribute, mapping.ch, nullptr);
        map.setProperty (paramAttribute, mapping.param, nullptr);
        node.appendChild (map, nullptr);
    }
    tree.appendChild (node, nullptr);
}

void MidiLearnManager::loadFromState()
{
    mappings.clear();
    // invalid entries are kept (and saved again) but never enter the table
    for (const auto& child : apvts.state.getChildWithName (mappingsTreeType))
        mappings.push_back ({ (int) child.getProperty (ccAttribute, -1), (int) child.getProperty (chAttribute, -1),
                              child.getProperty (paramAttribute, juce::String()).toString() });
    rebuildAtomicTable();
}
