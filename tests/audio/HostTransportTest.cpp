/*
 * Feeds HostTransport scripted play head reports and checks the tempo, song position, bar length
 * and playing flag it then gives out. A test fills the play head, calls readBlockStart as at the
 * top of an audio block, and calls advance with the block's length and sample rate to move the
 * position on. The transport keeps state between blocks, so the longer test depends on the exact
 * order of its calls. The cases cover missing values, blocks without a report, a stopped
 * transport, and numbers that are not finite or are out of range.
 */
#include "audio/HostTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// A play head that reports exactly what a test puts into it, or nothing.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    // False makes getPosition return an empty Optional while info keeps its contents, so a test
    // can silence the host without losing the script.
    bool givesPosition = true;
    PositionInfo info;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! givesPosition)
            return {};
        return info;
    }
};

// The denominator is fixed at 4, so the expected beats per bar equal the numerator whenever that
// is positive.
ScriptedPlayHead rolling (double bpm, double ppq, int numerator = 4)
{
    ScriptedPlayHead playHead;
    playHead.info.setBpm (bpm);
    playHead.info.setPpqPosition (ppq);
    playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, 4 });
    playHead.info.setIsPlaying (true);
    return playHead;
}

struct Expected
{
    float bpm;
    double ppq, beatsPerBar;
    bool playing;
};

void expectTransport (const HostTransport& transport, Expected expected, const char* what)
{
    // Exact comparison works because the tempos used convert to float the same way on both sides;
    // the position, which is computed, gets the few-ULP tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ (transport.getBpm(), expected.bpm) << what;
    EXPECT_DOUBLE_EQ (transport.getPpqPosition(), expected.ppq) << what;
    EXPECT_EQ (transport.getBeatsPerBar(), expected.beatsPerBar) << what;
    EXPECT_EQ (transport.isPlaying(), expected.playing) << what;
}
} // namespace

TEST (HostTransport, ReadsWhatThePlayHeadGivesAndDefaultsTheRest)
{
    struct Case
    {
        const char* what;
        std::function<void (ScriptedPlayHead&)> setUp; // null: no play head at all
        Expected expected;
    };
    const Case cases[] = {
        { "no play head", nullptr, { 120.0f, 0.0, 4.0, false } },
        { "no position yet", [] (ScriptedPlayHead& p) { p.givesPosition = false; }, { 120.0f, 0.0, 4.0, false } },
        { "everything given", [] (ScriptedPlayHead& p) { p = rolling (93.5, 17.25, 7); }, { 93.5f, 17.25, 7.0, true } },
        { "only the playing flag", [] (ScriptedPlayHead& p) { p.info.setIsPlaying (true); }, { 120.0f, 0.0, 4.0, true } },
        { "numerator 0", [] (ScriptedPlayHead& p) { p = rolling (100.0, 2.0, 0); }, { 100.0f, 2.0, 4.0, true } },
        { "negative numerator", [] (ScriptedPlayHead& p) { p = rolling (100.0, 2.0, -3); }, { 100.0f, 2.0, 4.0, true } },
    };
    for (const auto& c : cases)
    {
        HostTransport transport;
        ScriptedPlayHead playHead;
        if (c.setUp)
            c.setUp (playHead);
        // An empty setUp selects a null play head, which must read the same as one that has no
        // position yet.
        transport.readBlockStart (c.setUp ? &playHead : nullptr);
        expectTransport (transport, c.expected, c.what);
    }
}

TEST (HostTransport, AdvancesByTheAudioAtTheBlocksTempo)
{
    HostTransport transport;
    auto playHead = rolling (90.0, 3.0);
    transport.readBlockStart (&playHead);
    transport.advance (32000, 48000.0); // 2/3 s at 90 BPM = 1 beat
    // Another 1/3 s adds half a beat, with no read in between: 3.0 + 1.0 + 0.5 = 4.5.
    transport.advance (16000, 48000.0);
    EXPECT_NEAR (transport.getPpqPosition(), 4.5, 1e-12);
}

// LV2 hosts report the position only when the transport changes.
TEST (HostTransport, CarriesOnTheLastReportedTransportThroughSilentBlocks)
{
    HostTransport transport;
    auto playHead = rolling (120.0, 8.0, 3);
    transport.readBlockStart (&playHead);
    // Half a second at 120 BPM is one beat, so the position goes from 8 to 9.
    transport.advance (24000, 48000.0);

    playHead.givesPosition = false;
    transport.readBlockStart (&playHead);
    expectTransport (transport, { 120.0f, 9.0, 3.0, true }, "running: goes on from where the last block ended");

    // Assigning a whole new play head also turns givesPosition back on, so this report is seen.
    playHead = rolling (120.0, 20.0, 3);
    playHead.info.setIsPlaying (false);
    transport.readBlockStart (&playHead);
    // While stopped, advancing must leave the position at 20 rather than move it to 21.
    transport.advance (24000, 48000.0);
    playHead.givesPosition = false;
    transport.readBlockStart (&playHead);
    expectTransport (transport, { 120.0f, 20.0, 3.0, false }, "stopped: stays where it was reported");

    // a position without musical time (only samples, or a NaN one) carries the song position on too
    playHead = rolling (120.0, 30.0, 3);
    transport.readBlockStart (&playHead);
    transport.advance (24000, 48000.0);
    // Only the position turns invalid; tempo, signature and playing flag are still reported. The
    // beat just advanced takes 30 to 31, and that must survive the read.
    playHead.info.setPpqPosition (std::numeric_limits<double>::quiet_NaN());
    transport.readBlockStart (&playHead);
    expectTransport (transport, { 120.0f, 31.0, 3.0, true }, "NaN position while running");
    transport.advance (24000, 48000.0);
    playHead.info.setPpqPosition ({});
    playHead.info.setTimeInSamples (48000);
    transport.readBlockStart (&playHead);
    expectTransport (transport, { 120.0f, 32.0, 3.0, true }, "only samples while running");
    playHead.info.setIsPlaying (false);
    transport.readBlockStart (&playHead);
    transport.advance (24000, 48000.0);
    transport.readBlockStart (&playHead);
    expectTransport (transport, { 120.0f, 32.0, 3.0, false }, "only samples while stopped");
    playHead.givesPosition = false;

    // Unlike a play head that stays silent, a null one drops the carried state: position 32 and 3
    // beats per bar return to 0 and 4.
    transport.readBlockStart (nullptr);
    expectTransport (transport, { 120.0f, 0.0, 4.0, false }, "the play head gone");

    transport.readBlockStart (&playHead);
    transport.reset();
    transport.readBlockStart (&playHead);
    expectTransport (transport, { 120.0f, 0.0, 4.0, false }, "after a reset nothing is carried on");
}

TEST (HostTransport, HostileTempoOrPositionCountsAsNotGiven)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double bpm, ppq;
        Expected expected;
    };
    // Each value is judged on its own, so a bad tempo falls back to 120 while position 5 is kept,
    // and the reverse. 1e39 is finite as a double but exceeds the largest float, about 3.4e38,
    // whereas 1e300 is a usable position because that stays a double.
    const Case cases[] = {
        { "NaN tempo", nan, 5.0, { 120.0f, 5.0, 4.0, true } },
        { "infinite tempo", inf, 5.0, { 120.0f, 5.0, 4.0, true } },
        { "-inf tempo", -inf, 5.0, { 120.0f, 5.0, 4.0, true } },
        { "tempo beyond float", 1e39, 5.0, { 120.0f, 5.0, 4.0, true } },
        { "zero tempo", 0.0, 5.0, { 120.0f, 5.0, 4.0, true } },
        { "negative tempo", -90.0, 5.0, { 120.0f, 5.0, 4.0, true } },
        { "NaN position", 90.0, nan, { 90.0f, 0.0, 4.0, true } },
        { "infinite position", 90.0, inf, { 90.0f, 0.0, 4.0, true } },
        { "-inf position", 90.0, -inf, { 90.0f, 0.0, 4.0, true } },
        { "huge position", 90.0, 1e300, { 90.0f, 1e300, 4.0, true } },
    };
    for (const auto& c : cases)
    {
        HostTransport transport;
        auto playHead = rolling (c.bpm, c.ppq);
        transport.readBlockStart (&playHead);
        expectTransport (transport, c.expected, c.what);
        transport.advance (480, 48000.0);
        EXPECT_TRUE (std::isfinite (transport.getPpqPosition())) << c.what;
    }

    HostTransport transport;
    // Both values are still accepted as finite, the tempo just under the float limit and the
    // position at the largest double.
    auto playHead = rolling (3e38, std::numeric_limits<double>::max());
    transport.readBlockStart (&playHead);
    // Each step is about 131 s, or roughly 6.6e38 beats, repeated to show that the position stays
    // finite over many blocks and not just one.
    for (int block = 0; block < 100; ++block)
        transport.advance (1 << 20, 8000.0);
    EXPECT_TRUE (std::isfinite (transport.getPpqPosition())) << "the position never runs off the number range";
}
