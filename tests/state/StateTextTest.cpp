// The fast text paths of the state: our base64, our block writer and the reader
// that takes slot audio out of the text before parsing must give exactly what
// the framework's own (slow) base64, writer and parser give.

#include "PluginProcessor.h"
#include "SlotAudioTestSupport.h"
#include "TestHost.h"
#include "state/SlotAudioCodec.h"
#include "state/StateDocument.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
juce::MemoryBlock randomBytes (size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    juce::MemoryBlock bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) (random() & 0xff);
    return bytes;
}

juce::String textOfBlock (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + StateDocument::blockHeaderSize,
                                   (int) block.getSize() - StateDocument::blockHeaderSize - 1);
}

// Compares a tree from readTree with the framework parser's reading of the same
// text: equal everywhere, except that a "flac" value readTree decoded must be
// the decoding of the parser's text.
void expectSameTree (const juce::ValueTree& fast, const juce::ValueTree& reference, const juce::String& where)
{
    ASSERT_EQ (fast.getType(), reference.getType()) << where;
    ASSERT_EQ (fast.getNumProperties(), reference.getNumProperties()) << where;
    for (int i = 0; i < reference.getNumProperties(); ++i)
    {
        const auto name = reference.getPropertyName (i);
        const auto& value = fast.getProperty (name);
        if (const auto* bytes = value.getBinaryData())
        {
            const auto text = reference.getProperty (name).toString();
            juce::MemoryBlock decoded;
            ASSERT_TRUE (StateDocument::fromBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8(), decoded)) << where;
            EXPECT_EQ (*bytes, decoded) << where;
        }
        else
            EXPECT_EQ (value.toString(), reference.getProperty (name).toString()) << where << " " << name.toString();
    }
    ASSERT_EQ (fast.getNumChildren(), reference.getNumChildren()) << where;
    for (int i = 0; i < reference.getNumChildren(); ++i)
        expectSameTree (fast.getChild (i), reference.getChild (i), where);
}

int countBinaryValues (const juce::ValueTree& tree)
{
    int count = 0;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        count += tree.getProperty (tree.getPropertyName (i)).isBinaryData() ? 1 : 0;
    for (const auto& child : tree)
        count += countBinaryValues (child);
    return count;
}
} // namespace

TEST (StateText, Base64MatchesTheFrameworksBothWays)
{
    // encoding: every length around a group boundary, and one past the writer's chunk size
    for (size_t size : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 100u, 12288u, 12289u, 12290u, 40000u })
    {
        const auto bytes = randomBytes (size, (unsigned) size);
        const auto expected = juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
        EXPECT_EQ (StateDocument::toBase64 (bytes.getData(), bytes.getSize()), expected) << size;

        juce::MemoryOutputStream streamed;
        StateDocument::writeBase64 (streamed, bytes.getData(), bytes.getSize());
        EXPECT_EQ (streamed.toString(), expected) << size;
    }

    // decoding accepts and refuses exactly what the framework does, with the same bytes
    const std::vector<const char*> texts { "",         "QQ==",     "QUI=",     "QUJD",      "QUJDRA==",
                                           "AB=C",     "AB==QUJD", "A===",     "=AAA",      "QUJ",
                                           "QUJD\n",   "QU JD",    "QUJD====", "QUJD QUJD", "QU\xc3\xa9",
                                           "QUJD-_==", "////++++", "AAAAAAA=", "QUI=QUI=",  "\xff\xff\xff\xff" };
    for (const auto* text : texts)
    {
        juce::MemoryOutputStream expectedBytes;
        const bool expectedOk = juce::Base64::convertFromBase64 (expectedBytes, juce::String::fromUTF8 (text));
        juce::MemoryBlock decoded;
        const bool ok = StateDocument::fromBase64 (text, std::strlen (text), decoded);
        EXPECT_EQ (ok, expectedOk) << text;
        if (ok && expectedOk)
            EXPECT_EQ (decoded, expectedBytes.getMemoryBlock()) << text;
    }
}

TEST (StateText, BlockTextIsByteForByteTheFrameworksWriter)
{
    juce::String everyAscii;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAscii += juce::String::charToString (c);

    juce::ValueTree document ("PARAMETERS");
    document.setProperty ("presetIndex", 17, nullptr);
    document.setProperty ("text", everyAscii, nullptr);
    document.setProperty ("unicode", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xf0\x9f\x8e\xb5 \xe2\x80\x94")),
                          nullptr);
    document.setProperty ("empty", "", nullptr);
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "depth", nullptr);
    param.setProperty ("value", 0.1 + 0.2, nullptr);
    document.appendChild (param, nullptr);
    juce::ValueTree nested ("SCRUBE_SLOTS");
    juce::ValueTree slot ("SLOT");
    slot.setProperty ("flag", true, nullptr);
    slot.appendChild (juce::ValueTree ("CURVE"), nullptr);
    nested.appendChild (slot, nullptr);
    document.appendChild (nested, nullptr);
    document.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);

    juce::MemoryBlock block;
    StateDocument::writeBlock (document, block);
    const auto expected = document.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    EXPECT_EQ (textOfBlock (block), expected);

    // binary data goes in as plain base64 under its own name
    const auto bytes = randomBytes (1000, 9);
    slot.setProperty ("flac", bytes, nullptr);
    StateDocument::writeBlock (document, block);
    const auto withBytes = document.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    EXPECT_EQ (textOfBlock (block), withBytes.replace ("base64:flac=\"" + bytes.toBase64Encoding(),
                                                       "flac=\"" + juce::Base64::toBase64 (bytes.getData(), bytes.getSize())));
}

TEST (StateText, SavedStateIsTheFrameworksTextOfTheSlotTree)
{
    // the streamed save writes what the framework would write for the tree with base64 text
    QDGramoluxAudioProcessor processor;
    for (const auto& [slot, channels, frames, rate] : std::vector<std::tuple<int, int, int, double>> {
             { 0, 1, 5000, 44100.0 }, { 3, 2, 70001, 48000.0 }, { 7, 2, 100, 2.0e6 } })
        processor.setSlotSample (
            slot, std::make_shared<juce::AudioBuffer<float>> (noiseAudio (channels, frames, (unsigned) slot, 1.0f)), rate,
            "slot \"" + juce::String (slot) + "\" & co");

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    auto tree = processor.getValueTreeState().copyState();
    processor.writeSampleToState (tree);
    EXPECT_EQ (textOfBlock (block), tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine()));

    // a rate FLAC cannot carry leaves the slot without audio in both, rather than half-written
    const auto slots = tree.getChildWithName ("SCRUBE_SLOTS");
    EXPECT_TRUE (slots.getChild (3).hasProperty ("flac"));
    EXPECT_FALSE (slots.getChild (7).hasProperty ("flac"));
    EXPECT_FALSE (slots.getChild (7).hasProperty ("name"));
}

TEST (StateText, ReaderTakesSlotAudioOutOfTheTextAndOtherwiseReadsAsTheParser)
{
    const auto flac = juce::Base64::toBase64 ("fLaC and then some", 18);
    // {document, how many "flac" values come back decoded}
    const std::vector<std::pair<juce::String, int>> cases {
        { "<PARAMETERS><SCRUBE_SLOTS><SLOT idx=\"0\" flac=\"" + flac + "\"><CURVE/></SLOT><SLOT idx='1' flac='" + flac +
              "'/></SCRUBE_SLOTS></PARAMETERS>",
          2 },
        // the legacy layout, spaces around '=', and after '<'
        { "<PARAMETERS><SAMPLE_DATA name=\"x\" flac = \"" + flac + "\" /></PARAMETERS>", 1 },
        { "<PARAMETERS>< SLOT flac=\"" + flac + "\"/></PARAMETERS>", 1 },
        // what stays text: entities, a line break, not base64, repeated, empty
        { "<PARAMETERS><SLOT flac=\"&#81;" + flac.substring (1) + "\"/></PARAMETERS>", 0 },
        { "<PARAMETERS><SLOT flac=\"" + flac + "&#10;\"/></PARAMETERS>", 0 },
        { "<PARAMETERS><SLOT flac=\"" + flac + "\n\"/></PARAMETERS>", 0 },
        { "<PARAMETERS><SLOT flac=\"not base64!\"/></PARAMETERS>", 0 },
        { "<PARAMETERS><SLOT flac=\"" + flac + "\" flac=\"QUJD\"/></PARAMETERS>", 0 },
        { "<PARAMETERS><SLOT flac=\"\"/></PARAMETERS>", 0 },
        // a "flac" inside a comment or CDATA is no attribute
        { "<PARAMETERS><!-- <SLOT flac=\"" + flac + "\"/> --><SLOT idx=\"2\" flac=\"" + flac + "\"/></PARAMETERS>", 1 },
        { "<PARAMETERS><![CDATA[<SLOT flac=\"" + flac + "\"/>]]><SLOT flac=\"" + flac + "\"/></PARAMETERS>", 1 },
        // tags the lifting does not understand are left to the parser whole
        { "<PARAMETERS><SLOT x flac=\"" + flac + "\"/><SLOT flac=\"" + flac + "\"/></PARAMETERS>", -1 },
        { "<PARAMETERS><SLOT flac=" + flac + "/><SLOT flac=\"" + flac + "\"/></PARAMETERS>", -1 },
        { "<PARAMETERS><SLOT a=\"1>2\" flac=\"" + flac + "\"/></PARAMETERS>", 1 },
        // the declaration, and text the parser keeps as text elements
        { "<?xml version=\"1.0\"?> <PARAMETERS>text<SLOT flac=\"" + flac + "\"/>more</PARAMETERS>", 1 },
    };

    for (const auto& [text, decodedCount] : cases)
    {
        const auto block = rawStateBlock (text);
        const auto fast = StateDocument::readTree (block.getData(), (int) block.getSize());
        const auto xml = StateDocument::parse (text);
        if (xml == nullptr)
        {
            EXPECT_FALSE (fast.isValid()) << text;
            continue;
        }
        const auto reference = StateDocument::toValueTree (*xml);
        ASSERT_TRUE (fast.isValid()) << text;
        expectSameTree (fast, reference, text);
        if (decodedCount >= 0)
            EXPECT_EQ (countBinaryValues (fast), decodedCount) << text;
    }
}

TEST (StateText, OneScratchEncodesStreamAfterStreamAsEncodeFlacDoes)
{
    // a shorter stream after a longer one: nothing of the first may remain
    SlotAudioCodec::FlacScratch scratch;
    for (const auto& [channels, frames] : std::vector<std::pair<int, int>> { { 2, 300000 }, { 1, 1000 }, { 2, 5 } })
    {
        const auto audio = noiseAudio (channels, frames, (unsigned) frames, 0.5f);
        ASSERT_TRUE (scratch.encode (audio, 48000.0));
        const auto expected = SlotAudioCodec::encodeFlac (audio, 48000.0);
        EXPECT_EQ (juce::MemoryBlock (scratch.data(), scratch.size()), expected) << frames;
    }
    EXPECT_FALSE (scratch.encode (juce::AudioBuffer<float> (2, 0), 48000.0));
    EXPECT_EQ (scratch.size(), 0u);
}
