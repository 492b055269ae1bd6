// The processor's saved state: the host's state block and the sample slots in
// it. The same slot layout is written into and read from user preset files.

#include "PluginProcessor.h"
#include "state/SlotAudioCodec.h"
#include "state/StateDocument.h"
#include "state/StateIDs.h"

namespace
{
const juce::Identifier slotsType (StateIDs::scrubeSlots);
const juce::Identifier slotType (StateIDs::slot);
const juce::Identifier curveType (StateIDs::curve);
const juce::Identifier pointType (StateIDs::curvePoint);
const juce::Identifier legacySampleType (StateIDs::legacySample);

void removeFirstChild (juce::ValueTree& tree, const juce::Identifier& type)
{
    auto child = tree.getChildWithName (type);
    if (child.isValid())
        tree.removeChild (child, nullptr);
}

juce::ValueTree curveNode (const ScrubCurve& curve)
{
    juce::ValueTree node (curveType);
    for (const auto& point : curve.points)
    {
        juce::ValueTree pt (pointType);
        pt.setProperty (StateIDs::pointX, (double) point.x, nullptr);
        pt.setProperty (StateIDs::pointY, (double) point.y, nullptr);
        pt.setProperty (StateIDs::pointCurvature, (double) point.c, nullptr);
        node.appendChild (pt, nullptr);
    }
    return node;
}
} // namespace

QDGramoluxAudioProcessor::SlotContents QDGramoluxAudioProcessor::copySlotContents() const
{
    const juce::ScopedLock stateEdit (stateLock);
    return slotStore;
}

namespace
{
// A slot's audio in a state block being written: encoded into memory shared by
// all slots when the writer reaches it, and written as base64 from there.
class StreamedSlotAudio : public StateDocument::StreamedValue
{
public:
    StreamedSlotAudio (std::shared_ptr<juce::AudioBuffer<float>> audio, double rate,
                       std::shared_ptr<SlotAudioCodec::FlacScratch> sharedScratch)
        : sample (std::move (audio)), fileRate (rate), scratch (std::move (sharedScratch))
    {
    }

    void writeTo (juce::OutputStream& out) override
    {
        // cannot fail once canEncode has agreed; if it did, the value stays empty
        // and the slot comes back without audio
        if (scratch->encode (*sample, fileRate))
            StateDocument::writeBase64 (out, scratch->data(), scratch->size());
    }

    size_t maximumSize() const override
    {
        // 24 bits a sample, stored verbatim at worst, plus framing, in base64
        const auto raw = (size_t) sample->getNumSamples() * (size_t) sample->getNumChannels() * 3;
        return (raw + raw / 16 + 4096) / 3 * 4 + 4;
    }

private:
    std::shared_ptr<juce::AudioBuffer<float>> sample;
    double fileRate;
    std::shared_ptr<SlotAudioCodec::FlacScratch> scratch;
};
} // namespace

juce::ValueTree QDGramoluxAudioProcessor::makeSlotsNode (FlacStorage storage) const
{
    // Slot audio is shared and never changed in place, so a copy of the references
    // lets the slow FLAC encoding run without holding up the message thread.
    const auto contents = copySlotContents();
    const auto scratch = std::make_shared<SlotAudioCodec::FlacScratch>();

    juce::ValueTree slots (slotsType);
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = contents[(size_t) i];
        juce::ValueTree node (slotType);
        node.setProperty (StateIDs::slotIndex, i, nullptr);
        node.appendChild (curveNode (slot.curve), nullptr);

        if (slot.sample == nullptr || slot.sample->getNumSamples() <= 0)
        {
            slots.appendChild (node, nullptr);
            continue;
        }

        juce::var flac;
        if (storage == FlacStorage::text)
        {
            const auto stream = SlotAudioCodec::encodeFlac (*slot.sample, slot.fileRate);
            if (stream.getSize() > 0)
                flac = StateDocument::toBase64 (stream.getData(), stream.getSize());
        }
        else if (SlotAudioCodec::canEncode (slot.sample->getNumChannels(), slot.fileRate))
            flac = new StreamedSlotAudio (slot.sample, slot.fileRate, scratch);

        if (! flac.isVoid())
        {
            node.setProperty (StateIDs::sampleName, slot.name, nullptr);
            node.setProperty (StateIDs::fileRate, slot.fileRate, nullptr);
            node.setProperty (StateIDs::channels, slot.sample->getNumChannels(), nullptr);
            node.setProperty (StateIDs::numSamples, slot.sample->getNumSamples(), nullptr);
            node.setProperty (StateIDs::flac, flac, nullptr);
        }
        slots.appendChild (node, nullptr);
    }
    return slots;
}

void QDGramoluxAudioProcessor::replaceSlotsNode (juce::ValueTree& tree, const juce::ValueTree& slots) const
{
    const juce::ScopedLock stateEdit (stateLock);
    removeFirstChild (tree, slotsType);
    removeFirstChild (tree, curveType);
    removeFirstChild (tree, legacySampleType);
    tree.appendChild (slots, nullptr);
}

void QDGramoluxAudioProcessor::writeSampleToState (juce::ValueTree& tree) const
{
    replaceSlotsNode (tree, makeSlotsNode (FlacStorage::text));
}

std::optional<QDGramoluxAudioProcessor::SlotContents> QDGramoluxAudioProcessor::decodeSlotContents (const juce::ValueTree& tree)
{
    const auto slots = tree.getChildWithName (slotsType);
    const auto legacyCurve = tree.getChildWithName (curveType);
    const auto legacySample = tree.getChildWithName (legacySampleType);
    if (! slots.isValid() && ! legacyCurve.isValid() && ! legacySample.isValid())
        return std::nullopt; // a document without slots (a factory preset) leaves them alone

    SlotContents contents; // every slot reset: default curve, no audio, rate 0, no name

    if (slots.isValid())
    {
        for (const auto& child : slots)
        {
            const int index = child.getProperty (StateIDs::slotIndex, -1);
            if (! juce::isPositiveAndBelow (index, numSlots))
                continue;
            auto& slot = contents[(size_t) index];
            slot.curve.fromValueTree (child.getChildWithName (curveType));
            double rate = 0.0;
            if (auto audio = decodeFlacFrom (child, rate))
            {
                // a later slot with the same index overrides the audio only when it decodes
                slot.sample = std::move (audio);
                slot.fileRate = rate;
                slot.name = child.getProperty (StateIDs::sampleName, juce::String()).toString();
            }
        }
    }
    else
    {
        // the older single-slot layout: one curve and one sample, both slot 0's
        auto& slot = contents[0];
        slot.curve.fromValueTree (legacyCurve);
        double rate = 0.0;
        if (auto audio = decodeFlacFrom (legacySample, rate))
        {
            slot.sample = std::move (audio);
            slot.fileRate = rate;
            slot.name = legacySample.getProperty (StateIDs::sampleName, juce::String()).toString();
        }
    }
    return contents;
}

void QDGramoluxAudioProcessor::applySlotContents (SlotContents&& contents)
{
    {
        const juce::ScopedLock stateEdit (stateLock);
        slotStore = std::move (contents);
        for (int i = 0; i < numSlots; ++i)
            pushSlotToEngine (i);
    }
    notifyScrubSlotChanged();
}

void QDGramoluxAudioProcessor::notifyScrubSlotChanged() noexcept
{
    scrubSlotChanges.fetch_add (1, std::memory_order_release);
}

void QDGramoluxAudioProcessor::readSampleFromState (const juce::ValueTree& tree)
{
    if (auto contents = decodeSlotContents (tree))
        applySlotContents (std::move (*contents));
}

void QDGramoluxAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock stateEdit (stateLock);
        midiLearnManager.saveToState();
        // copyState flushes the current parameter values into the "PARAM" children
        copy = apvts.copyState();
    }
    if (isLowLatency())
        copy.setProperty (StateIDs::lowLatency, 1, nullptr);
    // each slot is encoded only as the writer reaches it, straight into the block
    replaceSlotsNode (copy, makeSlotsNode (FlacStorage::streamed));
    StateDocument::writeBlock (copy, destData);
}

void QDGramoluxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = StateDocument::readTree (data, sizeInBytes);
    if (restored.isValid() && restored.getType().toString().equalsIgnoreCase (apvts.state.getType().toString()))
    {
        // a root in another letter case is read, but the live tree keeps its own
        // name, so the next save writes "PARAMETERS" again
        if (restored.getType() != apvts.state.getType())
        {
            juce::ValueTree renamed (apvts.state.getType());
            renamed.copyPropertiesAndChildrenFrom (restored, nullptr);
            restored = renamed;
        }
        keepParameterValuesFinite (restored);
        // optional: a project saved without it, or with anything but 1, plays with the pitch shifter in
        const auto& lowLatencyValue = restored.getProperty (StateIDs::lowLatency);
        const bool low = (lowLatencyValue.isInt() || lowLatencyValue.isInt64() || lowLatencyValue.isString()) &&
                         lowLatencyValue.toString() == "1";
        restored.removeProperty (StateIDs::lowLatency, nullptr);
        // decoding the audio is the slow part and touches nothing live
        auto slots = decodeSlotContents (restored);
        // the slots now hold the audio; the next save writes it from there, so the
        // live tree does not keep a second, encoded copy of it
        for (const auto* type : { &slotsType, &curveType, &legacySampleType })
            while (restored.getChildWithName (*type).isValid())
                removeFirstChild (restored, *type);

        replaceLiveState (std::move (restored), std::move (slots));
        setLowLatency (low);
        return;
    }

    // a rejected block leaves the live tree, and so its mappings, unchanged
    const juce::ScopedLock stateEdit (stateLock);
    midiLearnManager.loadFromState();
}

void QDGramoluxAudioProcessor::replaceLiveState (juce::ValueTree tree, std::optional<SlotContents> slots)
{
    const juce::ScopedLock stateEdit (stateLock);
    apvts.replaceState (tree);
    if (slots)
        applySlotContents (std::move (*slots));
    commitScrubCurve();
    updateSampleParameters();
    readTriggerSettingsFromState();
    midiLearnManager.loadFromState();
}

void QDGramoluxAudioProcessor::restoreEditedState (juce::ValueTree tree, SlotContents slots)
{
    replaceLiveState (std::move (tree), std::move (slots));
}

QDGramoluxAudioProcessor::SlotContent QDGramoluxAudioProcessor::getSlotContent (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return {};
    const juce::ScopedLock stateRead (stateLock);
    return slotStore[(size_t) slot];
}

void QDGramoluxAudioProcessor::setSlotContent (int slot, SlotContent content)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    {
        const juce::ScopedLock stateEdit (stateLock); // a host may be saving from another thread
        slotStore[(size_t) slot] = std::move (content);
        pushSlotToEngine (slot);
    }
    notifyScrubSlotChanged();
}

void QDGramoluxAudioProcessor::keepParameterValuesFinite (juce::ValueTree& restored) const
{
    // the parameter state finds a parameter's child by its "id" whatever the child's
    // name, so every child with an "id" and a "value" is checked
    for (auto param : restored)
    {
        if (! param.hasProperty (StateIDs::paramId) || ! param.hasProperty (StateIDs::paramValue))
            continue;
        double value = 0.0;
        if (StateDocument::readFiniteNumber (param.getProperty (StateIDs::paramValue), value))
            continue;
        // a damaged value keeps what the parameter holds now rather than reaching the audio thread
        if (auto* parameter = apvts.getParameter (param.getProperty (StateIDs::paramId).toString()))
            param.setProperty (StateIDs::paramValue, (double) parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            param.removeProperty (StateIDs::paramValue, nullptr);
    }
}

NoteTriggers::Source QDGramoluxAudioProcessor::triggerSourceFromState (const juce::var& stored)
{
    const auto text = stored.toString().trim();
    if (text.equalsIgnoreCase (triggerSourceToState (NoteTriggers::Source::midi)))
        return NoteTriggers::Source::midi;
    if (text.equalsIgnoreCase (triggerSourceToState (NoteTriggers::Source::both)))
        return NoteTriggers::Source::both;
    // states and presets from before notes could fire gestures have none: the grid
    return NoteTriggers::Source::grid;
}

juce::String QDGramoluxAudioProcessor::triggerSourceToState (NoteTriggers::Source source)
{
    switch (source)
    {
    case NoteTriggers::Source::midi:
        return "midi";
    case NoteTriggers::Source::both:
        return "both";
    case NoteTriggers::Source::grid:
        break;
    }
    return "grid";
}

int QDGramoluxAudioProcessor::triggerChannelFromState (const juce::var& stored)
{
    double channel = 0.0;
    if (! StateDocument::readFiniteNumber (stored, channel) || channel != std::floor (channel))
        return NoteTriggers::anyChannel;
    return channel >= 1.0 && channel <= (double) NoteTriggers::maxChannel ? (int) channel : NoteTriggers::anyChannel;
}

void QDGramoluxAudioProcessor::readTriggerSettingsFromState()
{
    // the tree keeps what it holds: the next save writes it back as it came, and reads the same
    const juce::ScopedLock stateEdit (stateLock);
    triggerSource = triggerSourceFromState (apvts.state.getProperty (StateIDs::trigger));
    triggerChannel = triggerChannelFromState (apvts.state.getProperty (StateIDs::triggerChannel));
}

void QDGramoluxAudioProcessor::setTriggerSource (NoteTriggers::Source source)
{
    triggerSource = source;
    const juce::ScopedLock stateEdit (stateLock);
    apvts.state.setProperty (StateIDs::trigger, triggerSourceToState (source), nullptr);
}

void QDGramoluxAudioProcessor::setTriggerChannel (int channel)
{
    if (! juce::isPositiveAndNotGreaterThan (channel, NoteTriggers::maxChannel))
        channel = NoteTriggers::anyChannel;
    triggerChannel = channel;
    const juce::ScopedLock stateEdit (stateLock);
    apvts.state.setProperty (StateIDs::triggerChannel, channel, nullptr);
}
