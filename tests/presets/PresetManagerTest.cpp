/*
 * Checks how the factory preset list is built from its JSON index, how embedded files are looked
 * up, and what loading a preset does to the processor. The fixture tests push parameters off their
 * defaults, load a preset or an XML document through the manager, then read the values back from
 * the processor. The current preset lives in three places that must agree after a load: the
 * manager's index, its name and the "presetIndex" property of the state tree. Loading a bare XML
 * document changes parameters but none of these three.
 */
#include "presets/PresetManager.h"
#include "PluginProcessor.h"
#include "TestHost.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace ParameterIDs;

namespace
{

// A processor and a preset manager whose documents folder is a fresh temporary folder.
struct PresetManagerFixture : public ::testing::Test
{
    // The constructor body runs after the member initialisers, so the manager has already been
    // built on a folder that did not exist yet.
    PresetManagerFixture() { documents.createDirectory(); }
    ~PresetManagerFixture() override { documents.deleteRecursively(); }

    // Only picks a free name and creates nothing; the last argument leaves out brackets around any
    // number added to make the name unique.
    juce::File documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "", false);
    QDGramoluxAudioProcessor processor;
    // Must stay below the two members it is built from, since members are initialised in order of
    // declaration and destroyed in reverse.
    PresetManager manager { processor, documents };
};

// Returns null when the text is not well-formed XML, so a typing error in a test's literal reaches
// the manager as a null document.
std::unique_ptr<juce::XmlElement> xml (const char* text)
{
    return juce::XmlDocument::parse (juce::String::fromUTF8 (text));
}
} // namespace

TEST (PresetList, CleansNamesAndNumbersByPositionAmongAcceptedEntries)
{
    const auto list = buildFactoryPresetList (juce::String::fromUTF8 (R"([
        {"index": 0, "name": "007 -- . Foo", "filename": "a.grlx"},
        {"index": 1, "name": "12", "filename": "b.grlx"},
        {"index": 2, "name": "x", "filename": ""},
        {"index": 3, "name": "1234 Foo", "filename": "c.grlx"},
        {"index": 4, "name": "  Foo  ", "filename": "d.grlx"},
        {"index": 5, "filename": "e.grlx"},
        "not an object",
        {"index": 7, "name": "250 \u2014 1/32T > 1/8 Tape Stop", "filename": "f.grlx"},
        {"index": 8, "name": "009\u2013Bar", "filename": "g.grlx"}
    ])"));

    const std::vector<std::pair<const char*, const char*>> expected {
        { "001 - Foo", "a.grlx" },
        { "002 - 12", "b.grlx" },
        { "003 - 4 Foo", "c.grlx" },
        { "004 - Foo", "d.grlx" },
        { "005 - 1/32T > 1/8 Tape Stop", "f.grlx" },
        { "006 - Bar", "g.grlx" },
    };
    // A fatal check, because the loop below indexes the list by the expected size.
    ASSERT_EQ (list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (list[i].name, juce::String::fromUTF8 (expected[i].first)) << i;
        EXPECT_EQ (list[i].filename, expected[i].second) << i;
    }
}

TEST (PresetList, AnythingButAnArrayGivesAnEmptyList)
{
    // The object would be a valid entry inside an array but is refused as the root; "[1, 2" is an
    // array cut short, and "[]" is valid yet has no entries.
    for (const char* json :
         { "", "   ", "{\"name\": \"001 - A\", \"filename\": \"a.grlx\"}", "not json", "[1, 2", "\"001 - A\"", "[]" })
        EXPECT_TRUE (buildFactoryPresetList (json).empty()) << json;
}

TEST (EmbeddedResources, TablesHoldFontsPresetsAndIndexInOrder)
{
    // Two fonts, 185 presets at positions 2 to 186, and the index. The level test measures 184
    // because it leaves out preset 001.
    ASSERT_EQ (BinaryData::namedResourceListSize, 188);
    EXPECT_STREQ (BinaryData::originalFilenames[0], "DMSans-Bold.ttf");
    EXPECT_STREQ (BinaryData::originalFilenames[1], "DMSans-Regular.ttf");
    EXPECT_STREQ (BinaryData::originalFilenames[2], "001_1_4___1_4D_Scratch_Crushed_Lo-Pass.grlx");
    // Both tables share positions, but the identifier gains a leading underscore and loses the
    // hyphen of "Lo-Pass".
    EXPECT_STREQ (BinaryData::namedResourceList[2], "_001_1_4___1_4D_Scratch_Crushed_LoPass_grlx");
    EXPECT_STREQ (BinaryData::originalFilenames[186], "250_1_32T___1_8_Tape_Stop_Lo-Pass_Limited.grlx");
    EXPECT_STREQ (BinaryData::originalFilenames[187], "presets.json");

    int size = -1;
    EXPECT_NE (findEmbeddedResource ("DMSans-Regular.ttf", size), nullptr);
    EXPECT_GT (size, 10000);
    // A failed lookup must also overwrite the size left by the font before it, so a caller never
    // pairs a null pointer with an old length.
    EXPECT_EQ (findEmbeddedResource ("077_1_2D_Loop_Scratch_Pitched__5st_Degraded.grlx", size), nullptr);
    EXPECT_EQ (size, 0);
    // identifiers are not file names
    EXPECT_EQ (findEmbeddedResource ("presets_json", size), nullptr);
}

TEST_F (PresetManagerFixture, BuildsTheShippedLibraryAndCreatesTheUserFolder)
{
    // The list keeps entries whose file is not embedded, so it is longer than the table of
    // embedded presets.
    ASSERT_EQ (manager.factoryPresets.size(), 250u);
    EXPECT_EQ (manager.factoryPresets[0].name, "001 - 1/4 > 1/4D Scratch Crushed Lo-Pass");
    EXPECT_EQ (manager.factoryPresets[0].filename, "001_1_4___1_4D_Scratch_Crushed_Lo-Pass.grlx");
    EXPECT_EQ (manager.factoryPresets[249].name, "250 - 1/32T > 1/8 Tape Stop Lo-Pass Limited");

    EXPECT_EQ (manager.currentPresetName, "Default");
    EXPECT_EQ (manager.currentPresetIndex, -1);
    EXPECT_EQ (manager.presetExtension, ".grlx");
    EXPECT_EQ (manager.presetFolder, documents.getChildFile ("QD Gramolux Presets"));
    EXPECT_TRUE (manager.presetFolder.isDirectory());
}

TEST_F (PresetManagerFixture, FactoryPresetSetsItsValuesSwitchesToLiveAndKeepsSampleSettings)
{
    // The view mode is moved away from 0 so that the forced return to live shows; the other three
    // must come through the load unchanged.
    setPlain (processor, viewModeID, 1.0f);
    setPlain (processor, scrubSlotID, 5.0f);
    setPlain (processor, sampleBarsID, 3.0f);
    setPlain (processor, sampleTempoID, 97.5f);

    manager.loadFactoryPreset (0);

    // the values of preset 001, snapped to each parameter's interval
    const std::vector<std::pair<const char*, float>> expected {
        { onID, 1.0f },
        { speedBPMID, 13.0f },
        { refreshBPMID, 14.0f },
        { modeID, 0.0f },
        { depthID, 9.43f },
        { shapeID, 65.9f },
        { offsetID, -5.83f },
        { mixID, 100.0f },
        { pitchInputID, -2.16f },
        { bitcrushBitsID, 55.74f },
        { loPassFreqID, 7417.0f },
        { hiPassFreqID, 20.0f },
        { compThreshID, -32.53f },
        { limitOutputID, -0.11f },
    };
    // The tolerance is a tenth of the table's last decimal place, so 9.42 in place of 9.43 would
    // fail.
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (getPlain (processor, id), value, 1.0e-3f) << id;

    EXPECT_EQ (getPlain (processor, viewModeID), 0.0f);
    EXPECT_EQ (getPlain (processor, scrubSlotID), 5.0f);
    EXPECT_EQ (getPlain (processor, sampleBarsID), 3.0f);
    EXPECT_NEAR (getPlain (processor, sampleTempoID), 97.5f, 1.0e-3f);

    EXPECT_EQ (manager.currentPresetIndex, 0);
    EXPECT_EQ (manager.currentPresetName, "001 - 1/4 > 1/4D Scratch Crushed Lo-Pass");
    EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("presetIndex"), 0);
}

TEST_F (PresetManagerFixture, EntriesThatCannotLoadChangeNothing)
{
    manager.loadFactoryPreset (4);
    // An edit on top of preset 4, so that reloading that preset by mistake would also show as a
    // change.
    setPlain (processor, depthID, 33.0f);
    const auto before = allPlainValues (processor);
    const auto nameBefore = manager.currentPresetName;

    // 077 is listed without a built-in file; the others are outside the list
    for (int index : { 76, 116, 214, -1, 250, 100000 })
    {
        manager.loadFactoryPreset (index);
        EXPECT_EQ (allPlainValues (processor), before) << index;
        EXPECT_EQ (manager.currentPresetIndex, 4) << index;
        EXPECT_EQ (manager.currentPresetName, nameBefore) << index;
        EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("presetIndex"), 4) << index;
    }

    // Index 0 was valid until now, so the range check has to use the list's present size.
    manager.factoryPresets.clear();
    manager.loadFactoryPreset (0);
    EXPECT_EQ (allPlainValues (processor), before);
}

TEST_F (PresetManagerFixture, DefaultPresetResetsEveryParameter)
{
    manager.loadFactoryPreset (9);
    for (const auto* id : { viewModeID, samplePlayID })
        setPlain (processor, id, 1.0f);
    // A factory preset leaves the scrub slot alone, whereas the default preset must reset it too.
    setPlain (processor, scrubSlotID, 8.0f);
    setPlain (processor, sampleGainID, -7.0f);
    setPlain (processor, speedFreeID, 1234.0f);

    manager.loadDefaultPreset();

    // An untouched processor supplies the expected defaults, so this test needs no edit when a
    // default changes.
    QDGramoluxAudioProcessor fresh;
    EXPECT_EQ (allPlainValues (processor), allPlainValues (fresh));
    EXPECT_EQ (manager.currentPresetName, "Default");
    EXPECT_EQ (manager.currentPresetIndex, -1);
    EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("presetIndex"), -1);
}

TEST_F (PresetManagerFixture, TreeFormAppliesParamChildrenAndStillEndsLive)
{
    manager.loadFactoryPreset (2);
    const auto nameBefore = manager.currentPresetName;

    // The root's presetIndex and presetName are ignored, as is the unknown id. The view mode of 1
    // is read but ends at 0, unlike in the flat form below.
    manager.loadPresetFromXml (xml (R"(<PARAMETERS presetIndex="12" presetName="Mine">
          <PARAM id="depth" value="12.5"/>
          <PARAM id="viewMode" value="1"/>
          <PARAM id="scrubSlot" value="6"/>
          <PARAM id="loPassFreq" value="880"/>
          <PARAM id="noSuchParameter" value="3"/>
          <PARAM id="mix"/>
        </PARAMETERS>)"));

    EXPECT_NEAR (getPlain (processor, depthID), 12.5f, 1.0e-4f);
    EXPECT_EQ (getPlain (processor, scrubSlotID), 6.0f);
    EXPECT_EQ (getPlain (processor, loPassFreqID), 880.0f);
    EXPECT_EQ (getPlain (processor, mixID), 100.0f); // a "PARAM" without a value is skipped
    EXPECT_EQ (getPlain (processor, viewModeID), 0.0f);
    // loading a document leaves the current preset to the caller
    EXPECT_EQ (manager.currentPresetIndex, 2);
    EXPECT_EQ (manager.currentPresetName, nameBefore);
    EXPECT_EQ ((int) processor.getValueTreeState().state.getProperty ("presetIndex"), 2);
}

TEST_F (PresetManagerFixture, FlatFormKeepsANamedViewAndSkipsValuesThatAreNotFinite)
{
    // Values away from the defaults tell a skipped attribute from a reset one: offset must stay at
    // 12 and the unnamed output at -3, while mix must leave 40.
    setPlain (processor, offsetID, 12.0f);
    setPlain (processor, outputID, -3.0f);
    setPlain (processor, mixID, 40.0f);

    // The number -1e999 is too large for a double and becomes minus infinity, so it is skipped
    // like "nan" and "inf".
    manager.loadPresetFromXml (xml (R"(<parameters viewMode="1" depth="nan" shape="inf" offset="-1e999"
                                          mix="abc" input="99" pitchAmt="-4.5"/>)"));

    EXPECT_EQ (getPlain (processor, viewModeID), 1.0f);
    EXPECT_EQ (getPlain (processor, depthID), 50.0f);
    EXPECT_EQ (getPlain (processor, shapeID), 50.0f);
    EXPECT_EQ (getPlain (processor, offsetID), 12.0f);
    EXPECT_EQ (getPlain (processor, mixID), 0.0f);    // text that is no number reads as 0
    EXPECT_EQ (getPlain (processor, inputID), 24.0f); // clamped to the range
    EXPECT_NEAR (getPlain (processor, pitchAmtID), -4.5f, 1.0e-4f);
    EXPECT_EQ (getPlain (processor, outputID), -3.0f);
    for (const auto* id : hostOrder)
        EXPECT_TRUE (std::isfinite (getPlain (processor, id))) << id;

    const auto before = allPlainValues (processor);
    // A null document, which is what a failed parse gives, must be a no-op.
    manager.loadPresetFromXml (nullptr);
    EXPECT_EQ (allPlainValues (processor), before);
}

TEST (PresetDocument, RootMustBeParametersInAnyCase)
{
    // The last case has the right root name but an entity that refers to itself, and the whole
    // document is refused.
    const std::vector<std::pair<const char*, bool>> cases {
        { "<PARAMETERS depth=\"1\"/>", true },
        { "<?xml version='1.0' encoding='UTF-8'?>\n<parameters/>", true },
        { "<PRESET depth=\"1\"/>", false },
        { "PARAMETERS", false },
        { "", false },
        { "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]><PARAMETERS depth=\"&a;\"/>", false },
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ (parsePresetDocument (text, std::strlen (text)) != nullptr, accepted) << text;
}
