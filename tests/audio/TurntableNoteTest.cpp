// Gestures fired by MIDI notes: where they start, how a note-off ends them, and
// that a note-fired gesture is the very gesture the grid would have played.
#include "audio/Gramolux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using NoteTriggers::NoteEvent;
using NoteTriggers::Source;

constexpr float rate = 48000.0f;
constexpr int testBlock = 64;
constexpr int gestureLength = 4800; // a free speed time of 100 ms
constexpr int refreshLength = 9600; // a free refresh time of 200 ms
constexpr int otherNote = 70;       // not a mode note: plays the Mode knob's mode

struct TimedNote
{
    int sample; // from the start of the run
    int note;
    bool on;
};

struct Run
{
    std::vector<float> wet, dryGain;
};

// a signal whose every sample differs, so a recording read from the wrong place shows
float input (int n)
{
    return 0.5f * std::sin (0.0123f * (float) n) + 0.3f * std::sin (0.00071f * (float) n * (float) n / 100.0f);
}

struct Turntable : Gramolux
{
    explicit Turntable (Source source, int knobMode = tapeStop)
    {
        prepare (rate, testBlock, 1);
        speedFreeMode = true;
        speedFreeMs = 1000.0f * gestureLength / rate;
        refreshFreeMode = true;
        refreshFreeMs = 1000.0f * refreshLength / rate;
        modeIndex = knobMode;
        triggerSource = source;
        isOn = true;
    }

    // Runs `length` samples of input(n + inputShift) in blocks of `block`, the notes
    // handed to the block they fall in.
    Run run (int length, bool playing, const std::vector<TimedNote>& notes = {}, int inputShift = 0, int block = testBlock,
             float bpm = 120.0f)
    {
        Run out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
        size_t next = 0;
        for (int start = 0; start < length; start += block)
        {
            const int n = std::min (block, length - start);
            std::vector<NoteEvent> blockNotes;
            for (; next < notes.size() && notes[next].sample < start + n; ++next)
                blockNotes.push_back ({ notes[next].sample - start, notes[next].note, notes[next].on });
            for (int i = 0; i < n; ++i)
                out.wet[(size_t) (start + i)] = input (start + i + inputShift);
            float* channel = out.wet.data() + start;
            process (&channel, 1, out.dryGain.data() + start, n, bpm, playing, blockNotes.data(), (int) blockNotes.size());
        }
        return out;
    }
};

// the gesture's edge: an equal-power fade over `fade` samples from its start
float fadeInDryGain (int t, float fade)
{
    return std::cos (std::min (1.0f, (float) t / fade) * 1.5707964f);
}
} // namespace

// The note lands on its own sample wherever it falls in a block: its gesture's
// first sample (t = 0, the fade's silent end) is the note's, the next one
// already carries the effect, and the gesture lasts the speed time.
TEST (TurntableNotes, GestureStartsOnTheNotesExactSample)
{
    const int N = testBlock;
    for (const int S : { 0, 1, N - 1, N, N + 1, 3 * N - 1, 5 * N + 7 })
    {
        Turntable turntable (Source::midi, Gramolux::scratch);
        const auto out = turntable.run (S + gestureLength + 2 * N, false, { { S, otherNote, true } });
        for (int i = 0; i < S; ++i)
            ASSERT_EQ (out.dryGain[(size_t) i], 1.0f) << "dry before the note, S " << S << " at " << i;
        for (int t = 0; t <= 10; ++t)
            EXPECT_NEAR (out.dryGain[(size_t) (S + t)], fadeInDryGain (t, 10.0f), 1e-6f) << "S " << S << " t " << t;
        EXPECT_LT (out.dryGain[(size_t) (S + gestureLength - 2)], 1.0f) << S;
        for (int i = S + gestureLength; i < (int) out.dryGain.size(); ++i)
            ASSERT_EQ (out.dryGain[(size_t) i], 1.0f) << "dry after the gesture, S " << S << " at " << i;
    }
}

// The independent check: with the transport stopped, a gesture fired at S is the
// gesture the grid plays at its second restart, shifted to S, sample for
// sample, in each mode (the mode notes and the Mode knob alike).
TEST (TurntableNotes, NoteFiredGestureEqualsTheGridGestureShifted)
{
    struct Case
    {
        int note, knobMode, gridMode;
    };
    const Case cases[] = {
        { otherNote, Gramolux::tapeStop, Gramolux::tapeStop },
        { otherNote, Gramolux::scratch, Gramolux::scratch },
        { NoteTriggers::scratchNote, Gramolux::tapeStart, Gramolux::scratch },
        { NoteTriggers::tapeStopNote, Gramolux::scratch, Gramolux::tapeStop },
        { NoteTriggers::tapeStartNote, Gramolux::tapeStop, Gramolux::tapeStart },
    };
    const int S = 1234; // past the on ramp, not on a block edge
    const int span = gestureLength + 100;
    for (const auto& c : cases)
    {
        Turntable grid (Source::grid, c.gridMode);
        const auto gridOut = grid.run (refreshLength + span + 10, true);
        // the grid's second gesture; its first rides the switch-on ramp
        const int gridStart = grid.getRefreshSamples();
        ASSERT_NEAR (gridStart, refreshLength, 1);

        Turntable notes (Source::midi, c.knobMode);
        const auto noteOut = notes.run (S + span, false, { { S, c.note, true } }, gridStart - S);

        int differing = 0;
        for (int k = 0; k < span; ++k)
            if (noteOut.wet[(size_t) (S + k)] != gridOut.wet[(size_t) (gridStart + k)] ||
                noteOut.dryGain[(size_t) (S + k)] != gridOut.dryGain[(size_t) (gridStart + k)])
                ++differing;
        EXPECT_EQ (differing, 0) << "note " << c.note << " knob " << c.knobMode;
        // and it is a gesture, not silence
        EXPECT_GT (std::abs (noteOut.wet[(size_t) (S + gestureLength / 2)]), 0.0f);
    }
}

// A note-off mid-gesture goes back to the dry signal through the gesture's own
// fade-out (10 samples, 10 ms where a tape stop ends), from the note-off's sample;
// a note-off of another note, or after the gesture ended, changes nothing.
TEST (TurntableNotes, NoteOffReleasesThroughTheFadeOut)
{
    struct Case
    {
        int note;
        int fade;
    };
    const int S = 300, off = S + 1000 + 3;
    for (const auto& c : { Case { NoteTriggers::scratchNote, 10 }, Case { NoteTriggers::tapeStopNote, 480 },
                           Case { NoteTriggers::tapeStartNote, 10 } })
    {
        Turntable turntable (Source::midi);
        const auto held = Turntable (Source::midi).run (S + gestureLength, false, { { S, c.note, true } });
        const auto out = turntable.run (S + gestureLength, false,
                                        { { S, c.note, true }, { S + 500, otherNote, false }, { off, c.note, false } });
        for (int i = 0; i < off; ++i)
            ASSERT_EQ (out.dryGain[(size_t) i], held.dryGain[(size_t) i]) << "unchanged before the note-off, at " << i;
        for (int k = 0; k < c.fade; ++k)
        {
            const float expected = std::cos ((float) (c.fade - 1 - k) / (float) c.fade * 1.5707964f);
            ASSERT_NEAR (out.dryGain[(size_t) (off + k)], expected, 1e-5f) << "note " << c.note << " k " << k;
        }
        for (int i = off + c.fade; i < (int) out.dryGain.size(); ++i)
        {
            ASSERT_EQ (out.dryGain[(size_t) i], 1.0f) << "note " << c.note << " at " << i;
            ASSERT_EQ (out.wet[(size_t) i], 0.0f) << "note " << c.note << " at " << i;
        }
    }
}

// A new note-on restarts: from it on, the output is that of the new note alone.
TEST (TurntableNotes, RetriggerRestartsFromTheNewNote)
{
    const int first = 200, second = 200 + 2500 + 17;
    Turntable both (Source::midi), alone (Source::midi);
    const auto twice = both.run (second + gestureLength + 50, false, { { first, otherNote, true }, { second, otherNote, true } });
    const auto once = alone.run (second + gestureLength + 50, false, { { second, otherNote, true } });
    EXPECT_NE (twice.dryGain[(size_t) (first + 100)], 1.0f);
    for (int i = second; i < (int) once.wet.size(); ++i)
    {
        ASSERT_EQ (twice.wet[(size_t) i], once.wet[(size_t) i]) << i;
        ASSERT_EQ (twice.dryGain[(size_t) i], once.dryGain[(size_t) i]) << i;
    }
    // the first note's note-off no longer ends the second note's gesture...
    Turntable other (Source::midi);
    const auto afterOff = other.run (second + gestureLength, false,
                                     { { first, 61, true }, { second, otherNote, true }, { second + 100, 61, false } });
    EXPECT_LT (afterOff.dryGain[(size_t) (second + 1000)], 1.0f);
}

// Which setting lets what start a gesture, transport running or stopped.
TEST (TurntableNotes, TriggerSettingDecidesWhatStartsGestures)
{
    const int length = 2 * refreshLength;
    const std::vector<TimedNote> note { { refreshLength / 2, otherNote, true } };
    struct Case
    {
        Source source;
        bool playing, withNote;
        bool gestureAtStart, gestureAtNote;
    };
    const Case cases[] = {
        { Source::grid, true, true, true, false },   // notes are not heard
        { Source::grid, false, true, false, false }, // stopped: the plain input, untouched (dryGain stays 0)
        { Source::midi, true, false, false, false }, // the running transport starts nothing
        { Source::midi, true, true, false, true },   { Source::midi, false, true, false, true },
        { Source::both, true, true, true, true },    { Source::both, false, true, false, true },
    };
    for (const auto& c : cases)
    {
        Turntable turntable (c.source);
        const auto out = turntable.run (length, c.playing, c.withNote ? note : std::vector<TimedNote> {});
        // inside a gesture the dry signal is out and the effect is not the input
        const auto inGesture = [&] (int i) { return out.dryGain[(size_t) i] < 0.5f && out.wet[(size_t) i] != input (i); };
        const int at = note[0].sample + 100;
        EXPECT_EQ (inGesture (100), c.gestureAtStart) << (int) c.source << " playing " << c.playing;
        EXPECT_EQ (inGesture (at), c.gestureAtNote) << (int) c.source << " playing " << c.playing;
        if (c.source == Source::grid && ! c.playing)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out.dryGain[(size_t) i], 0.0f) << i;
    }
}

// With the grid and notes, a note does not move the grid: it still restarts
// every refresh time, counted from the transport start.
TEST (TurntableNotes, GridKeepsItsTimingAroundNotes)
{
    Turntable withNote (Source::both), gridOnly (Source::grid);
    const int length = 3 * refreshLength;
    const auto a = withNote.run (length, true, { { 3000, otherNote, true } });
    const auto b = gridOnly.run (length, true);
    for (int i = refreshLength; i < length; ++i)
        ASSERT_EQ (a.dryGain[(size_t) i], b.dryGain[(size_t) i]) << i;
}

// The grid setting hears no note: its output is bit for bit the one without notes.
TEST (TurntableNotes, GridIgnoresNotes)
{
    Turntable a (Source::grid), b (Source::grid);
    const auto withNotes = a.run (20000, true, { { 10, 60, true }, { 3000, 60, false }, { 7777, 62, true } });
    const auto without = b.run (20000, true);
    EXPECT_EQ (withNotes.wet, without.wet);
    EXPECT_EQ (withNotes.dryGain, without.dryGain);
}

// Synced speed times run at the tempo handed in while the transport is stopped.
TEST (TurntableNotes, SyncedLengthUsesTheGivenTempoWhileStopped)
{
    for (const float bpm : { 90.0f, 120.0f, 174.0f })
    {
        Turntable turntable (Source::midi);
        turntable.speedFreeMode = false;
        turntable.speedNoteIndex = 13; // "1/4"
        turntable.run (testBlock, false, { { 5, otherNote, true } }, 0, testBlock, bpm);
        EXPECT_EQ (turntable.getSpeedSamples(), (int) (60.0f / bpm * rate)) << bpm;
    }
}
