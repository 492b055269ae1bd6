#include "params/ValueLabels.h"
#include "PluginProcessor.h"
#include "params/ParameterIDs.h"

#include <gtest/gtest.h>

namespace juce
{
// JUCE's own message pump step (Linux); lets a test run posted calls without a modal loop
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void runPostedCalls()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

struct FormatCase
{
    juce::String (*format) (float);
    float value;
    const char* text;
};
} // namespace

TEST (ValueLabels, FormattersFollowTheirThresholdsAndNotations)
{
    const FormatCase cases[] = {
        { fmtMs, 999.5f, "999.5 ms" },
        { fmtMs, 1000.0f, "1.00 s" },
        { fmtMs, 2000.0f, "2.00 s" },
        { fmtMs, 250.0f, "250 ms" },
        { fmtMs, 10.0f, "10 ms" },
        { fmtMs, 10000.0f, "10.00 s" },
        { fmtPercent, 0.05f, "0 %" },
        { fmtPercent, -0.05f, "0 %" },
        { fmtPercent, 0.06f, "0.1 %" },
        { fmtPercent, 100.0f, "100.0 %" },
        { fmtPercent, -12.34f, "-12.3 %" },
        { fmtSemitones, 0.005f, "0 st" },
        { fmtSemitones, -0.006f, "-0.01 st" },
        { fmtSemitones, 12.0f, "12.00 st" },
        { fmtFreq, 440.0f, "440 Hz" },
        { fmtFreq, 20000.0f, "20.00 kHz" },
        { fmtFreq, 1000.0f, "1.00 kHz" },
        { fmtFreq, 62.5f, "62.5 Hz" },
        { fmtFreq, 33.33333f, "33.3333 Hz" },
        { fmtDB, 0.004f, "0 dB" },
        { fmtDB, -0.005f, "0 dB" },
        { fmtDB, -60.0f, "-60.00 dB" },
        { fmtDB, 3.256f, "3.26 dB" },
        { fmtGainInf, -24.0f, "-inf dB" },
        { fmtGainInf, -23.995f, "-inf dB" },
        { fmtGainInf, -23.99f, "-23.99 dB" },
        { fmtGainInf, 0.004f, "0 dB" },
        { fmtGainInf, 6.0f, "6.00 dB" },
    };
    for (auto& c : cases)
        EXPECT_EQ (c.format (c.value), juce::String (c.text)) << c.value;
}

TEST (ValueLabels, TypedTextReadsSuffixesInfAndLeadingNumbers)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "2.5 kHz", 2500.0f }, { "440 Hz", 440.0f },  { "-6 dB", -6.0f },   { "  12.5 %  ", 12.5f },
        { "-3 st", -3.0f },     { "8 bits", 8.0f },    { "500 ms", 500.0f }, { "1.5 s", 1500.0f },
        { "-inf", -24.0f },     { "-INF dB", -24.0f }, { "13", 13.0f },      { "1/4", 1.0f },
        { "Scratch", 0.0f },    { "", 0.0f },          { "2.5kHz", 2.5f },
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ (typedTextToValue (c.text), c.value) << c.text;
}

class TypedValueTest : public ::testing::Test
{
protected:
    float plain (const char* id) { return state.getParameter (id)->convertFrom0to1 (state.getParameter (id)->getValue()); }

    QDGramoluxAudioProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getValueTreeState();
};

TEST_F (TypedValueTest, SetsParametersThroughTheirRangesAndClamps)
{
    using namespace ParameterIDs;
    const struct
    {
        const char* id;
        const char* text;
        float expected;
    } cases[] = {
        { loPassFreqID, "2.5 kHz", 2500.0f }, { speedFreeID, "1.5 s", 1500.0f }, { inputID, "-inf", -24.0f },
        { speedBPMID, "13", 13.0f },          { mixID, "no digits", 0.0f },      { mixID, "150 %", 100.0f },
        { outputID, "-6 dB", -6.0f },         { compThreshID, "-100", -60.0f },  { hiPassFreqID, "5", 20.0f },
    };
    for (auto& c : cases)
    {
        EXPECT_TRUE (applyTypedValue (state, c.id, c.text));
        EXPECT_NEAR (plain (c.id), c.expected, 0.5f) << c.id << " <- " << c.text;
    }
    EXPECT_EQ (fmtGainInf (plain (inputID)), "-inf dB");
}

TEST_F (TypedValueTest, UnknownParameterChangesNothingButLabelsAreStillRefreshed)
{
    juce::Component editor;
    int refreshes = 0;
    const auto before = state.copyState().toXmlString();

    TypedValueHandler handler (state, "noSuchParameter", editor, [&] { ++refreshes; });
    handler ("42");
    runPostedCalls();

    EXPECT_EQ (state.copyState().toXmlString(), before);
    EXPECT_EQ (refreshes, 1);
}

TEST_F (TypedValueTest, LabelEditNotifiesHostAndRefreshOnlyWhileEditorLives)
{
    struct HostSpy : juce::AudioProcessorListener
    {
        int changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    processor.addListener (&host);

    auto editor = std::make_unique<juce::Component>();
    juce::Label label;
    int refreshes = 0;
    TypedValueHandler::install (label, TypedValueHandler (state, ParameterIDs::mixID, *editor, [&] { ++refreshes; }));

    label.setText ("40 %", juce::sendNotificationSync);
    EXPECT_NEAR (plain (ParameterIDs::mixID), 40.0f, 0.01f);
    EXPECT_GE (host.changes, 1);
    runPostedCalls();
    EXPECT_EQ (refreshes, 1);

    // the editor closes before the posted refresh runs
    label.setText ("20 %", juce::sendNotificationSync);
    editor.reset();
    runPostedCalls();
    EXPECT_NEAR (plain (ParameterIDs::mixID), 20.0f, 0.01f);
    EXPECT_EQ (refreshes, 1);

    processor.removeListener (&host);
}
