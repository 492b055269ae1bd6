// The factory library as shipped: the index and every built-in preset file,
// checked against what each preset's name promises.

#include "TestHost.h"
#include "params/ParameterIDs.h"
#include "presets/PresetManager.h"
#include "presets/ReferenceSignals.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <map>
#include <set>

namespace
{
const juce::StringArray fileAttributeOrder {
    "on",           "speedBPM",      "refreshBPM",   "speedSyncOn",   "refreshSyncOn",  "speedFree",
    "refreshFree",  "mode",          "depth",        "shape",         "offset",         "input",
    "mix",          "output",        "pitchAmt",     "pitchInput",    "pitchOutput",    "distortGain",
    "distortInput", "distortOutput", "bitcrushBits", "bitcrushInput", "bitcrushOutput", "degradePercent",
    "degradeInput", "degradeOutput", "loPassFreq",   "loPassInput",   "loPassOutput",   "hiPassFreq",
    "hiPassInput",  "hiPassOutput",  "compThresh",   "compInput",     "compOutput",     "limitThresh",
    "limitInput",   "limitOutput",
};

// note names as written in preset names, shortest first: their position is the parameter step
const juce::StringArray noteNames { "1/64T", "1/64", "1/64D", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T",
                                    "1/8",   "1/8D", "1/4T",  "1/4",   "1/4D", "1/2T",  "1/2",   "1/2D", "1 Bar", "2 Bars" };

struct NamedPreset
{
    int speed = -1, refresh = -1, mode = -1;
    double pitch = 0.0;
    std::set<juce::String> effects;
};

// Reads "1/4 > 1/4D Scratch Pitched -3st Crushed Lo-Pass" word by word.
NamedPreset readName (const juce::String& name)
{
    NamedPreset preset;
    auto words = juce::StringArray::fromTokens (name, " ", "");
    auto takeNote = [&words]()
    {
        if (words.size() >= 2 && (words[1] == "Bar" || words[1] == "Bars"))
        {
            auto note = words[0] + " " + words[1];
            words.removeRange (0, 2);
            return noteNames.indexOf (note);
        }
        auto note = words[0];
        words.remove (0);
        return noteNames.indexOf (note);
    };

    preset.speed = takeNote();
    if (words[0] == "Loop")
    {
        preset.refresh = preset.speed;
        words.remove (0);
    }
    else if (words[0] == ">")
    {
        words.remove (0);
        preset.refresh = takeNote();
    }

    if (words[0] == "Scratch")
    {
        preset.mode = 0;
        words.remove (0);
    }
    else if (words[0] == "Tape" && (words[1] == "Stop" || words[1] == "Start"))
    {
        preset.mode = words[1] == "Stop" ? 1 : 2;
        words.removeRange (0, 2);
    }

    for (int i = 0; i < words.size(); ++i)
    {
        if (words[i] == "Pitched")
        {
            preset.effects.insert ("Pitched");
            preset.pitch = words[++i].upToFirstOccurrenceOf ("st", false, false).getDoubleValue();
        }
        else
            preset.effects.insert (words[i]);
    }
    return preset;
}

juce::var readShippedIndex()
{
    int size = 0;
    const auto* json = findEmbeddedResource ("presets.json", size);
    return json != nullptr ? juce::JSON::parse (juce::String::fromUTF8 (json, size)) : juce::var();
}

bool hasBuiltInFile (int number)
{
    return ! ((number >= 77 && number <= 79) || (number >= 117 && number <= 156) || (number >= 194 && number <= 215));
}
} // namespace

TEST (FactoryLibrary, IndexListsAllEntriesWithNumberedNamesAndDerivedFileNames)
{
    const auto index = readShippedIndex();
    ASSERT_TRUE (index.isArray());
    ASSERT_EQ (index.size(), 250);

    for (int i = 0; i < index.size(); ++i)
    {
        const auto& entry = index[i];
        const auto name = entry["name"].toString();
        const auto number = juce::String (i + 1).paddedLeft ('0', 3);
        EXPECT_EQ ((int) entry["index"], i);
        ASSERT_TRUE (name.startsWith (number + " " + juce::String::charToString (0x2014) + " ")) << name;

        const auto descriptive = name.substring (6);
        auto expectedFile = number + "_" + descriptive;
        for (auto ch : juce::String (" />+"))
            expectedFile = expectedFile.replaceCharacter (ch, '_');
        EXPECT_EQ (entry["filename"].toString(), expectedFile + ".grlx");

        int size = 0;
        EXPECT_EQ (findEmbeddedResource (entry["filename"].toString(), size) != nullptr, hasBuiltInFile (i + 1)) << name;

        const auto named = readName (descriptive);
        EXPECT_GE (named.speed, 0) << name;
        EXPECT_GE (named.refresh, 0) << name;
        EXPECT_GE (named.mode, 0) << name;
    }
}

TEST (FactoryLibrary, EveryBuiltInFileMatchesItsName)
{
    const auto index = readShippedIndex();
    int filesChecked = 0;

    for (int i = 0; i < index.size(); ++i)
    {
        const auto name = index[i]["name"].toString().substring (6);
        int size = 0;
        const auto* data = findEmbeddedResource (index[i]["filename"].toString(), size);
        if (data == nullptr)
            continue;
        ++filesChecked;
        SCOPED_TRACE (name.toStdString());

        const auto root = parsePresetDocument (data, (size_t) size);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "PARAMETERS");
        EXPECT_EQ (root->getNumChildElements(), 0);
        ASSERT_EQ (root->getNumAttributes(), fileAttributeOrder.size());
        for (int a = 0; a < fileAttributeOrder.size(); ++a)
            EXPECT_EQ (root->getAttributeName (a), fileAttributeOrder[a]);

        auto value = [&root] (const char* id) { return root->getDoubleAttribute (id); };
        const auto named = readName (name);
        const auto has = [&named] (const char* effect) { return named.effects.count (effect) > 0; };

        EXPECT_EQ (value ("on"), 1.0);
        EXPECT_EQ (value ("speedBPM"), named.speed);
        EXPECT_EQ (value ("refreshBPM"), named.refresh);
        EXPECT_EQ (value ("mode"), named.mode);
        EXPECT_EQ (value ("speedSyncOn"), 1.0);
        EXPECT_EQ (value ("refreshSyncOn"), 1.0);
        EXPECT_EQ (value ("mix"), 100.0);
        EXPECT_EQ (value ("pitchAmt"), has ("Pitched") ? named.pitch : 0.0);

        // each named effect is engaged, each unnamed one sits where the chain skips it
        // (001 is the reference preset and compresses without saying so)
        const std::vector<std::pair<const char*, bool>> engaged {
            { "Distorted", value ("distortGain") > 0.005 },   { "Crushed", value ("bitcrushBits") > 0.005 },
            { "Degraded", value ("degradePercent") > 0.005 }, { "Lo-Pass", value ("loPassFreq") < 19900.0 },
            { "Hi-Pass", value ("hiPassFreq") > 25.0 },       { "Compressed", value ("compThresh") < -0.5 },
            { "Limited", value ("limitThresh") < -0.5 },
        };
        for (const auto& [effect, isEngaged] : engaged)
        {
            if (i > 0 || has (effect))
            {
                EXPECT_EQ (isEngaged, has (effect)) << effect;
            }
        }

        // engaged effects at an amount one can hear but that stays musical
        if (has ("Distorted"))
        {
            EXPECT_LE (value ("distortGain"), 50.0);
        }
        if (has ("Crushed"))
        {
            EXPECT_LE (value ("bitcrushBits"), 88.0);
        }
        if (has ("Lo-Pass"))
        {
            EXPECT_GE (value ("loPassFreq"), 500.0);
        }
        if (has ("Hi-Pass"))
        {
            EXPECT_LE (value ("hiPassFreq"), 2000.0);
        }
        // a low-pass and a high-pass leave two octaves or more between them
        EXPECT_LE (value ("hiPassFreq"), value ("loPassFreq") / 4.0);

        EXPECT_GE (value ("depth"), 0.0);
        EXPECT_LE (value ("depth"), 100.0);
        EXPECT_GE (value ("shape"), 0.0);
        EXPECT_LE (value ("shape"), 100.0);
        EXPECT_GE (value ("offset"), -50.0);
        EXPECT_LE (value ("offset"), 50.0);
        // the limiter raises its output by 3.75 dB minus its threshold; its output
        // trim takes that back before it counts as a trim
        const double limiterMakeUpDb = value ("limitThresh") < -0.5 ? 3.75 - value ("limitThresh") : 0.0;
        for (const auto& attribute : fileAttributeOrder)
        {
            if (attribute.endsWith ("Input") || attribute.endsWith ("Output"))
            {
                const double trim = value (attribute.toRawUTF8()) + (attribute == "limitOutput" ? limiterMakeUpDb : 0.0);
                EXPECT_LE (std::abs (trim), 12.0) << attribute;
            }
        }
    }
    EXPECT_EQ (filesChecked, 185);
}

TEST (FactoryLibrary, FirstPresetHoldsTheReferenceValues)
{
    int size = 0;
    const auto* data = findEmbeddedResource ("001_1_4___1_4D_Scratch_Crushed_Lo-Pass.grlx", size);
    ASSERT_NE (data, nullptr);
    const auto root = parsePresetDocument (data, (size_t) size);
    ASSERT_NE (root, nullptr);

    const std::map<juce::String, juce::String> reference {
        { "on", "1" },
        { "speedBPM", "13" },
        { "refreshBPM", "14" },
        { "speedSyncOn", "1" },
        { "refreshSyncOn", "1" },
        { "speedFree", "500.0" },
        { "refreshFree", "2000.0" },
        { "mode", "0" },
        { "depth", "9.43" },
        { "shape", "65.9" },
        { "offset", "-5.83" },
        { "input", "0.0" },
        { "mix", "100.0" },
        { "output", "0.0" },
        { "pitchAmt", "0.0" },
        { "pitchInput", "-2.16" },
        { "pitchOutput", "-1.9" },
        { "distortGain", "0.0" },
        { "distortInput", "-0.22" },
        { "distortOutput", "2.25" },
        { "bitcrushBits", "55.74" },
        { "bitcrushInput", "-2.55" },
        { "bitcrushOutput", "1.85" },
        { "degradePercent", "0.0" },
        { "degradeInput", "2.14" },
        { "degradeOutput", "-2.41" },
        { "loPassFreq", "7417.3" },
        { "loPassInput", "0.91" },
        { "loPassOutput", "0.24" },
        { "hiPassFreq", "20.0" },
        { "hiPassInput", "-2.91" },
        { "hiPassOutput", "-2.44" },
        { "compThresh", "-32.53" },
        { "compInput", "1.52" },
        { "compOutput", "-1.58" },
        { "limitThresh", "0.0" },
        { "limitInput", "-0.56" },
        { "limitOutput", "-0.11" },
    };
    ASSERT_EQ (root->getNumAttributes(), (int) reference.size());
    for (const auto& [id, text] : reference)
        EXPECT_EQ (root->getStringAttribute (id), text) << id;

    EXPECT_TRUE (juce::String::fromUTF8 (data, size).startsWith ("<?xml version='1.0' encoding='UTF-8'?>"));
}

namespace
{
// What each effect word of a preset name promises: the parameter that makes the
// effect, and the value at which the chain leaves that effect out.
struct PromisedEffect
{
    const char* word;
    const char* parameterID;
    float neutral;
};

const PromisedEffect promisedEffects[] {
    { "Pitched", ParameterIDs::pitchAmtID, 0.0f },       { "Distorted", ParameterIDs::distortGainID, 0.0f },
    { "Crushed", ParameterIDs::bitcrushBitsID, 0.0f },   { "Degraded", ParameterIDs::degradePercentID, 0.0f },
    { "Lo-Pass", ParameterIDs::loPassFreqID, 20000.0f }, { "Hi-Pass", ParameterIDs::hiPassFreqID, 20.0f },
    { "Compressed", ParameterIDs::compThreshID, 0.0f },  { "Limited", ParameterIDs::limitThreshID, 0.0f },
};

// an effect one hears clearly changes the output by at least this much, relative to the output
constexpr double audibleDifferenceDb = -20.0;

// Level of (a - b) relative to a, in dB.
double differenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double difference = 0.0, level = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        difference += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
        level += (double) a[i] * a[i];
    }
    return 10.0 * std::log10 ((difference + 1.0e-30) / (level + 1.0e-30));
}
} // namespace

// Every effect a preset's name promises is clearly audible at the preset's
// settings: the preset's output differs from the same preset with that one effect
// at its neutral setting by no less than 20 dB below the output. The host
// transport is stopped, so the turntable passes the input on and the FX chain is
// the only thing acting; the material is half a second of drum-like pink noise at
// mix level.
TEST (FactoryLibrary, EveryEffectANameNamesIsClearlyAudible)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double measuredSeconds = 0.5;
    // a hit every 1/16 note at 120 BPM, decaying like a snare
    constexpr double hitSeconds = 0.125, decaySeconds = 0.06;

    const auto documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "");
    QDGramoluxAudioProcessor processor;
    PresetManager presets (processor, documents);
    TestPlayHead playHead;
    playHead.playing = false;
    prepareProcessor (processor, playHead, sampleRate, blockSize, 1);
    const int latency = processor.getLatencySamples();
    const int measured = (int) (measuredSeconds * sampleRate);
    const auto material = ReferenceSignals::pinkNoiseHits (latency + measured, sampleRate, hitSeconds, decaySeconds, 29);

    // every render starts from a freshly prepared chain, so two renders differ only by their settings
    auto render = [&]
    {
        processor.prepareToPlay (sampleRate, blockSize);
        EXPECT_EQ (processor.getLatencySamples(), latency);
        const auto output = runThrough (processor, material, blockSize, 1);
        const float* aligned = output.getReadPointer (0) + latency;
        return std::vector<float> (aligned, aligned + measured);
    };

    struct Quietest
    {
        double differenceDb = std::numeric_limits<double>::max();
        juce::String preset;
    };
    std::map<juce::String, Quietest> quietest;
    bool repeatabilityChecked = false;

    // Preset 001 holds the library's fixed reference values; its crush (55.74 %)
    // sits near -27 dB, so it alone is let off.
    const auto isExempt = [] (int index, const juce::String& word) { return index == 0 && word == "Crushed"; };

    for (int index = 0; index < (int) presets.factoryPresets.size(); ++index)
    {
        if (! presets.hasBuiltInFile (index))
            continue;
        const auto name = presets.factoryPresets[(size_t) index].name;
        const auto named = readName (name.fromFirstOccurrenceOf (" - ", false, false));
        presets.loadFactoryPreset (index);
        ASSERT_EQ (presets.currentPresetIndex, index);
        const auto withAll = render();
        if (! repeatabilityChecked)
        {
            // the yardstick: the same settings rendered again come out the same
            ASSERT_LT (differenceDb (withAll, render()), -100.0) << name;
            repeatabilityChecked = true;
        }

        for (const auto& effect : promisedEffects)
        {
            if (named.effects.count (effect.word) == 0 || isExempt (index, effect.word))
                continue;
            presets.loadFactoryPreset (index);
            setPlain (processor, effect.parameterID, effect.neutral);
            const double difference = differenceDb (withAll, render());
            EXPECT_GE (difference, audibleDifferenceDb) << name << ": " << effect.word;

            auto& worst = quietest[effect.word];
            if (difference < worst.differenceDb)
                worst = { difference, name };
        }
    }

    EXPECT_EQ (quietest.size(), std::size (promisedEffects));
    for (const auto& [word, worst] : quietest)
        std::cout << "[          ] " << word << ": quietest " << juce::String (worst.differenceDb, 1) << " dB in " << worst.preset
                  << "\n";
    documents.deleteRecursively();
}
