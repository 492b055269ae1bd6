// Sample slots played from notes: which slot, from where, how long, at what tempo.
#include "audio/SampleScrubEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int frames = 48001; // one second, frames 0 … 48000

// slot k holds a ramp from (k + 1) to (k + 1) + 1 over its frames: the level
// says the slot and where in it the curve reads
SampleScrubEngine::SharedSample slotRamp (int slot)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, frames);
    for (int k = 0; k < frames; ++k)
        buffer->setSample (0, k, (float) (slot + 1) + (float) k / (float) (frames - 1));
    return buffer;
}

struct ScrubFixture
{
    SampleScrubEngine engine;

    // free-running, 1 bar of 4 beats at 240 BPM: the loop is one second
    ScrubFixture()
    {
        engine.prepare (rate, 1);
        for (int slot = 0; slot < SampleScrubEngine::numSlots; ++slot)
            engine.publishSlotBuffer (slot, slotRamp (slot));
        engine.tempo = 240.0f;
        engine.bars = 1;
        engine.switchesPlay = false; // notes only
    }

    std::vector<float> render (int length, double hostBpm = 120.0, bool hostPlaying = false)
    {
        std::vector<float> out ((size_t) length);
        for (int start = 0; start < length; start += block)
        {
            float* channel = out.data() + start;
            engine.render (&channel, 1, std::min (block, length - start), hostBpm, 0.0, 4.0, hostPlaying);
        }
        return out;
    }
};
} // namespace

// Each of the eight slot notes plays its slot from the curve's start (the
// diagonal: the sample from its first frame), whichever slot the knob selects.
TEST (ScrubNotes, EachSlotNotePlaysItsSlotFromTheStart)
{
    for (int slot = 0; slot < SampleScrubEngine::numSlots; ++slot)
    {
        ScrubFixture f;
        f.engine.currentSlot = (slot + 3) % SampleScrubEngine::numSlots;
        f.render (block); // silent before the note: notes only
        f.engine.startNote (48 + slot, slot);
        const auto out = f.render (4800);
        EXPECT_NEAR (out[0], (float) (slot + 1), 1e-4f) << slot;
        // 4800 samples into a one-second loop reads a tenth of the way in
        EXPECT_NEAR (out[4799], (float) (slot + 1) + 4799.0f / 48000.0f, 1e-4f) << slot;
    }
}

// Note-off stops the playback; with Loop off it also ends at the curve's end,
// with Loop on it starts over while the note is held.
TEST (ScrubNotes, NoteOffAndLoopDecideHowLongItPlays)
{
    for (const bool loop : { false, true })
    {
        ScrubFixture f;
        f.engine.loop = loop;
        f.engine.startNote (50, 2);
        const auto firstPass = f.render (48000 + 2 * block);
        EXPECT_NEAR (firstPass[48000 - 1], 4.0f, 1e-3f);
        if (loop)
            EXPECT_NEAR (firstPass[48000 + 10], 3.0f + 10.0f / 48000.0f, 1e-3f) << "starts over";
        else
            EXPECT_EQ (firstPass[48000 + 10], 0.0f) << "ends";
        EXPECT_EQ (f.engine.isNotePlaying(), loop);

        f.engine.stopNote (49); // another note's note-off changes nothing
        EXPECT_EQ (f.engine.isNotePlaying(), loop);
        f.engine.stopNote (50);
        for (float v : f.render (block))
            ASSERT_EQ (v, 0.0f);
    }
}

// With Sync on, a note's curve runs in bars at the host's tempo from the note,
// whether the transport plays or not; without Sync at the Tempo setting.
TEST (ScrubNotes, SyncRunsTheCurveAtTheHostTempoFromTheNote)
{
    struct Case
    {
        bool sync, hostPlaying;
        double hostBpm;
        double loopSeconds;
    };
    for (const auto& c : { Case { true, false, 120.0, 2.0 }, Case { true, true, 60.0, 4.0 }, Case { false, true, 60.0, 1.0 } })
    {
        ScrubFixture f;
        f.engine.sync = c.sync;
        f.engine.startNote (48, 0);
        const int n = 12000;
        const auto out = f.render (n, c.hostBpm, c.hostPlaying);
        const double expected = 1.0 + (double) (n - 1) / (c.loopSeconds * rate);
        EXPECT_NEAR (out[(size_t) n - 1], expected, 1e-4) << c.sync << " " << c.hostBpm;
    }
}

// With notes only, the Play switch no longer starts the sample; with the grid it does.
TEST (ScrubNotes, SwitchesPlayOnlyWhenTheSettingLetsThem)
{
    for (const bool switches : { false, true })
    {
        ScrubFixture f;
        f.engine.switchesPlay = switches;
        f.engine.play = true;
        const auto out = f.render (block);
        EXPECT_EQ (out[10] != 0.0f, switches);
    }
}
