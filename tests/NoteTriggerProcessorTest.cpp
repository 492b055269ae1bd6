// Notes through the whole processor: slicing, channels, tempo with the
// transport stopped, MIDI learn alongside, and the setting's storage.
#include "PluginProcessor.h"
#include "TestHost.h"
#include "presets/PresetManager.h"
#include "state/StateIDs.h"

#include <gtest/gtest.h>

using namespace ParameterIDs;
using NoteTriggers::Source;

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 64;
constexpr int otherNote = 70;

struct NoteProcessor
{
    QDGramoluxAudioProcessor processor;
    TestPlayHead playHead;

    explicit NoteProcessor (Source source = Source::midi)
    {
        playHead.playing = false;
        prepareProcessor (processor, playHead, rate, preparedBlock);
        processor.setTriggerSource (source);
        // gestures longer than any block here
        setPlain (processor, speedSyncOnID, 0.0f);
        setPlain (processor, speedFreeID, 500.0f);
    }

    void play (int numSamples, const juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, 0.1f * std::sin (0.01f * (float) i));
        auto copy = midi;
        processor.processBlock (buffer, copy);
    }
};

juce::MidiBuffer noteAt (int sample, int note = otherNote, int channel = 1, bool on = true)
{
    juce::MidiBuffer midi;
    midi.addEvent (on ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (channel, note),
                   sample);
    return midi;
}
} // namespace

// A host block longer than the prepared one is cut into slices; the note still
// starts its gesture on its own sample: after the block, the gesture has run
// exactly from the note to the block's end.
TEST (NoteTriggerProcessor, NoteLandsOnItsSampleAcrossSlices)
{
    const int hostBlock = 3 * preparedBlock + 10;
    for (const int S : { 0, 1, preparedBlock - 1, preparedBlock, preparedBlock + 1, hostBlock - 1 })
    {
        NoteProcessor p;
        p.play (hostBlock, noteAt (S));
        EXPECT_EQ (p.processor.getTurntable().getWritePos(), hostBlock - S) << S;
    }
    // a position the host put past the block's end lands on its last sample
    NoteProcessor late;
    late.play (100, noteAt (5000));
    EXPECT_EQ (late.processor.getTurntable().getWritePos(), 1);
}

// The channel setting: any channel, or only the one chosen.
TEST (NoteTriggerProcessor, OnlyTheChosenChannelFires)
{
    struct Case
    {
        int setting, noteChannel;
        bool fires;
    };
    for (const auto& c : { Case { 0, 1, true }, Case { 0, 16, true }, Case { 5, 5, true }, Case { 5, 4, false },
                           Case { 16, 16, true }, Case { 16, 1, false } })
    {
        NoteProcessor p;
        p.processor.setTriggerChannel (c.setting);
        p.play (preparedBlock, noteAt (10, otherNote, c.noteChannel));
        EXPECT_EQ (p.processor.getTurntable().getWritePos() > 0, c.fires) << c.setting << " " << c.noteChannel;
    }
}

// A note-on with velocity 0 is a note-off; the Grid setting hears no note at all.
TEST (NoteTriggerProcessor, VelocityZeroReleasesAndGridIgnoresNotes)
{
    NoteProcessor p;
    juce::MidiBuffer midi = noteAt (0);
    midi.addEvent (juce::MidiMessage::noteOn (1, otherNote, (juce::uint8) 0), 20);
    p.play (preparedBlock, midi);
    EXPECT_EQ (p.processor.getTurntable().getGestureEnd(), 20 + 10);

    NoteProcessor grid (Source::grid);
    grid.play (preparedBlock, noteAt (3));
    EXPECT_EQ (grid.processor.getTurntable().getWritePos(), 0);
}

// With the transport stopped, synced gestures run at the tempo the host gave
// last, and at 120 BPM when it never gave one.
TEST (NoteTriggerProcessor, StoppedTransportUsesTheLastHostTempo)
{
    NoteProcessor p;
    setPlain (p.processor, speedSyncOnID, 1.0f);
    setPlain (p.processor, speedBPMID, 13.0f); // "1/4"
    p.playHead.bpm = 90.0;
    p.playHead.playing = true;
    p.play (preparedBlock, {});
    p.playHead.hasPosition = false; // the host stops and says nothing more
    p.play (preparedBlock, noteAt (0));
    EXPECT_EQ (p.processor.getTurntable().getSpeedSamples(), (int) (60.0f / 90.0f * (float) rate));

    QDGramoluxAudioProcessor fresh;
    TestPlayHead none;
    none.hasPosition = false;
    prepareProcessor (fresh, none, rate, preparedBlock);
    fresh.setTriggerSource (Source::midi);
    setPlain (fresh, speedSyncOnID, 1.0f);
    setPlain (fresh, speedBPMID, 13.0f);
    juce::AudioBuffer<float> buffer (2, preparedBlock);
    buffer.clear();
    auto midi = noteAt (0);
    fresh.processBlock (buffer, midi);
    EXPECT_EQ (fresh.getTurntable().getSpeedSamples(), (int) (0.5f * (float) rate));
}

// In the SCRUBE view a slot note starts its slot at its own sample (the loop
// has run from there to the block's end) and moves the slot selector through
// the message thread.
TEST (NoteTriggerProcessor, SlotNoteStartsItsSlotAndMovesTheSelector)
{
    for (const int slot : { 0, 3, 7 })
    {
        NoteProcessor p;
        p.processor.getMidiLearnManager().stopTimer();
        setPlain (p.processor, viewModeID, 1.0f);
        setPlain (p.processor, sampleSyncID, 0.0f);
        setPlain (p.processor, sampleTempoID, 240.0f); // a one-second loop
        auto sample = std::make_shared<juce::AudioBuffer<float>> (1, 4800);
        sample->clear();
        p.processor.setSlotSample (slot, sample, rate, "one");
        const int S = 37, hostBlock = 2 * preparedBlock + 5;
        p.play (hostBlock, noteAt (S, NoteTriggers::firstSlotNote + slot));
        EXPECT_TRUE (p.processor.getScrubEngine().isNotePlaying());
        EXPECT_NEAR (p.processor.getScrubEngine().getPhase(), (hostBlock - S) / rate, 1e-9) << slot;
        p.processor.getMidiLearnManager().timerCallback();
        EXPECT_EQ (getPlain (p.processor, scrubSlotID), (float) (slot + 1));

        p.play (preparedBlock, noteAt (3, NoteTriggers::firstSlotNote + slot, 1, false));
        EXPECT_FALSE (p.processor.getScrubEngine().isNotePlaying());
    }
}

// Trigger notes are no controllers: learning ignores them, and learnt
// controllers keep working with notes in the same block.
TEST (NoteTriggerProcessor, MidiLearnIgnoresNotesAndKeepsItsControllers)
{
    NoteProcessor p;
    auto& learn = p.processor.getMidiLearnManager();
    learn.stopTimer();
    learn.startLearning();
    p.play (preparedBlock, noteAt (0, NoteTriggers::tapeStopNote));
    learn.timerCallback();
    EXPECT_EQ (learn.getLearnState(), MidiLearnManager::AwaitingMidi);

    juce::MidiBuffer cc;
    cc.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    p.play (preparedBlock, cc);
    learn.timerCallback();
    learn.assignLearnedControlTo (mixID);

    auto both = noteAt (2, NoteTriggers::scratchNote);
    both.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 5);
    p.play (preparedBlock, both);
    learn.timerCallback();
    EXPECT_EQ (getPlain (p.processor, mixID), 0.0f);
    EXPECT_GT (p.processor.getTurntable().getWritePos(), 0);
}

// The setting and the channel go with the project; older projects, and stored
// values that mean nothing, load as the grid on any channel.
TEST (NoteTriggerProcessor, SettingsRoundTripAndDamagedValuesLoadAsGridOnAnyChannel)
{
    QDGramoluxAudioProcessor saved;
    saved.setTriggerSource (Source::both);
    saved.setTriggerChannel (9);
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    QDGramoluxAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getTriggerSource(), Source::both);
    EXPECT_EQ (restored.getTriggerChannel(), 9);

    struct Case
    {
        const char* attributes;
        Source source;
        int channel;
    };
    const Case cases[] = {
        { "", Source::grid, 0 }, // a project from before
        { R"(trigger="midi" triggerChannel="16")", Source::midi, 16 },
        { R"(trigger="MIDI" triggerChannel="1")", Source::midi, 1 },
        { R"(trigger="drums" triggerChannel="17")", Source::grid, 0 },
        { R"(trigger="" triggerChannel="-3")", Source::grid, 0 },
        { R"(trigger="2" triggerChannel="nan")", Source::grid, 0 },
        { R"(trigger="both" triggerChannel="inf")", Source::both, 0 },
        { R"(triggerChannel="2.5")", Source::grid, 0 },
        { R"(triggerChannel="1e999")", Source::grid, 0 },
    };
    for (const auto& c : cases)
    {
        QDGramoluxAudioProcessor processor;
        processor.setTriggerSource (Source::midi);
        processor.setTriggerChannel (4);
        const auto text = juce::String ("<PARAMETERS ") + c.attributes + "/>";
        const auto raw = rawStateBlock (text);
        processor.setStateInformation (raw.getData(), (int) raw.getSize());
        EXPECT_EQ (processor.getTriggerSource(), c.source) << c.attributes;
        EXPECT_EQ (processor.getTriggerChannel(), c.channel) << c.attributes;
    }
}

// Presets carry the setting from now on (not the channel, which belongs to the
// setup); presets without it, factory ones among them, load as the grid.
TEST (NoteTriggerProcessor, PresetsCarryTheSettingAndOlderOnesLoadAsGrid)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-trigger", "");
    folder.createDirectory();
    {
        QDGramoluxAudioProcessor processor;
        PresetManager presets (processor, folder);
        processor.setTriggerSource (Source::midi);
        processor.setTriggerChannel (3);
        const auto file = folder.getChildFile ("live.grlx");
        ASSERT_TRUE (presets.saveUserPreset (file).wasOk());
        EXPECT_FALSE (file.loadFileAsString().contains (StateIDs::triggerChannel));

        presets.loadFactoryPreset (0);
        EXPECT_EQ (processor.getTriggerSource(), Source::grid);
        EXPECT_EQ (processor.getTriggerChannel(), 3);

        presets.loadPresetFromXml (juce::XmlDocument::parse (file));
        EXPECT_EQ (processor.getTriggerSource(), Source::midi);
    }
    folder.deleteRecursively();
}

// A sample a note started never hangs on: its note-off ends it even while the
// LIVE view shows, and it ends when the setting goes back to the grid.
TEST (NoteTriggerProcessor, NoteStartedSampleEndsAfterAViewOrSettingChange)
{
    for (const bool backToGrid : { false, true })
    {
        NoteProcessor p;
        setPlain (p.processor, viewModeID, 1.0f);
        auto sample = std::make_shared<juce::AudioBuffer<float>> (1, 4800);
        sample->clear();
        p.processor.setSlotSample (1, sample, rate, "two");
        p.play (preparedBlock, noteAt (0, NoteTriggers::firstSlotNote + 1));
        ASSERT_TRUE (p.processor.getScrubEngine().isNotePlaying());

        setPlain (p.processor, viewModeID, 0.0f);
        if (backToGrid)
        {
            p.processor.setTriggerSource (Source::grid);
            p.play (preparedBlock, {});
        }
        else
        {
            p.play (preparedBlock, noteAt (0, NoteTriggers::firstSlotNote + 1, 1, false));
        }
        EXPECT_FALSE (p.processor.getScrubEngine().isNotePlaying()) << backToGrid;
    }
}
