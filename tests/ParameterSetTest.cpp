/*
 * Checks the processor's parameters as a host sees them against a table of expected rows, then the
 * texts shown for their values and the values read back from typed text. Each test that needs a
 * processor builds a fresh one, so the current values are still the defaults. Table rows hold
 * plain values, while JUCE's parameter calls work on 0 to 1, so nearly every check converts
 * through the parameter's own range. One test ties the ID constants to the same table, which makes
 * it the shared reference for order and spelling.
 */
#include "PluginProcessor.h"
#include "hosts/ExpectedParameters.h"
#include "params/ParameterText.h"

#include <gtest/gtest.h>

namespace
{
using HostExpectations::Kind;
// A reference keeps the table's own type, so std::size still gives the number of rows.
const auto& expectedParameters = HostExpectations::parameters;

// Yields null when the parameter at this host position carries no string ID, so callers must check
// before using it.
juce::AudioProcessorParameterWithID* hostParameter (juce::AudioProcessor& p, int index)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[index]);
}
} // namespace

TEST (ParameterSet, HostOrderKindsRangesAndDefaultsMatchTheTable)
{
    QDGramoluxAudioProcessor processor;
    const auto& params = processor.getParameters();
    const int expectedCount = (int) std::size (expectedParameters);
    // Stops here on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ (params.size(), expectedCount);

    for (int index = 0; index < expectedCount; ++index)
    {
        const auto& row = expectedParameters[index];
        // Adds the row's ID to each failure message inside the loop.
        SCOPED_TRACE (row.id);
        auto* parameter = hostParameter (processor, index);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (parameter->getParameterIndex(), index);

        switch (row.kind)
        {
        case Kind::boolean:
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
            break;
        case Kind::integer:
            EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameter), nullptr);
            break;
        case Kind::floating:
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
            break;
        }

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        // Whole-number and on/off parameters are held to their range ends only; step and skew
        // count just for floating ones.
        if (row.kind == Kind::floating)
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }
        // The default is stored normalised, so it is converted back to plain units before the
        // comparison.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        // Nothing has set a value yet, so the current value must equal the default too.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getValue()), row.defaultValue);
    }
}

TEST (ParameterSet, IdConstantsListHostOrder)
{
    // Equal counts keep the loop inside both arrays.
    ASSERT_EQ (ParameterIDs::numParameters, (int) std::size (expectedParameters));
    for (int i = 0; i < ParameterIDs::numParameters; ++i)
        EXPECT_STREQ (ParameterIDs::hostOrder[i], expectedParameters[i].id);
    EXPECT_STREQ (ParameterIDs::speedBPMName, "Speed BPM");
    EXPECT_STREQ (ParameterIDs::pitchAmtName, "Pitch Amount");
}

TEST (ParameterSet, SkewedRangesFollowThePowerLaw)
{
    QDGramoluxAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    // normalised = ((value - min) / (max - min)) ^ 0.3
    struct Case
    {
        const char* id;
        float value, min, max;
    } cases[] = { { "speedFree", 500, 10, 10000 },
                  { "refreshFree", 20, 10, 10000 },
                  { "loPassFreq", 1000, 20, 20000 },
                  { "hiPassFreq", 200, 20, 20000 } };
    // For speedFree at 500, 490 / 9990 is about 0.049, and that to the power 0.3 is about 0.405:
    // low values get far more of the travel than a linear range would give.
    for (const auto& c : cases)
        EXPECT_NEAR (state.getParameterRange (c.id).convertTo0to1 (c.value), std::pow ((c.value - c.min) / (c.max - c.min), 0.3f),
                     1e-5f)
            << c.id;
}

namespace
{
// Serves both directions: the value is the input in the first table and the expected result in the
// second.
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

// At -24 the input gain reads as silence, but sampleGain shows the number. Gains and percentages
// drop their decimals at exactly 0.
const TextCase valueToTextCases[] = {
    { "speedBPM", 13, "1/4" },          { "refreshBPM", 18, "1 BAR" },
    { "speedBPM", 0, "1/64 T" },        { "refreshBPM", 19, "2 BARS" },
    { "mode", 0, "Scratch" },           { "mode", 1, "Tape Stop" },
    { "mode", 2, "Tape Start" },        { "input", -24, "-inf dB" },
    { "input", -23.99f, "-23.99 dB" },  { "input", 0, "0 dB" },
    { "output", -6, "-6.00 dB" },       { "output", 24, "24.00 dB" },
    { "sampleGain", -24, "-24.00 dB" }, { "sampleGain", 0, "0 dB" },
    { "offset", -50, "-50.00 %" },      { "offset", 0, "0 %" },
    { "mix", 50, "50.00 %" },           { "sampleTempo", 120, "120.0 BPM" },
    { "sampleTempo", 20, "20.0 BPM" },  { "depth", 50, "50.00" },
    { "speedFree", 500, "500" },        { "loPassFreq", 20000, "20000" },
    { "pitchAmt", -12, "-12.00" },      { "on", 1, "On" },
    { "viewMode", 0, "Off" },           { "scrubSlot", 3, "3" },
};
} // namespace

TEST (ParameterText, HostTextsOfPlainValues)
{
    QDGramoluxAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    for (const auto& c : valueToTextCases)
    {
        auto* p = state.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // getText expects a normalised value, so the plain one goes through the parameter's range
        // first.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), c.text) << c.id << " = " << c.value;
    }
}

TEST (ParameterText, EdgesOfTheTextFunctions)
{
    // the note and mode texts truncate and clamp rather than round
    EXPECT_EQ (ParameterText::noteToText (12.9f), "1/4 T");
    // Out-of-range steps land on the ends: -3 becomes step 0 and 25 becomes step 19.
    EXPECT_EQ (ParameterText::noteToText (-3.0f), "1/64 T");
    EXPECT_EQ (ParameterText::noteToText (25.0f), "2 BARS");
    EXPECT_EQ (ParameterText::modeToText (2.7f), "Tape Start");
    // values this close to zero read as plain zero, not "-0.00"
    EXPECT_EQ (ParameterText::percentToText (0.004f), "0 %");
    EXPECT_EQ (ParameterText::percentToText (-0.004f), "0 %");
    EXPECT_EQ (ParameterText::gainToText (0.004f), "0 dB");
    // The table above still expects "-23.99 dB" for -23.99, so the switch to "-inf dB" lies
    // between these two values.
    EXPECT_EQ (ParameterText::gainToText (-23.995f), "-inf dB");
    EXPECT_EQ (QDGramoluxAudioProcessor::formatGainToString (-24.0f), "-inf dB");
    EXPECT_EQ (ParameterText::sampleGainToText (-24.0f), "-24.00 dB");
}

namespace
{
// Note and mode names must match in case: "1/8 D" gives 11, but "1/8 d" falls back to 7, as any
// unknown speedBPM text here does, while refreshBPM falls back to 16. "INF" in either case means
// -24 for output, yet "-inf" gives 0 for sampleGain. Numbers may carry their unit, and text
// without a number gives 0 for mix.
const TextCase textToValueCases[] = {
    { "speedBPM", 11, "1/8 D" },
    { "speedBPM", 7, "1/8 d" },
    { "speedBPM", 7, "quarter" },
    { "refreshBPM", 16, "whatever" },
    { "refreshBPM", 19, "2 BARS" },
    { "mode", 1, "Tape Stop" },
    { "mode", 0, "tape stop" },
    { "output", -24, "INF" },
    { "output", -24, "-Inf dB" },
    { "output", -6, "-6 dB" },
    { "input", 3.5f, "3.5" },
    { "mix", 42.5f, "42.5 %" },
    { "mix", 0, "lots" },
    { "offset", -12, "-12 %" },
    { "sampleGain", 0, "-inf" },
    { "sampleGain", -7.25f, "-7.25 dB" },
    { "sampleTempo", 98.5f, "98.5 BPM" },
    { "depth", 33, "33" },
};
} // namespace

TEST (ParameterText, TypedTextsBecomePlainValues)
{
    QDGramoluxAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    for (const auto& c : textToValueCases)
    {
        auto* p = state.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // The typed text becomes a normalised value and then a plain one again; the tolerance
        // absorbs the float rounding of that trip.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.value, 1e-3f) << c.id << " <- \"" << c.text << "\"";
    }
}
