// The host state block: its layout, round trips, and what damaged blocks do.

#include "PluginProcessor.h"
#include "TestHost.h"
#include "state/StateDocument.h"

#include <gtest/gtest.h>

#include <random>

using namespace ParameterIDs;

namespace
{
// Each call returns a fresh block, so a test can hold two saves side by side and compare them byte
// for byte.
juce::MemoryBlock saveState (QDGramoluxAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (QDGramoluxAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Sets every parameter to a random legal value.
void randomise (QDGramoluxAudioProcessor& processor, unsigned seed)
{
    // A fixed seed yields the same settings on each run, so a failure can be repeated from the
    // seed alone.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // setValueNotifyingHost takes normalised values, so one 0 to 1 range fits every parameter
    // whatever its plain unit is.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (unit (random));
}
} // namespace

TEST (StateBlock, LayoutIsMagicLengthSingleLineTextAndZeroByte)
{
    QDGramoluxAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // An assert rather than an expect: the reads below need the 8 header bytes, and a block of 9
    // bytes or fewer would hold no text at all.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length is little endian: bytes 05 01 00 00 give 5 + 256 = 261. Each byte is widened to
    // unsigned before its shift, because it would otherwise promote to a signed int and a top byte
    // of 0x80 or more would not fit after shifting by 24.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16) |
                        ((juce::uint32) bytes[7] << 24);
    // 9 is the 8 header bytes plus the closing zero byte, neither of which the length counts. A
    // text of 100 bytes makes a block of 109.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // the framework's reader takes our block
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumChildElements(), 46 + 2); // the parameters, "MIDI_MAPPINGS", "SCRUBE_SLOTS"
}

TEST (StateBlock, AllParametersAndThePresetIndexRoundTrip)
{
    for (unsigned seed : { 1u, 2u, 3u })
    {
        QDGramoluxAudioProcessor source;
        randomise (source, seed);
        // presetIndex is a property of the tree's root and not a parameter, so randomise leaves it
        // alone and it needs a value and a check of its own.
        source.getValueTreeState().state.setProperty ("presetIndex", 42, nullptr);

        QDGramoluxAudioProcessor target;
        restore (target, saveState (source));
        // The comparison is exact, so the text in the block has to carry each float without loss.
        EXPECT_EQ (allPlainValues (target), allPlainValues (source)) << seed;
        EXPECT_EQ ((int) target.getValueTreeState().state.getProperty ("presetIndex"), 42);

        // and a second save gives the same bytes
        EXPECT_EQ (saveState (target), saveState (source));
    }
}

// A length of -1 makes rawStateBlock write the text's true size, while 100000 claims far more than
// the block holds. Both must load, so the reader has to stop at the end of the data whatever the
// field says.
TEST (StateBlock, ReadsUpToTheEndOfDataAndAcceptsALowerCaseRoot)
{
    const std::vector<std::pair<juce::String, juce::int64>> cases {
        { "<parameters><PARAM id=\"depth\" value=\"12.5\"/></parameters>", -1 },
        { "<PARAMETERS><PARAM id=\"depth\" value=\"12.5\"/></PARAMETERS>", 100000 },
    };
    for (const auto& [text, lengthField] : cases)
    {
        QDGramoluxAudioProcessor processor;
        auto block = rawStateBlock (text, lengthField);
        block.setSize (block.getSize() - 1); // no zero byte either: the text ends with the data
        restore (processor, block);
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue (depthID)->load(), 12.5f, 1.0e-4f) << text;
        // parameters absent from the document take their defaults
        EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (mixID)->load(), 100.0f);
    }
}

TEST (StateBlock, ALowerCaseRootIsSavedUnderItsOwnNameAgain)
{
    QDGramoluxAudioProcessor processor;
    restore (processor, rawStateBlock ("<parameters presetIndex=\"3\"><PARAM id=\"depth\" value=\"12.5\"/></parameters>"));
    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "PARAMETERS");

    const auto block = saveState (processor);
    // Reading the block without a processor shows which root name was really written, before a
    // restore could change it.
    const auto saved = StateDocument::readTree (block.getData(), (int) block.getSize());
    EXPECT_EQ (saved.getType().toString(), "PARAMETERS");
    // The 3 came in as an attribute of the lower-case root, so the root's properties must survive
    // the change of name.
    EXPECT_EQ ((int) saved.getProperty ("presetIndex"), 3);
    QDGramoluxAudioProcessor reloaded;
    restore (reloaded, block);
    EXPECT_NEAR (reloaded.getValueTreeState().getRawParameterValue (depthID)->load(), 12.5f, 1.0e-4f);
}

TEST (StateBlock, RejectedBlocksLeaveEverythingAsItWas)
{
    const juce::String valid = "<PARAMETERS><PARAM id=\"depth\" value=\"1\"/></PARAMETERS>";
    // The entity refers to itself twice, so each round of expansion doubles the references, 1, 2,
    // 4, 8, and never reaches plain text.
    auto entityBomb = juce::String ("<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;&a;\">]><PARAMETERS presetIndex=\"&a;\"/>");
    const auto deep = "<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000);

    // The zero and negative length cases carry valid text, so only the length field can get them
    // refused. 0x80000000 is positive as an int64, passes rawStateBlock's test for a given length
    // and turns into -2147483648 in the cast to int. The header-only block states its size of 8
    // because its bytes include zeros; it promises 5 bytes of text and has none.
    std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", {} },
        { "header only", juce::MemoryBlock ("\x56\x43\x32\x21\x05\x00\x00\x00", 8) },
        { "wrong magic",
          [&]
          {
              auto b = rawStateBlock (valid);
              static_cast<char*> (b.getData())[0] = 'X';
              return b;
          }() },
        { "zero length", rawStateBlock (valid, 0) },
        { "negative length", rawStateBlock (valid, 0x80000000) },
        { "not xml", rawStateBlock ("this is not xml at all") },
        { "truncated xml", rawStateBlock (valid.substring (0, 20)) },
        { "other root", rawStateBlock ("<PRESET><PARAM id=\"depth\" value=\"1\"/></PRESET>") },
        { "entity bomb", rawStateBlock (entityBomb) },
        { "deep nesting", rawStateBlock (deep) },
    };

    for (auto& [what, block] : cases)
    {
        QDGramoluxAudioProcessor processor;
        // Starting away from the defaults matters: a rejected block that reset the processor would
        // otherwise go unnoticed.
        randomise (processor, 7);
        processor.getValueTreeState().state.setProperty ("presetIndex", 5, nullptr);
        const auto valuesBefore = allPlainValues (processor);
        // The tree's text also covers what allPlainValues can't see, such as presetIndex and the
        // child nodes that aren't parameters.
        const auto treeBefore = processor.getValueTreeState().copyState().toXmlString();

        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (allPlainValues (processor), valuesBefore) << what;
        EXPECT_EQ (processor.getValueTreeState().copyState().toXmlString(), treeBefore) << what;
    }
}

TEST (StateBlock, ValuesThatAreNotFiniteKeepTheParametersCurrentValue)
{
    QDGramoluxAudioProcessor processor;
    // Both are moved off the values a fresh processor has, depth to 25 and mix to 75, so keeping
    // the current value can be told apart from falling back to the default.
    processor.getValueTreeState().getParameter (depthID)->setValueNotifyingHost (0.25f);
    processor.getValueTreeState().getParameter (mixID)->setValueNotifyingHost (0.75f);

    // 1e999 is written like a number but overflows a double to infinity. The valid offset comes
    // last to show that bad values don't stop the rest of the document from being applied.
    restore (processor, rawStateBlock ("<PARAMETERS><PARAM id=\"depth\" value=\"nan\"/><PARAM id=\"mix\" value=\"-inf\"/>"
                                       "<PARAM id=\"shape\" value=\"1e999\"/><PARAM id=\"offset\" value=\"10\"/></PARAMETERS>"));

    auto plain = [&processor] (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); };
    EXPECT_EQ (plain (depthID), 25.0f);
    EXPECT_EQ (plain (mixID), 75.0f);
    EXPECT_EQ (plain (shapeID), 50.0f);
    EXPECT_EQ (plain (offsetID), 10.0f);
    for (const auto* id : hostOrder)
        EXPECT_TRUE (std::isfinite (plain (id))) << id;
}

TEST (StateBlock, RepeatedAndBase64NamedAttributesReadAsOneTextValue)
{
    // found by the state fuzzer: a repeated "value" made the restore and the next save disagree
    QDGramoluxAudioProcessor processor;
    restore (processor, rawStateBlock ("<PARAMETERS><PARAM id=\"mix\" value=\"40\" value=\"-1e999\"/>"
                                       "<PARAM id=\"depth\" base64:value=\"AAAA\"/></PARAMETERS>"));
    auto plain = [] (QDGramoluxAudioProcessor& p, const char* id)
    { return p.getValueTreeState().getRawParameterValue (id)->load(); };
    // The first of the repeated attributes counts. The second would overflow to minus infinity.
    EXPECT_EQ (plain (processor, mixID), 40.0f);
    // JUCE's own tree reader decodes attributes prefixed with base64: into binary data. Here depth
    // stays at 50, as in a fresh processor.
    EXPECT_EQ (plain (processor, depthID), 50.0f);

    QDGramoluxAudioProcessor reloaded;
    restore (reloaded, saveState (processor));
    EXPECT_EQ (allPlainValues (reloaded), allPlainValues (processor));
}

TEST (StateDocumentReader, RefusesBrokenUtf8)
{
    // found by the state fuzzer: the framework's parser read past the end of such text
    const std::vector<std::pair<const char*, bool>> cases {
        { "<P a=\"\xc3\xa9\"/>", true },  { "<P a=\"\xc3\xc3\xc3\"/>", false }, { "<P a=\"\xc3", false },
        { "<P a=\"\xe2\x80\"/>", false }, { "<P a=\"\xff\"/>", false },         { "<P a=\"\xf0\x9f\x8e", false },
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ (StateDocument::isValidUtf8 (text, std::strlen (text)), valid) << text;
}

TEST (StateDocumentReader, RefusesDeepNestingAndDtdsButNotOurOwnDocuments)
{
    // Depth is what counts: 32 nested elements pass and 33 don't, yet 10000 siblings do. Tags
    // inside comments and brackets inside quoted values add no depth. A processing instruction is
    // accepted before the root but refused after it opens, even within a comment or an attribute
    // value.
    const std::vector<std::pair<juce::String, bool>> cases {
        { "<PARAMETERS><SCRUBE_SLOTS><SLOT idx=\"0\"><CURVE><PT x=\"0\"/></CURVE></SLOT></SCRUBE_SLOTS></PARAMETERS>", true },
        { "<?xml version=\"1.0\"?><!-- <a><a><a> --><PARAMETERS a=\"<<<<\" b='>'/>", true },
        { juce::String::repeatedString ("<a>", 32) + juce::String::repeatedString ("</a>", 32), true },
        { juce::String::repeatedString ("<a>", 33) + juce::String::repeatedString ("</a>", 33), false },
        { juce::String::repeatedString ("<a/>", 10000), true },
        { "<!DOCTYPE x SYSTEM \"/etc/passwd\"><x>&e;</x>", false },
        // found by the preset fuzzer: the framework's parser never returns from this
        { "<a><?pi?>text</a>", false },
        // found by the state fuzzer: a malformed tag makes the parser read the value as text
        { "<r><a b c=\"<?p?>x\"/></r>", false },
        { "<r><!-- <?p?> --></r>", false },
        { "<?xml version=\"1.0\"?><?other?><a>text</a>", true },
        { juce::String::fromUTF8 ("<PARAMETERS name=\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5\"/>"), true },
    };
    // The size is in bytes, not characters: in the last case the accented letter takes 2, the dash
    // 3 and the note 4.
    for (const auto& [text, safe] : cases)
        EXPECT_EQ (StateDocument::isSafeToParse (text.toRawUTF8(), text.getNumBytesAsUTF8()), safe) << text;
}
