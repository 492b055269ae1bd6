#pragma once

// Playing the plug-in live from MIDI notes: which notes start which gesture
// or sample slot, and where gestures may start from.
//
// Note names count middle C (note 60) as C3, as most hosts and pad
// controllers name it.
namespace NoteTriggers
{
// Where gestures (LIVE) and sample playback (SCRUBE) start from.
enum class Source
{
    grid = 0, // the host's tempo grid and the sample's switches only: how the plug-in always worked
    midi = 1, // notes only
    both = 2  // the grid and notes
};

constexpr bool gridStarts (Source s) noexcept
{
    return s != Source::midi;
}
constexpr bool noteStarts (Source s) noexcept
{
    return s != Source::grid;
}

// The three mode notes of the LIVE view, one pad row: C3 "Scratch", D3 "Tape Stop", E3 "Tape Start".
inline constexpr int scratchNote = 60;
inline constexpr int tapeStopNote = 62;
inline constexpr int tapeStartNote = 64;

// The SCRUBE view's slot notes: C2 … G2, chromatic, select slots 1 … 8.
inline constexpr int firstSlotNote = 48;
inline constexpr int numSlotNotes = 8;

// The turntable mode a note fires (0 "Scratch", 1 "Tape Stop", 2 "Tape Start"),
// or -1 for every other note: those fire the mode the Mode knob is set to.
constexpr int gestureModeForNote (int note) noexcept
{
    return note == scratchNote ? 0 : note == tapeStopNote ? 1 : note == tapeStartNote ? 2 : -1;
}

// The slot (0 … 7) a note selects in the SCRUBE view, or -1 when it selects none.
constexpr int slotForNote (int note) noexcept
{
    return note >= firstSlotNote && note < firstSlotNote + numSlotNotes ? note - firstSlotNote : -1;
}

// True for the notes that start gestures (LIVE) or select slots (SCRUBE).
constexpr bool isTriggerNote (int note) noexcept
{
    return gestureModeForNote (note) >= 0 || slotForNote (note) >= 0;
}

// The MIDI channel notes are heard on: 0 for any channel, else 1 … 16.
inline constexpr int anyChannel = 0;
inline constexpr int maxChannel = 16;

// One note event of a block, in the block's samples.
struct NoteEvent
{
    int sample = 0; // offset into the block (or slice) it belongs to
    int note = 0;   // 0 … 127
    bool on = false;
};
} // namespace NoteTriggers
