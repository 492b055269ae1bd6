// Feeds arbitrary bytes to setStateInformation, then checks that every
// parameter is a finite number and that the state saves and restores again.
// Also checks that the reader, which takes slot audio out of the text before
// parsing, reads every block as the XML parser reading the whole text does.

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "state/StateDocument.h"

#include <cmath>

namespace
{
// Equal trees, except that a "flac" value the reader decoded is the decoding of the parser's text.
bool sameReading (const juce::ValueTree& fast, const juce::ValueTree& reference)
{
    if (fast.getType() != reference.getType() || fast.getNumProperties() != reference.getNumProperties() ||
        fast.getNumChildren() != reference.getNumChildren())
        return false;
    for (int i = 0; i < reference.getNumProperties(); ++i)
    {
        const auto name = reference.getPropertyName (i);
        const auto text = reference.getProperty (name).toString();
        if (const auto* bytes = fast.getProperty (name).getBinaryData())
        {
            juce::MemoryBlock decoded;
            if (! StateDocument::fromBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8(), decoded) || decoded != *bytes)
                return false;
        }
        else if (fast.getProperty (name).toString() != text)
            return false;
    }
    for (int i = 0; i < reference.getNumChildren(); ++i)
        if (! sameReading (fast.getChild (i), reference.getChild (i)))
            return false;
    return true;
}

// The whole text read by the parser, with the block's header rules.
juce::ValueTree readWithParserOnly (const uint8_t* data, size_t size)
{
    if (size <= (size_t) StateDocument::blockHeaderSize || juce::ByteOrder::littleEndianInt (data) != StateDocument::blockMagic)
        return {};
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return {};
    const auto xml = StateDocument::parse (reinterpret_cast<const char*> (data) + StateDocument::blockHeaderSize,
                                           std::min ((size_t) length, size - (size_t) StateDocument::blockHeaderSize));
    return xml != nullptr ? StateDocument::toValueTree (*xml) : juce::ValueTree();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuceForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto clampedSize = std::min (size, (size_t) std::numeric_limits<int>::max());
    const auto fast = StateDocument::readTree (data, (int) clampedSize);
    const auto reference = readWithParserOnly (data, clampedSize);
    GRAMOLUX_FUZZ_CHECK (fast.isValid() == reference.isValid());
    GRAMOLUX_FUZZ_CHECK (! fast.isValid() || sameReading (fast, reference));

    QDGramoluxAudioProcessor processor;
    processor.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : processor.getParameters())
        GRAMOLUX_FUZZ_CHECK (std::isfinite (parameter->getValue()));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    QDGramoluxAudioProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto& original = processor.getParameters();
    const auto& copy = reloaded.getParameters();
    for (int i = 0; i < original.size(); ++i)
        GRAMOLUX_FUZZ_CHECK (original[i]->getValue() == copy[i]->getValue());
    return 0;
}
