// The sample slots and MIDI mappings in the saved state: layout, round trips
// with all eight slots, the older single-slot layout, and damaged slot data.

#include "PluginProcessor.h"
#include "SlotAudioTestSupport.h"
#include "TestHost.h"
#include "presets/PresetManager.h"
#include "state/SlotAudioCodec.h"

#include <gtest/gtest.h>

#include <random>

using namespace ParameterIDs;

namespace
{
// Saves through the call a host makes, so tests can compare whole blocks byte for byte or parse
// them again.
juce::MemoryBlock saveState (QDGramoluxAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Unwraps the saved block into its XML root. The result is null when the block does not hold a
// readable document, so check it before use.
std::unique_ptr<juce::XmlElement> savedDocument (QDGramoluxAudioProcessor& processor)
{
    const auto block = saveState (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// A state block around a document, as the framework's writer makes it.
juce::MemoryBlock blockFromText (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // The text has to be well-formed XML: parseXML returns null for anything else, and its result
    // is dereferenced at once.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

void restore (QDGramoluxAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The 0.9 peak keeps every sample inside -1 ... 1, so 24-bit storage rounds but does not clip. The
// same seed gives the same samples again.
std::shared_ptr<juce::AudioBuffer<float>> noise (int channels, int frames, unsigned seed)
{
    return std::make_shared<juce::AudioBuffer<float>> (noiseAudio (channels, frames, seed, 0.9f));
}

// The rate is written into the stream itself, independent of any "fileRate" attribute a test puts
// beside it, which lets the two disagree on purpose.
juce::String flacBase64 (int channels, int frames, double rate, unsigned seed)
{
    const auto flac = SlotAudioCodec::encodeFlac (*noise (channels, frames, seed), rate);
    return juce::Base64::toBase64 (flac.getData(), flac.getSize());
}

// Each point is x, y, c. Points are written in the order given, without sorting, so a test can
// hand the reader an unsorted curve.
juce::String curveXml (std::initializer_list<std::array<float, 3>> points)
{
    juce::String xml = "<CURVE>";
    for (const auto& p : points)
        xml << "<PT x=\"" << p[0] << "\" y=\"" << p[1] << "\" c=\"" << p[2] << "\"/>";
    return xml + "</CURVE>";
}

// The default is the straight line from (0, 0) to (1, 1) with both c values at 0. The size is
// tested first, so a shorter list is never indexed. Exact comparison works because 0 and 1 are
// exact as floats.
bool isDefaultCurve (const ScrubCurve& curve)
{
    return curve.points.size() == 2 && curve.points[0].x == 0.0f && curve.points[0].y == 0.0f && curve.points[1].x == 1.0f &&
           curve.points[1].y == 1.0f && curve.points[0].c == 0.0f && curve.points[1].c == 0.0f;
}

// A slot counts as reset only when audio, rate, name and curve are all back to their defaults. A
// leftover in one of them is enough to fail.
bool isResetSlot (QDGramoluxAudioProcessor& processor, int slot)
{
    return processor.getSlotSample (slot) == nullptr && processor.getSlotFileRate (slot) == 0.0 &&
           processor.getSlotName (slot).isEmpty() && isDefaultCurve (processor.getSlotCurve (slot));
}

// Binds a controller to a parameter the way a user does: learn, move it, click the control.
void learn (QDGramoluxAudioProcessor& processor, int channel, int cc, const char* parameterID)
{
    auto& midiLearn = processor.getMidiLearnManager();
    // Learning has to be on before the controller event arrives. The channel is 1 ... 16, as JUCE
    // counts it.
    midiLearn.startLearning();
    juce::MidiBuffer touch;
    touch.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 0), 0);
    midiLearn.processMidi (touch);
    // Called directly, so the event is taken up now and the test does not depend on a timer tick
    // arriving.
    midiLearn.timerCallback();
    midiLearn.assignLearnedControlTo (parameterID);
    midiLearn.cancelLearning();
}

// Reads the value in the parameter's own range, not the normalised 0 ... 1 that getValue() gives:
// a parameter running up to 100 reads 100 here at its top.
float plainValue (QDGramoluxAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// Fills all eight slots: mono and stereo audio at several rates, curves, names.
void fillSlots (QDGramoluxAudioProcessor& processor)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0 };
    for (int slot = 0; slot < 8; ++slot)
    {
        // Even slots are mono and odd ones stereo, and each has its own length and seed, so
        // mixed-up slots show. Slot 1, for example, gets 2 channels, 3000 + 17 = 3017 frames and
        // seed 2. The name holds a non-ASCII dash and the characters XML must escape.
        processor.setSlotSample (slot, noise (1 + slot % 2, 3000 + 17 * slot, (unsigned) slot + 1), rates[slot % 4],
                                 juce::String::fromUTF8 ("take \xe2\x80\x94 ") + juce::String (slot) + " <&\"'>");
        auto& curve = processor.getSlotCurve (slot).points;
        // 0.123456789 and 1/3 have no short decimal form, so a save that rounds its numbers would
        // fail the exact comparison later. The first y is 0.1 * slot, which tells the curves
        // apart.
        curve = { { 0.0f, 0.1f * (float) slot, 0.3f }, { 0.123456789f, 0.5f, -0.75f }, { 1.0f, 1.0f / 3.0f, 0.0f } };
        // The curve was changed in place through a reference, so the slot is handed to the engine
        // explicitly afterwards.
        processor.pushSlotToEngine (slot);
    }
}
} // namespace

TEST (StateSlots, FreshStateHoldsParametersEmptyMappingsAndEightDefaultSlotsInOrder)
{
    QDGramoluxAudioProcessor processor;
    const auto document = savedDocument (processor);
    ASSERT_NE (document, nullptr);
    // 46 parameters, then the mappings at index 46 and the slots at index 47. Adding a parameter
    // shifts both, and these numbers have to follow.
    ASSERT_EQ (document->getNumChildElements(), 46 + 2);

    for (int i = 0; i < 46; ++i)
        EXPECT_EQ (document->getChildElement (i)->getTagName(), "PARAM") << i;
    const auto* mappings = document->getChildElement (46);
    EXPECT_EQ (mappings->getTagName(), "MIDI_MAPPINGS");
    EXPECT_EQ (mappings->getNumChildElements(), 0);

    const auto* slots = document->getChildElement (47);
    ASSERT_EQ (slots->getTagName(), "SCRUBE_SLOTS");
    ASSERT_EQ (slots->getNumChildElements(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto* slot = slots->getChildElement (i);
        EXPECT_EQ (slot->getTagName(), "SLOT");
        // An empty slot writes its index and nothing else: no name, rate or audio attributes.
        EXPECT_EQ (slot->getNumAttributes(), 1);
        // The fallback of -1 keeps a missing index from passing as slot 0.
        EXPECT_EQ (slot->getIntAttribute ("idx", -1), i);
        ASSERT_EQ (slot->getNumChildElements(), 1);
        const auto* curve = slot->getChildByName ("CURVE");
        ASSERT_NE (curve, nullptr);
        ASSERT_EQ (curve->getNumChildElements(), 2);
        EXPECT_EQ (curve->getChildElement (1)->getDoubleAttribute ("x"), 1.0);
        EXPECT_EQ (curve->getChildElement (1)->getDoubleAttribute ("y"), 1.0);
    }
}

TEST (StateSlots, EightSlotsParametersAndMappingsRoundTrip)
{
    QDGramoluxAudioProcessor source;
    fillSlots (source);
    learn (source, 3, 20, mixID);
    // Channel 16 and controller 127 are the highest MIDI has, so an off-by-one in storing either
    // number would show.
    learn (source, 16, 127, depthID);
    source.getParameters()[5]->setValueNotifyingHost (0.3f);

    const auto document = savedDocument (source);
    const auto* slot1 = document->getChildByName ("SCRUBE_SLOTS")->getChildElement (1);
    // The order is checked as well as the names, because saved states are compared as bytes.
    const juce::StringArray attributeOrder { "idx", "name", "fileRate", "channels", "numSamples", "flac" };
    for (int i = 0; i < attributeOrder.size(); ++i)
        EXPECT_EQ (slot1->getAttributeName (i), attributeOrder[i]);
    EXPECT_EQ (slot1->getIntAttribute ("channels"), 2);
    EXPECT_EQ (slot1->getIntAttribute ("numSamples"), 3017);

    QDGramoluxAudioProcessor target;
    const auto changesBefore = target.getScrubSlotChangeCount();
    restore (target, saveState (source));
    // One restore counts as one change, however many slots it fills: eight slots still raise the
    // counter by 1. The subtraction leaves out what construction counted.
    EXPECT_EQ (target.getScrubSlotChangeCount() - changesBefore, 1u);

    for (int slot = 0; slot < 8; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto original = source.getSlotSample (slot);
        const auto restored = target.getSlotSample (slot);
        ASSERT_NE (restored, nullptr);
        ASSERT_EQ (restored->getNumChannels(), original->getNumChannels());
        ASSERT_EQ (restored->getNumSamples(), original->getNumSamples());
        // The expected value is the original after 24-bit rounding, not the original itself. One
        // 24-bit step is about 1.19e-7, so the tolerance of 1.0e-7 is less than a step.
        for (int c = 0; c < original->getNumChannels(); ++c)
            for (int i = 0; i < original->getNumSamples(); ++i)
                ASSERT_NEAR (restored->getSample (c, i), through24Bits (original->getSample (c, i)), 1.0e-7f);
        EXPECT_EQ (target.getSlotFileRate (slot), source.getSlotFileRate (slot));
        EXPECT_EQ (target.getSlotName (slot), source.getSlotName (slot));

        const auto& a = source.getSlotCurve (slot).points;
        const auto& b = target.getSlotCurve (slot).points;
        ASSERT_EQ (a.size(), b.size());
        for (size_t p = 0; p < a.size(); ++p)
        {
            // Compared exactly: the curve's floats must survive the trip through text without any
            // loss.
            EXPECT_EQ (a[p].x, b[p].x);
            EXPECT_EQ (a[p].y, b[p].y);
            EXPECT_EQ (a[p].c, b[p].c);
        }
    }

    const auto& mappings = target.getMidiLearnManager().getMappings();
    // Mappings come back in the order they were learned, so index 0 is controller 20 on channel 3.
    ASSERT_EQ (mappings.size(), 2u);
    EXPECT_EQ (mappings[0].cc, 20);
    EXPECT_EQ (mappings[0].ch, 3);
    EXPECT_EQ (mappings[0].param, mixID);
    EXPECT_EQ (mappings[1].cc, 127);
    EXPECT_EQ (mappings[1].ch, 16);
    for (int i = 0; i < source.getParameters().size(); ++i)
        EXPECT_EQ (target.getParameters()[i]->getValue(), source.getParameters()[i]->getValue()) << i;

    // a restored state saves back to the same bytes
    EXPECT_EQ (saveState (target), saveState (source));
}

TEST (StateSlots, LegacyCurveRestoresSlotZeroAndClearsTheOthers)
{
    QDGramoluxAudioProcessor processor;
    // All slots start full, so an empty slot after the restore was cleared by it and was not
    // simply untouched.
    fillSlots (processor);
    restore (processor,
             blockFromText ("<PARAMETERS>" + curveXml ({ { 0.5f, 0.2f, 0 }, { 0, 1, 0 }, { 1, 0, 0.5f } }) + "</PARAMETERS>"));

    const auto& points = processor.getSlotCurve (0).points;
    // The points went in with x = 0.5, 0, 1 and come back sorted as 0, 0.5, 1. The c of 0.5 stays
    // with its point at x = 1, now the last.
    ASSERT_EQ (points.size(), 3u);
    EXPECT_EQ (points[0].x, 0.0f);
    EXPECT_EQ (points[1].x, 0.5f);
    EXPECT_EQ (points[2].c, 0.5f);
    // A document with only a curve also removes the audio slot 0 had.
    EXPECT_EQ (processor.getSlotSample (0), nullptr);
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_TRUE (isResetSlot (processor, slot)) << slot;

    // with "SAMPLE_DATA" slot 0 also gets audio, rate and name
    restore (processor, blockFromText ("<PARAMETERS><SAMPLE_DATA name=\"old\" fileRate=\"8000\" flac=\"" +
                                       flacBase64 (1, 1234, 32000.0, 5) + "\"/></PARAMETERS>"));
    ASSERT_NE (processor.getSlotSample (0), nullptr);
    EXPECT_EQ (processor.getSlotSample (0)->getNumSamples(), 1234);
    // The attribute says 8000 but the stream was encoded at 32000, and the stream decides.
    EXPECT_EQ (processor.getSlotFileRate (0), 32000.0);
    EXPECT_EQ (processor.getSlotName (0), "old");
    // This document has no curve, so slot 0 goes back to the default and does not keep the three
    // points from the restore before.
    EXPECT_TRUE (isDefaultCurve (processor.getSlotCurve (0)));
}

TEST (StateSlots, DocumentsWithoutSlotDataLeaveTheSlotsAlone)
{
    QDGramoluxAudioProcessor processor;
    fillSlots (processor);
    const auto before = saveState (processor);

    const auto changesBefore = processor.getScrubSlotChangeCount();
    // A bare tree without slot children is no request to empty the slots, unlike a legacy curve,
    // which clears them.
    processor.readSampleFromState (juce::ValueTree ("PARAMETERS"));
    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    {
        // The inner scope ends the preset manager before its folder is deleted.
        PresetManager presets (processor, documents);
        presets.loadFactoryPreset (0);
    }
    documents.deleteRecursively();

    EXPECT_EQ (processor.getScrubSlotChangeCount(), changesBefore);
    const auto after = savedDocument (processor);
    const auto expected = juce::AudioProcessor::getXmlFromBinary (before.getData(), (int) before.getSize());
    // Only the slots are compared, since the factory preset may change parameters. Passing false
    // makes the order of attributes count too.
    EXPECT_TRUE (after->getChildByName ("SCRUBE_SLOTS")->isEquivalentTo (expected->getChildByName ("SCRUBE_SLOTS"), false));
}

TEST (StateSlots, DamagedSlotsRestoreWhatTheyCanAndSkipTheRest)
{
    // One valid stereo stream serves several slots, so whatever differs in the results comes from
    // the markup around it.
    const auto audio = flacBase64 (2, 900, 48000.0, 7);
    const auto text =
        "<PARAMETERS><SCRUBE_SLOTS>"
        "<SLOT idx=\"0\" name=\"broken\" fileRate=\"48000\" flac=\"" +
        audio.substring (0, 60) + "\n" + audio.substring (60) + "\">" + curveXml ({ { 0, 0.5f, 0 }, { 1, 0.5f, 0 } }) +
        "</SLOT>"
        "<SLOT idx=\"1\" name=\"rate\" fileRate=\"11025\" flac=\"" +
        audio +
        "\"/>"
        "<SLOT idx=\"3\">" +
        curveXml ({ { 0, 1, 0 }, { 1, 0, 0 } }) +
        "</SLOT>"
        "<SLOT idx=\"3\">" +
        curveXml ({ { 0, 0.25f, 0 }, { 1, 0.75f, 0 } }) +
        "</SLOT>"
        "<SLOT idx=\"8\" flac=\"" +
        audio +
        "\"/><SLOT idx=\"-1\"/><SLOT/>"
        "<SLOT idx=\"4\">" +
        curveXml ({ { 0.5f, 0.5f, 0 } }) +
        "</SLOT>"
        "<SLOT idx=\"5\"><CURVE><PT x=\"nan\" y=\"0\" c=\"0\"/><PT x=\"0.2\" y=\"inf\" c=\"0\"/>"
        "<PT x=\"0.1\" y=\"0.3\" c=\"1e999\"/><PT x=\"0.9\" y=\"0.6\" c=\"0\"/><PT x=\"0.4\" y=\"0.1\" c=\"0\"/></CURVE></SLOT>"
        "</SCRUBE_SLOTS></PARAMETERS>";

    QDGramoluxAudioProcessor processor;
    // Filled beforehand, so that slots missing from the document have something to lose.
    fillSlots (processor);
    restore (processor, blockFromText (text));

    // base64 with a line break: no audio, but the curve comes back
    EXPECT_EQ (processor.getSlotSample (0), nullptr);
    EXPECT_EQ (processor.getSlotFileRate (0), 0.0);
    EXPECT_TRUE (processor.getSlotName (0).isEmpty());
    // Audio and curve are restored independently: unreadable audio costs the slot its rate and
    // name as well, but not its curve.
    EXPECT_EQ (processor.getSlotCurve (0).points[1].y, 0.5f);
    // the stream's rate wins over "fileRate"
    ASSERT_NE (processor.getSlotSample (1), nullptr);
    EXPECT_EQ (processor.getSlotFileRate (1), 48000.0);
    EXPECT_EQ (processor.getSlotName (1), "rate");
    // the later of two slots with one index wins
    EXPECT_EQ (processor.getSlotCurve (3).points[0].y, 0.25f);
    // a single point is no curve
    EXPECT_TRUE (isDefaultCurve (processor.getSlotCurve (4)));
    // points that are not finite numbers are skipped
    const auto& finite = processor.getSlotCurve (5).points;
    // Of the five points, three drop out: x is nan, y is inf, and a c of 1e999 is too large for a
    // number. The remaining x values, 0.9 and 0.4, come back sorted.
    ASSERT_EQ (finite.size(), 2u);
    EXPECT_EQ (finite[0].x, 0.4f);
    EXPECT_EQ (finite[1].x, 0.9f);
    // slots 2, 6, 7 were not in the document; idx 8, -1 and a missing idx are skipped
    for (int slot : { 2, 6, 7 })
        EXPECT_TRUE (isResetSlot (processor, slot)) << slot;
}

TEST (StateSlots, SeventyPointsComeBackAsTheSixtyFourWithTheSmallestX)
{
    juce::ValueTree curve ("CURVE");
    for (int i = 0; i < 70; ++i)
    {
        // 37 and 70 have no common factor, so no value repeats: k runs 0, 37, 4, 41 and so on.
        const int k = (i * 37) % 70; // every x from 0 to 69 once, shuffled
        juce::ValueTree point ("PT");
        point.setProperty ("x", k / 100.0, nullptr);
        point.setProperty ("y", k / 70.0, nullptr);
        curve.appendChild (point, nullptr);
    }
    ScrubCurve restored;
    restored.fromValueTree (curve);
    // x = 0.64 ... 0.69 are dropped. Sorting has to come before the cut: keeping the first 64 as
    // they arrive would lose x = 0.58, which comes at i = 64 (64 * 37 = 2368, and 2368 % 70 = 58).
    ASSERT_EQ (restored.points.size(), 64u);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (restored.points[(size_t) i].x, (float) (i / 100.0));
        // y is derived from the same k as x, so this shows that each y stayed with its own x.
        EXPECT_EQ (restored.points[(size_t) i].y, (float) (i / 70.0));
    }
}

TEST (StateSlots, GarbageKeepsMidiMappingsWorking)
{
    QDGramoluxAudioProcessor processor;
    learn (processor, 2, 74, depthID);
    auto& midiLearn = processor.getMidiLearnManager();

    // The fixed seed makes the garbage the same in each run, so a failure can be repeated.
    std::mt19937 random (11);
    for (int round = 0; round < 20; ++round)
    {
        // Sizes run from 1 byte in round 0 to 19 * 13 + 1 = 248 bytes in round 19.
        juce::MemoryBlock garbage ((size_t) (round * 13 + 1));
        for (size_t i = 0; i < garbage.getSize(); ++i)
            garbage[i] = (char) random();
        // Even rounds get past the check of the magic and reach the code that reads the rest.
        // Round 0 has a single byte, too short for the magic, and stays random.
        if (round % 2 == 0 && garbage.getSize() >= 4)
            std::memcpy (garbage.getData(), "VC2!", 4); // the magic, then nonsense
        restore (processor, garbage);
    }

    ASSERT_EQ (midiLearn.getMappings().size(), 1u);
    juce::MidiBuffer move;
    // A mapping that is merely listed is not enough: the controller has to move the parameter
    // still. 127 is the controller's top value and must give the parameter's top, 100.
    move.addEvent (juce::MidiMessage::controllerEvent (2, 74, 127), 0);
    midiLearn.processMidi (move);
    midiLearn.timerCallback();
    EXPECT_EQ (plainValue (processor, depthID), 100.0f);
}

TEST (StateSlots, UserPresetReplacesSlotsAndKeepsMappings)
{
    QDGramoluxAudioProcessor author;
    fillSlots (author);
    author.getParameters()[8]->setValueNotifyingHost (0.2f);
    auto preset = author.getValueTreeState().copyState();
    // copyState gives a separate tree, so the slots are written into the preset and the author's
    // live state stays as it is.
    author.writeSampleToState (preset);
    const auto presetXml = preset.createXml();

    QDGramoluxAudioProcessor user;
    learn (user, 1, 7, outputID);
    // Slot 6 holds 100 frames before the preset loads. The author's has 3000 + 17 * 6 = 3102, so
    // the length check below shows that it was replaced.
    user.setSlotSample (6, noise (2, 100, 99), 44100.0, "mine");
    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    {
        PresetManager presets (user, documents);
        // The preset manager takes ownership of the element it is given, so it gets a copy.
        presets.loadPresetFromXml (std::make_unique<juce::XmlElement> (*presetXml));
    }
    documents.deleteRecursively();

    EXPECT_EQ (user.getParameters()[8]->getValue(), author.getParameters()[8]->getValue());
    for (int slot = 0; slot < 8; ++slot)
    {
        ASSERT_NE (user.getSlotSample (slot), nullptr);
        EXPECT_EQ (user.getSlotSample (slot)->getNumSamples(), author.getSlotSample (slot)->getNumSamples());
        EXPECT_EQ (user.getSlotName (slot), author.getSlotName (slot));
    }
    // The author learned no controller, so the one mapping left can only be the user's own.
    ASSERT_EQ (user.getMidiLearnManager().getMappings().size(), 1u);
    EXPECT_EQ (user.getMidiLearnManager().getMappings()[0].param, outputID);
}

TEST (StateSlots, AStateWhoseStreamsClaimAThousandMillionFramesKeepsOnlyTheAudioTheyHold)
{
    // A small state whose eight 192 kHz streams each claim 10^9 frames: restoring
    // it must not fill eight 60 s slots with silence, nor must saving it again.
    const int realFrames = 5000;
    // Only the length in the header changes; the encoded audio remains 5000 frames. 10^9 fits in
    // the 36-bit field.
    const auto flac = withClaimedLength (SlotAudioCodec::encodeFlac (*noise (2, realFrames, 3), 192000.0), 1000000000);
    const auto base64 = juce::Base64::toBase64 (flac.getData(), flac.getSize());
    juce::String text = "<PARAMETERS><SCRUBE_SLOTS>";
    for (int slot = 0; slot < 8; ++slot)
        text << "<SLOT idx=\"" << slot << "\" name=\"claim\" fileRate=\"192000\" flac=\"" << base64 << "\"/>";
    text << "</SCRUBE_SLOTS></PARAMETERS>";
    const auto block = blockFromText (text);

    QDGramoluxAudioProcessor processor;
    restore (processor, block);
    for (int slot = 0; slot < 8; ++slot)
    {
        // Believing the claim up to the 60 s limit would mean 11 520 000 stereo frames, about 92
        // MB as floats, for each slot.
        const auto audio = processor.getSlotSample (slot);
        ASSERT_NE (audio, nullptr) << slot;
        EXPECT_EQ (audio->getNumSamples(), realFrames) << slot;
        EXPECT_EQ (processor.getSlotFileRate (slot), 192000.0) << slot;
    }
    // saved again, the state holds the real audio only: about the size it came in
    EXPECT_LT (saveState (processor).getSize(), block.getSize() + 16384);
}

// Every buffer that leaves the slots is freed once the audio thread has let go of
// it, also after prepares (which publish the slots again) and restores.
TEST (StateSlots, ReplacedSampleBuffersAreFreedAfterPrepareLoadAndRestore)
{
    QDGramoluxAudioProcessor processor;
    processor.getMidiLearnManager().stopTimer();
    TestPlayHead playHead;
    setPlain (processor, viewModeID, 1.0f); // the SCRUBE view takes the selected slot's buffer every block
    prepareProcessor (processor, playHead, 48000.0, 256);
    auto& engine = processor.getScrubEngine();
    const auto playABlock = [&] { runThrough (processor, std::vector<float> (256, 0.1f), 256); };
    const auto sample = [] (float value)
    {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, 4800);
        juce::FloatVectorOperations::fill (buffer->getWritePointer (0), value, 4800);
        return buffer;
    };

    // Weak pointers watch the buffers without keeping them alive: expired() turns true once the
    // last owner has let go.
    std::weak_ptr<juce::AudioBuffer<float>> first, second;
    {
        auto a = sample (0.5f);
        first = a;
        // The buffer is moved in, so the test keeps no owner of its own that would hold it alive.
        processor.setSlotSample (0, std::move (a), 48000.0, "a");
    }
    playABlock();
    // The prepare comes between two blocks, so the same buffer is published again after the audio
    // thread has already taken it.
    processor.prepareToPlay (48000.0, 256);
    playABlock();
    const auto withSecond = [&]
    {
        auto b = sample (0.25f);
        second = b;
        processor.setSlotSample (0, std::move (b), 48000.0, "b");
    };
    withSecond();
    // Here the prepare follows the load with no block between, so the new buffer is published
    // twice before the audio thread sees it.
    processor.prepareToPlay (48000.0, 256);
    playABlock();
    // Has to follow the block: until the audio thread has moved on to the second buffer, it may
    // still be using the first.
    engine.releaseRetiredBuffers();
    EXPECT_TRUE (first.expired()) << "the sample replaced after a prepare";

    // a restore replaces the slots: what they held goes too
    QDGramoluxAudioProcessor other;
    // A restore brings the parameters along with the slots, so the other processor needs the
    // SCRUBE view too, or restoring could switch the first one out of it.
    setPlain (other, viewModeID, 1.0f);
    other.setSlotSample (0, sample (0.75f), 48000.0, "c");
    const auto block = saveState (other);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    // The second restore replaces buffers that no block has played yet; these must be let go as
    // well.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    playABlock();
    EXPECT_EQ (engine.releaseRetiredBuffers(), 0) << "the release list empties";
    EXPECT_TRUE (second.expired()) << "the sample replaced by a restore";
}
