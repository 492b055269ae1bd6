/*
 * Checks both directions of the value labels: numbers formatted as text, and typed text turned
 * back into parameter values. Plain tables exercise the formatters and the parser without a
 * plugin. The fixture tests then build a processor and send text through its parameter ranges,
 * first directly and then through a label edit. A label edit sets the parameter at once but posts
 * the refresh, so those tests must run the message queue before they count refreshes.
 */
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
// Stops at the first step that finds no message waiting. The cap of 100 keeps a message that keeps
// re-posting itself from hanging the test.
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
    // Values sit on both sides of each switch. Amounts that round away print a bare 0 without a
    // minus sign: -0.05 % gives "0 %", while 0.06 % rounds up to "0.1 %". For the gain with an
    // infinite end, -23.995 still reads "-inf dB" and -23.99 is the first row shown as a number.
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
    // Results are in base units, so kHz and s multiply by 1000: "1.5 s" gives 1500 ms. Text
    // without a leading number reads as 0 and is not refused, and "1/4" stops at the slash and
    // gives 1.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        { "2.5 kHz", 2500.0 },
        { "440 Hz", 440.0 },
        { "-6 dB", -6.0 },
        { "  12.5 %  ", 12.5 },
        { "-3 st", -3.0 },
        { "8 bits", 8.0 },
        { "500 ms", 500.0 },
        { "1.5 s", 1500.0 },
        { "-inf", -24.0 },
        { "-INF dB", -24.0 },
        { "13", 13.0 },
        { "1/4", 1.0 },
        { "Scratch", 0.0 },
        { "", 0.0 },
        { "1e3", 1000.0 },
        { "1e300", 1.0e300 },
        // the unit right after the number
        { "2.5kHz", 2500.0 },
        { "1.5s", 1500.0 },
        { "500ms", 500.0 },
        { "-6dB", -6.0 },
        { "12%", 12.0 },
        { "8bits", 8.0 },
        { "-3st", -3.0 },
        { "440Hz", 440.0 },
        { "2.s", 2000.0 },
        // kilo in any letter case, with or without its hertz
        { "2.5k", 2500.0 },
        { "2.5 K", 2500.0 },
        { "2.5 khz", 2500.0 },
        { "2.5KHZ", 2500.0 },
        // a word that merely ends like a unit keeps its leading number only
        { "2 BARS", 2.0 },
        { "2 bars", 2.0 },
        { "1/2 Tape Stop", 1.0 },
    };
    for (auto& c : cases)
    {
        const auto value = typedTextToValue (c.text);
        // Must be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE (value.has_value()) << c.text;
        EXPECT_DOUBLE_EQ (*value, c.value) << c.text;
    }
}

TEST (ValueLabels, TypedTextThatIsNotAFiniteNumberIsRefused)
{
    // The last two are finite as typed and overflow only through their unit: 1e306 times 1000 is
    // 1e309, above the double limit of about 1.8e308.
    for (const char* text : { "nan", "NaN", "-nan", "nan %", "inf", "+inf", "INF", "Infinity", "inf dB", "1e999", "-1e999",
                              "1e999 kHz", "1e306 kHz", "1e306s" })
        EXPECT_FALSE (typedTextToValue (text).has_value()) << text;
}

// Each test gets a new fixture, and so a new processor; no edit carries over from one test to the
// next.
class TypedValueTest : public ::testing::Test
{
protected:
    // The parameter stores a normalised 0 to 1 value; this converts it back to real units. The ID
    // must exist, since the lookup result is dereferenced unchecked.
    float plain (const char* id) { return state.getParameter (id)->convertFrom0to1 (state.getParameter (id)->getValue()); }

    QDGramoluxAudioProcessor processor;
    // Refers into the processor, so it has to be declared after it.
    juce::AudioProcessorValueTreeState& state = processor.getValueTreeState();
};

TEST_F (TypedValueTest, SetsParametersThroughTheirRangesAndClamps)
{
    using namespace ParameterIDs;
    // Out-of-range entries land on the nearest end: 150 % becomes 100, a threshold of -100 becomes
    // -60 and 5 Hz becomes 20. For the synced speed the number is the step index, not a note
    // length.
    const struct
    {
        const char* id;
        const char* text;
        float expected;
    } cases[] = {
        { loPassFreqID, "2.5 kHz", 2500.0f }, { speedFreeID, "1.5 s", 1500.0f }, { inputID, "-inf", -24.0f },
        { loPassFreqID, "2.5kHz", 2500.0f },  { speedFreeID, "1.5s", 1500.0f },  { outputID, "-inf dB", -24.0f },
        { speedBPMID, "13", 13.0f },          { mixID, "no digits", 0.0f },      { mixID, "150 %", 100.0f },
        { outputID, "-6 dB", -6.0f },         { compThreshID, "-100", -60.0f },  { hiPassFreqID, "5", 20.0f },
    };
    for (auto& c : cases)
    {
        EXPECT_TRUE (applyTypedValue (state, c.id, c.text));
        EXPECT_NEAR (plain (c.id), c.expected, 0.5f) << c.id << " <- " << c.text;
    }
    // Typing "-inf" stores -24, which the formatter shows as "-inf dB" again, so the round trip is
    // stable.
    EXPECT_EQ (fmtGainInf (plain (inputID)), "-inf dB");
}

TEST_F (TypedValueTest, RefusedTextLeavesEveryParameterFiniteAndUnchanged)
{
    using namespace ParameterIDs;
    // mix and depth are where a typed "nan" used to reach the audio path
    for (const auto* id : { mixID, depthID, inputID, loPassFreqID, speedFreeID, speedBPMID, onID })
    {
        const auto before = plain (id);
        for (const char* text : { "nan", "inf", "1e999", "-nan", "1e999 kHz" })
        {
            EXPECT_FALSE (applyTypedValue (state, id, text)) << id << " <- " << text;
            // Exact comparison also catches NaN, which equals nothing, not even itself.
            EXPECT_EQ (plain (id), before) << id << " <- " << text;
        }
    }

    // huge finite values are clamped to the range's end, never turned into infinity
    for (const char* text : { "1e300", "1e300 kHz", "1e38 s" })
    {
        // "1e38 s" fits a float as typed, but scaled to 1e41 it is finite only as a double.
        EXPECT_TRUE (applyTypedValue (state, loPassFreqID, text)) << text;
        EXPECT_EQ (plain (loPassFreqID), 20000.0f) << text;
    }
    EXPECT_TRUE (applyTypedValue (state, compThreshID, "-1e300"));
    EXPECT_EQ (plain (compThreshID), -60.0f);
}

TEST_F (TypedValueTest, UnknownParameterChangesNothingButLabelsAreStillRefreshed)
{
    juce::Component editor;
    int refreshes = 0;
    // The whole state is compared as XML, so a change to any parameter in it would show up.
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

    // Held by pointer so that the test can destroy it midway.
    auto editor = std::make_unique<juce::Component>();
    juce::Label label;
    int refreshes = 0;
    TypedValueHandler::install (label, TypedValueHandler (state, ParameterIDs::mixID, *editor, [&] { ++refreshes; }));

    // Synchronous notification runs the handler before setText returns, so the parameter can be
    // checked before the queue is run. JUCE notifies only when the text differs from the current
    // one, so each edit here uses new text.
    label.setText ("40 %", juce::sendNotificationSync);
    EXPECT_NEAR (plain (ParameterIDs::mixID), 40.0f, 0.01f);
    EXPECT_GE (host.changes, 1);
    runPostedCalls();
    EXPECT_EQ (refreshes, 1);

    // refused text changes nothing, but the label is still re-formatted to the current value
    const auto changesBefore = host.changes;
    label.setText ("nan", juce::sendNotificationSync);
    EXPECT_NEAR (plain (ParameterIDs::mixID), 40.0f, 0.01f);
    EXPECT_EQ (host.changes, changesBefore);
    runPostedCalls();
    EXPECT_EQ (refreshes, 2);

    // the editor closes before the posted refresh runs
    label.setText ("20 %", juce::sendNotificationSync);
    // The parameter was already set during setText; only the queued refresh is dropped, so the
    // value reads 20 while the count stays at 2.
    editor.reset();
    runPostedCalls();
    EXPECT_NEAR (plain (ParameterIDs::mixID), 20.0f, 0.01f);
    EXPECT_EQ (refreshes, 2);

    // The processor keeps a raw pointer to the spy and outlives this local, so it must be detached
    // before the test body ends.
    processor.removeListener (&host);
}
