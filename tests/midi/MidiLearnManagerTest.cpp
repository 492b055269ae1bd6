/*
 * Drives the MIDI learn manager of a real processor by hand and checks parameters, mapping list
 * and learning state. processMidi plays the audio side: it captures a message while learning and
 * otherwise queues changes for bound controls. timerCallback plays the message side: it takes over
 * the capture or applies the queue, so a block shows no effect until a tick follows. Learning goes
 * startLearning, processMidi, timerCallback, assignLearnedControlTo, in that order. The first
 * fixture works with controllers; the second, derived from it, adds notes, buttons and slot
 * controls.
 */
#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "midi/NoteTriggers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace ParameterIDs;

namespace
{
struct ControllerChange
{
    int channel; // 1 … 16
    int cc;
    int value;
};

juce::MidiBuffer controllers (const std::vector<ControllerChange>& changes)
{
    juce::MidiBuffer buffer;
    // Each change gets its own sample position, so the buffer keeps the list order. The position
    // is not tied to a block length: 700 changes run up to sample 699.
    int position = 0;
    for (const auto& change : changes)
        buffer.addEvent (juce::MidiMessage::controllerEvent (change.channel, change.cc, change.value), position++);
    return buffer;
}

// counts every value notification a parameter sends
struct NotificationCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}
    // A plain int will do, because the tick that notifies runs on the test's own thread.
    int count = 0;
};
} // namespace

class MidiLearnTest : public ::testing::Test
{
protected:
    MidiLearnTest() : manager (processor.getMidiLearnManager())
    {
        manager.stopTimer(); // the tests run the 16 ms tick themselves
        manager.onLearnStateChanged = [this] { ++learnStateChanges; };
    }

    // Gives the plain value in the parameter's own range, not the normalised 0 … 1: mix at full
    // reads 100.
    float raw (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    // the two learning steps: move a controller, then click a control
    void learn (int channel, int cc, const juce::String& paramID)
    {
        // Leaves the manager in Mapped, not Idle; bound controllers act in that state too, so
        // send() can follow directly.
        manager.startLearning();
        manager.processMidi (controllers ({ { channel, cc, 1 } }));
        manager.timerCallback();
        // A failed ASSERT returns from this helper only, and the calling test runs on without the
        // binding.
        ASSERT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
        manager.assignLearnedControlTo (paramID);
    }

    // Puts all changes into one block followed by one tick, so they are applied together and in
    // order.
    void send (const std::vector<ControllerChange>& changes)
    {
        manager.processMidi (controllers (changes));
        manager.timerCallback();
    }

    // Must be declared before manager: members are initialised in declaration order, and the
    // constructor takes the reference out of this object.
    QDGramoluxAudioProcessor processor;
    MidiLearnManager& manager;
    int learnStateChanges = 0;
};

TEST_F (MidiLearnTest, LearningCapturesTheFirstControllerOnlyAndBlocksBoundControllers)
{
    learn (1, 7, mixID);
    // learn() has already raised the counter through its own state changes.
    learnStateChanges = 0;

    manager.startLearning();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);
    // Starting again forgets the controller captured before, here CC 7 from learn().
    EXPECT_EQ (manager.getLearnedCC(), -1);
    // a note is not a controller; bound CC 7 does not move `mix` while learning
    juce::MidiBuffer block = controllers ({ { 2, 10, 5 }, { 2, 11, 6 }, { 1, 7, 0 } });
    // Shares sample 0 with CC 10 but lands behind it, since a MidiBuffer keeps insertion order
    // within one position. CC 10 stays the first message of the block.
    block.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    manager.processMidi (block);
    // The capture is held until the tick, so a later block must not overwrite it.
    manager.processMidi (controllers ({ { 4, 12, 9 } })); // a second block before the tick
    manager.timerCallback();

    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
    EXPECT_EQ (manager.getLearnedCC(), 10);
    EXPECT_EQ (manager.getLearnedChannel(), 2);
    EXPECT_FLOAT_EQ (raw (mixID), 100.0f);
    EXPECT_EQ (learnStateChanges, 2); // start, captured

    // now bound controllers work again
    send ({ { 1, 7, 0 } });
    // The manager is still in AwaitingTarget here: only the wait for a MIDI message holds bound
    // controllers back, not the wait for a click.
    EXPECT_FLOAT_EQ (raw (mixID), 0.0f);

    manager.assignLearnedControlTo (depthID);
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Mapped);
    EXPECT_EQ (manager.getLastMappedParamID(), juce::String (depthID));
    EXPECT_EQ (learnStateChanges, 3);
    send ({ { 2, 10, 127 } });
    EXPECT_FLOAT_EQ (raw (depthID), 100.0f);

    // cancelling keeps the learned controller; assigning needs AwaitingTarget
    manager.cancelLearning();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Idle);
    EXPECT_EQ (manager.getLearnedCC(), 10);
    manager.assignLearnedControlTo (shapeID);
    // Still two, CC 7 to mix and CC 10 to depth. The learned controller is known, but in Idle the
    // assignment to shape is refused.
    EXPECT_EQ (manager.getMappings().size(), 2u);
}

TEST_F (MidiLearnTest, AssigningWithoutCaptureOrTargetDoesNothing)
{
    manager.startLearning();
    manager.timerCallback(); // nothing captured
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);
    manager.assignLearnedControlTo (mixID);
    EXPECT_TRUE (manager.getMappings().empty());

    // Value 0 is captured like any other; a controller need not be above zero to be learnt.
    manager.processMidi (controllers ({ { 1, 3, 0 } }));
    manager.timerCallback();
    manager.assignLearnedControlTo ({}); // a click where no control is
    EXPECT_TRUE (manager.getMappings().empty());
    // The empty ID does not use up the capture, so another click can still assign it.
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
}

TEST_F (MidiLearnTest, ControllersAreBoundPerChannelWithoutOmni)
{
    learn (3, 7, mixID);
    // The same controller number on three other channels, 1 and 16 being the ends of the range,
    // must leave mix alone.
    send ({ { 4, 7, 0 }, { 1, 7, 0 }, { 16, 7, 0 } });
    EXPECT_FLOAT_EQ (raw (mixID), 100.0f);
    send ({ { 3, 7, 0 } });
    EXPECT_FLOAT_EQ (raw (mixID), 0.0f);
    EXPECT_EQ (manager.getBoundParameter (3, 7), processor.getValueTreeState().getParameter (mixID));
    EXPECT_EQ (manager.getBoundParameter (4, 7), nullptr);
}

TEST_F (MidiLearnTest, ControllerValuesMapOntoEachParameterRange)
{
    // The value pairs sit on either side of a rounding step. Mode runs from 0 to 2, so 31 gives 31
    // / 127 * 2 = 0.49 and snaps to 0, while 32 gives 0.504 and snaps to 1; likewise 95 gives
    // 1.496 and 96 gives 1.51. For a switch the step lies between 63 (0.496) and 64 (0.504).
    struct Case
    {
        const char* id;
        int value;
        float expected;
    };
    // v / 127 through each parameter's own range, snapped to its steps
    const Case cases[] = {
        { mixID, 127, 100.0f },   { mixID, 0, 0.0f },          { outputID, 127, 24.0f },   { outputID, 0, -24.0f },
        { onID, 63, 0.0f },       { onID, 64, 1.0f },          { modeID, 31, 0.0f },       { modeID, 32, 1.0f },
        { modeID, 95, 1.0f },     { modeID, 96, 2.0f },        { speedBPMID, 127, 19.0f }, { scrubSlotID, 127, 8.0f },
        { scrubSlotID, 0, 1.0f }, { sampleTempoID, 0, 20.0f },
    };
    // Each case learns a new controller. A parameter that comes up again, such as mode, moves to
    // the newer one, so a single binding drives it.
    int cc = 0;
    for (const auto& test : cases)
    {
        learn (1, cc, test.id);
        send ({ { 1, cc, test.value } });
        EXPECT_NEAR (raw (test.id), test.expected, 1.0e-4f) << test.id << " " << test.value;
        ++cc;
    }
}

TEST_F (MidiLearnTest, AssignmentKeepsOneControllerPerParameterAndOneParameterPerController)
{
    learn (1, 20, mixID);
    learn (1, 20, depthID);
    // CC 20 went from mix to depth: assigning a controller again drops its earlier target.
    ASSERT_EQ (manager.getMappings().size(), 1u);
    EXPECT_EQ (manager.getMappings()[0].cc, 20);
    EXPECT_EQ (manager.getMappings()[0].param, juce::String (depthID));

    learn (1, 21, depthID);
    ASSERT_EQ (manager.getMappings().size(), 1u);
    EXPECT_EQ (manager.getMappings()[0].cc, 21);
    // Depth moved on to CC 21, which frees CC 20 instead of leaving two controllers on one
    // parameter.
    EXPECT_EQ (manager.getBoundParameter (1, 20), nullptr);

    // the same controller on another channel is another binding; order is kept
    learn (2, 21, mixID);
    learn (1, 5, shapeID);
    learn (2, 21, offsetID); // replaces CC 21/ch 2 → mix, keeps the rest in order
    // Before the last assignment the list was depth, mix, shape. The mix entry is taken out and
    // the new one goes to the end, which gives depth, shape, offset; the new entry does not take
    // over the old place.
    ASSERT_EQ (manager.getMappings().size(), 3u);
    EXPECT_EQ (manager.getMappings()[0].param, juce::String (depthID));
    EXPECT_EQ (manager.getMappings()[1].param, juce::String (shapeID));
    EXPECT_EQ (manager.getMappings()[2].param, juce::String (offsetID));
    EXPECT_EQ (manager.getMappings()[2].ch, 2);
}

TEST_F (MidiLearnTest, AFullQueueAppliesTheFirst511ChangesAndDropsTheRest)
{
    learn (1, 1, mixID);
    auto* mix = processor.getValueTreeState().getParameter (mixID);
    NotificationCounter counter;
    mix->addListener (&counter);

    std::vector<ControllerChange> burst;
    // Neighbouring values differ, so no two changes in a row are alike, and the final parameter
    // value tells which message was applied last.
    for (int i = 0; i < 600; ++i)
        burst.push_back ({ 1, 1, i % 128 });
    manager.processMidi (controllers (burst));
    manager.timerCallback();
    // All 600 arrive before a single tick. The queue holds 511 of them and the newest 89 are lost;
    // changes to the same parameter are not merged, so each queued one notifies.
    EXPECT_EQ (counter.count, 511);
    // the last applied change was message 511 (index 510): value 510 % 128 = 126
    EXPECT_NEAR (raw (mixID), 126.0f / 127.0f * 100.0f, 0.01f);

    // the drained queue takes changes again, and wraps around its end
    counter.count = 0;
    send ({ { 1, 1, 3 }, { 1, 1, 127 } });
    EXPECT_EQ (counter.count, 2);
    EXPECT_FLOAT_EQ (raw (mixID), 100.0f);
    // The counter lives in this function and the processor outlives it, so it has to be
    // unregistered before the test returns.
    mix->removeListener (&counter);
}

TEST_F (MidiLearnTest, InvalidStoredMappingsStayListedButNeverAct)
{
    auto& state = processor.getValueTreeState().state;
    juce::ValueTree mappings ("MIDI_MAPPINGS");
    // A void argument leaves the property out altogether, which is different from storing a bad
    // value.
    auto addMap = [&] (juce::var cc, juce::var ch, juce::var param)
    {
        juce::ValueTree map ("MAP");
        if (! cc.isVoid())
            map.setProperty ("cc", cc, nullptr);
        if (! ch.isVoid())
            map.setProperty ("ch", ch, nullptr);
        if (! param.isVoid())
            map.setProperty ("param", param, nullptr);
        mappings.appendChild (map, nullptr);
    };
    // The first four entries are damaged: channel 0, controller 200, an unknown parameter, and no
    // properties at all. The fifth is valid and comes last, so loading has to carry on past the
    // others.
    addMap (5, 0, depthID);
    addMap (200, 1, shapeID);
    addMap (6, 1, "noSuchParameter");
    addMap ({}, {}, {});
    addMap (7, 16, mixID);
    state.appendChild (mappings, nullptr);

    manager.loadFromState();
    ASSERT_EQ (manager.getMappings().size(), 5u);
    EXPECT_EQ (manager.getMappings()[0].ch, 0);
    EXPECT_EQ (manager.getMappings()[1].cc, 200);
    // A missing number reads as -1, not as 0, because 0 is a real controller number.
    EXPECT_EQ (manager.getMappings()[3].cc, -1);
    EXPECT_EQ (manager.getMappings()[3].ch, -1);
    EXPECT_TRUE (manager.getMappings()[3].param.isEmpty());

    std::vector<ControllerChange> everything;
    // Channel 0 must not act as "all channels", hence CC 5 on each of the 16. CC 72 is 200 - 128
    // and CC 127 is the top of the range, so entry 200 would show if it were wrapped or clamped.
    // CC 7 is left out, to keep mix still until its own check.
    for (int channel = 1; channel <= 16; ++channel)
        for (int cc : { 5, 6, 72, 127 })
            everything.push_back ({ channel, cc, 0 });
    send (everything);
    // Both parameters stay where they began; had an entry acted, value 0 would have moved it.
    EXPECT_FLOAT_EQ (raw (depthID), 50.0f);
    EXPECT_FLOAT_EQ (raw (shapeID), 50.0f);
    send ({ { 16, 7, 0 } });
    EXPECT_FLOAT_EQ (raw (mixID), 0.0f);

    // written back unchanged at the next save
    manager.saveToState();
    const auto saved = state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_EQ (saved.getNumChildren(), 5);
    EXPECT_EQ ((int) saved.getChild (0).getProperty ("ch"), 0);
    EXPECT_EQ ((int) saved.getChild (1).getProperty ("cc"), 200);
    EXPECT_EQ (saved.getChild (2).getProperty ("param").toString(), "noSuchParameter");
    // The entry that came without properties is now written with the -1 it was read as.
    EXPECT_EQ ((int) saved.getChild (3).getProperty ("cc"), -1);
    // ValueTree equality compares identity, not content, so this checks that the saved node is the
    // last child of the state.
    EXPECT_EQ (state.getChild (state.getNumChildren() - 1), saved);
}

TEST_F (MidiLearnTest, MappingsSurviveAStateRoundTripAndClearingEmptiesThem)
{
    learn (1, 20, mixID);
    learn (5, 64, onID);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* stored = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (stored, nullptr);
    ASSERT_EQ (stored->getNumChildElements(), 2);
    EXPECT_EQ (stored->getChildElement (1)->getTagName(), "MAP");
    EXPECT_EQ (stored->getChildElement (1)->getIntAttribute ("cc"), 64);
    EXPECT_EQ (stored->getChildElement (1)->getIntAttribute ("ch"), 5);
    EXPECT_EQ (stored->getChildElement (1)->getStringAttribute ("param"), onID);

    QDGramoluxAudioProcessor restored;
    auto& restoredManager = restored.getMidiLearnManager();
    // The fixture stops the timer of its own processor only; this second one has a timer of its
    // own.
    restoredManager.stopTimer();
    restored.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (restoredManager.getMappings().size(), 2u);
    // The binding has to point at the restored processor's parameter, not at the one it was learnt
    // on.
    EXPECT_EQ (restoredManager.getBoundParameter (5, 64), restored.getValueTreeState().getParameter (onID));

    // garbage keeps the current mappings working
    const char garbage[] = "not a state block at all";
    restored.setStateInformation (garbage, (int) sizeof (garbage));
    // On starts at 1, so a working binding shows as a change to 0.
    restoredManager.processMidi (controllers ({ { 5, 64, 0 } }));
    restoredManager.timerCallback();
    EXPECT_FLOAT_EQ (restored.getValueTreeState().getRawParameterValue (onID)->load(), 0.0f);

    manager.clearAllMappings();
    EXPECT_TRUE (manager.getMappings().empty());
    send ({ { 1, 20, 0 } });
    EXPECT_FLOAT_EQ (raw (mixID), 100.0f);
    processor.getStateInformation (block);
    const auto cleared = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (cleared->getChildByName ("MIDI_MAPPINGS"), nullptr);
    // Clearing leaves an empty node in the saved state rather than no node.
    EXPECT_EQ (cleared->getChildByName ("MIDI_MAPPINGS")->getNumChildElements(), 0);
}

TEST_F (MidiLearnTest, AudioThreadPathTakesNoLockAndAllocatesNothingForManyControllers)
{
    processor.prepareToPlay (48000.0, 512);
    learn (1, 1, mixID);
    learn (1, 2, depthID);
    learn (2, 3, scrubSlotID);
    // Returns to Idle and keeps the three bindings, so the run starts on the queueing path.
    manager.cancelLearning();

    // blocks of 700 controllers (more than the queue holds), unbound ones, a
    // long system-exclusive event and a note, built before the audio thread runs
    std::vector<ControllerChange> changes;
    // Channels cycle through 1 … 3 and controllers through 1 … 4, so any twelve messages in a row
    // hold each pair once. Three of the twelve meet a binding: (1, 1) at i = 0, (1, 2) at i = 9
    // and (2, 3) at i = 10. The others exercise the lookup that finds nothing.
    for (int i = 0; i < 700; ++i)
        changes.push_back ({ 1 + i % 3, 1 + i % 4, i % 128 });
    auto midi = controllers (changes);
    // A juce::MidiMessage of this length keeps its bytes on the heap, so building one from the
    // event on the audio path would show up in the count.
    std::vector<juce::uint8> sysex (64, 0x11);
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 3);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 4);
    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();

    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    for (int block = 0; block < 50; ++block)
    {
        {
            // The counts are read right after processBlock, so whatever the tick and startLearning
            // allocate on the message side stays out of the sums.
            ScopedAllocationCount count;
            processor.processBlock (audio, midi);
            allocations += count.allocations();
            deallocations += count.deallocations();
        }
        manager.timerCallback(); // the message thread applies between blocks
        // Called after the tick of block 20, so block 21 is the first one seen while learning. The
        // tick after block 21 takes the capture over before the cancel below, which keeps the
        // learned number.
        if (block == 20)
            manager.startLearning(); // block 21 captures instead of queueing
        if (block == 21)
            manager.cancelLearning();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
    // The first controller in the block is i = 0, channel 1 and CC 1.
    EXPECT_EQ (manager.getLearnedCC(), 1); // captured in block 21
}

TEST_F (MidiLearnTest, QueuedChangesCrossThreadsInOrderWhileTheTableIsRebuilt)
{
    learn (1, 1, mixID);
    auto* mix = processor.getValueTreeState().getParameter (mixID);

    // what the message thread applies must be a subsequence of what the audio thread sent
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}
        // Needs no lock: changes are applied, and listeners called, by the ticks on this thread,
        // never by the audio thread below.
        std::vector<float> values;
    } recorder;
    mix->addListener (&recorder);

    constexpr int numBlocks = 2000;
    // Built in advance, so the audio thread only reads them and spends its time in processMidi.
    std::vector<juce::MidiBuffer> blocks (numBlocks);
    std::vector<float> sent;
    for (int b = 0; b < numBlocks; ++b)
        for (int i = 0; i < 7; ++i)
        {
            // Values count up across block ends and wrap at 128: block 0 sends 0 … 6, block 1
            // sends 7 … 13, block 18 sends 126, 127, 0 … 4.
            const int value = (b * 7 + i) % 128;
            blocks[(size_t) b].addEvent (juce::MidiMessage::controllerEvent (1, 1, value), i);
        }

    std::atomic<bool> done { false };
    // The thread uses locals by reference, so join() must come before this function ends. An
    // ASSERT in between could return early and destroy a joinable std::thread, which terminates
    // the program.
    std::thread audio (
        [&]
        {
            for (const auto& block : blocks)
            {
                manager.processMidi (block);
                std::this_thread::yield(); // blocks arrive over time, as from a host
            }
            done = true;
        });
    int rebuilds = 0;
    while (! done.load())
    {
        manager.timerCallback();
        if (++rebuilds % 200 == 0)
            manager.rebuildAtomicTable(); // a controller may miss its entry meanwhile, never crash
    }
    audio.join();
    // Applies what was queued after the loop's last tick, which also empties the queue for the
    // repeated block.
    manager.timerCallback();
    // the last block, once more with the table at rest: it must arrive
    manager.processMidi (blocks.back());
    manager.timerCallback();
    mix->removeListener (&recorder);

    // Earlier changes may be lost to a rebuild or a full queue, but the repeated block met
    // neither. Its seven changes are the guaranteed minimum, and they keep the loop below from
    // passing on an empty list.
    ASSERT_GE (recorder.values.size(), 7u);
    for (int b = 0; b < numBlocks; ++b)
        for (int i = 0; i < 7; ++i)
            sent.push_back ((float) ((b * 7 + i) % 128) / 127.0f); // listeners hear the value as set
    for (int i = 0; i < 7; ++i)                                    // the last block went twice
        sent.push_back ((float) (((numBlocks - 1) * 7 + i) % 128) / 127.0f);
    size_t next = 0;
    for (float applied : recorder.values)
    {
        // Walks both lists once: entries skipped in `sent` are lost changes, which is allowed,
        // while each applied value must turn up after the previous match. The comparison is exact,
        // so a value that was never sent runs `next` to the end and fails.
        while (next < sent.size() && sent[next] != applied)
            ++next;
        ASSERT_LT (next, sent.size()) << "a change arrived out of order or was invented";
        ++next;
    }
}

//==============================================================================
namespace
{
// one message to a bound control: a controller value, or a note-on (velocity) / note-off
struct Message
{
    bool note;
    int value; // controller value or velocity; a note with velocity 0 is a note-off
};

juce::MidiBuffer messageBlock (int channel, int number, const Message& m)
{
    juce::MidiBuffer buffer;
    // Velocity 0 becomes a real note-off message, not a note-on with velocity 0. The uint8 cast
    // picks the overload that takes 0 … 127; the float overload expects 0 … 1.
    buffer.addEvent (m.note ? (m.value > 0 ? juce::MidiMessage::noteOn (channel, number, (juce::uint8) m.value)
                                           : juce::MidiMessage::noteOff (channel, number))
                            : juce::MidiMessage::controllerEvent (channel, number, m.value),
                     0);
    return buffer;
}
} // namespace

class MidiLearnControlsTest : public MidiLearnTest
{
protected:
    // learns a control from a note or a controller, the way the overlay does
    void learnMessage (int channel, int number, bool note, const juce::String& controlID)
    {
        manager.startLearning();
        // The value must be above 0, or a note would be built as a note-off.
        manager.processMidi (messageBlock (channel, number, { note, 100 }));
        manager.timerCallback();
        ASSERT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget) << controlID;
        manager.assignLearnedControlTo (controlID);
        // Ends in Idle, where learn() stays in Mapped.
        manager.cancelLearning();
    }
};

TEST_F (MidiLearnControlsTest, ButtonsToggleOnEachPressSlotButtonsSelectAndKnobsFollow)
{
    struct Case
    {
        const char* control;
        const char* parameter;
        bool note;
        std::vector<Message> messages;
        // Needs as many entries as `messages`, because the loop indexes both with the same m.
        std::vector<float> expected; // the parameter's plain value after each message
    };
    // In the first case 127 rises past 64 and turns play on, the second 127 is still held, 0
    // releases, 64 is a new press and turns it off, and 63 only releases. Loop, sync and On start
    // at 1, so their first press gives 0; "mute" therefore works on On in reverse. Slot 5 ignores
    // 30, and a repeated press selects the same slot again.
    const Case cases[] = {
        // a press is a controller rising to 64 or above; holding it or releasing it does nothing
        { "samplePlay",
          samplePlayID,
          false,
          { { false, 127 }, { false, 127 }, { false, 0 }, { false, 64 }, { false, 63 } },
          { 1, 1, 1, 0, 0 } },
        { "sampleLoop", sampleLoopID, false, { { false, 100 }, { false, 10 }, { false, 90 } }, { 0, 0, 1 } },
        { "sampleSync", sampleSyncID, false, { { false, 127 } }, { 0 } },
        { "viewMode", viewModeID, false, { { false, 127 }, { false, 0 }, { false, 127 } }, { 1, 1, 0 } },
        { "mute", onID, false, { { false, 127 }, { false, 0 }, { false, 127 } }, { 0, 0, 1 } },
        { "slot5", scrubSlotID, false, { { false, 30 }, { false, 127 }, { false, 127 } }, { 1, 5, 5 } },
        // a note-on presses, a note-off does nothing
        { "samplePlay", samplePlayID, true, { { true, 90 }, { true, 0 }, { true, 1 } }, { 1, 1, 0 } },
        { "slot8", scrubSlotID, true, { { true, 5 }, { true, 0 } }, { 8, 8 } },
        { "mute", onID, true, { { true, 127 }, { true, 127 } }, { 0, 1 } },
        // the LIVE switches follow a controller as they always did, and toggle on a note
        { onID, onID, false, { { false, 127 }, { false, 63 }, { false, 64 } }, { 1, 0, 1 } },
        { speedSyncOnID, speedSyncOnID, true, { { true, 100 }, { true, 100 } }, { 0, 1 } },
        // knobs take the controller value or the velocity
        { sampleBarsID, sampleBarsID, false, { { false, 127 }, { false, 0 } }, { 8, 1 } },
        { mixID, mixID, true, { { true, 127 }, { true, 0 } }, { 100, 100 } },
    };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + (c.note ? " by note" : " by CC"));
        QDGramoluxAudioProcessor fresh; // every case starts from the defaults
        auto& midi = fresh.getMidiLearnManager();
        midi.stopTimer();
        midi.startLearning();
        // The captured message has value 100 but must not count as a press or leave the control
        // held: the next 127 still has to toggle it.
        midi.processMidi (messageBlock (2, number, { c.note, 100 }));
        midi.timerCallback();
        midi.assignLearnedControlTo (c.control);
        midi.cancelLearning();

        for (size_t m = 0; m < c.messages.size(); ++m)
        {
            midi.processMidi (messageBlock (2, number, c.messages[m]));
            midi.timerCallback();
            EXPECT_EQ (fresh.getValueTreeState().getRawParameterValue (c.parameter)->load(), c.expected[m]) << "message " << m;
        }
        ++number;
    }
}

TEST_F (MidiLearnControlsTest, TwoPressesInOneTickComeBackWhereTheyStarted)
{
    learnMessage (1, 40, false, "samplePlay");
    juce::MidiBuffer block;
    for (int value : { 127, 0, 127 })
        block.addEvent (juce::MidiMessage::controllerEvent (1, 40, value), 0);
    manager.processMidi (block);
    manager.timerCallback();
    // Press, release, press gives 0, 1, 1, 0. Had the tick kept only the newest value of the
    // controller, it would have seen one press and ended at 1.
    EXPECT_EQ (raw (samplePlayID), 0.0f);
}

TEST_F (MidiLearnControlsTest, TriggerNotesAreNeitherLearntNorBoundWhileNotesTrigger)
{
    // learnt while the grid starts gestures: C3 and D2 (slot 3) are free then
    learnMessage (1, NoteTriggers::scratchNote, true, "samplePlay");
    learnMessage (1, NoteTriggers::firstSlotNote + 2, true, "sampleLoop");
    learnMessage (1, 30, false, mixID);

    const struct
    {
        int triggerChannel; // the channel notes trigger on, or none
        int channel;        // the channel the note arrives on
        bool acts;
    } cases[] = {
        { MidiLearnManager::noTriggerNotes, 1, true },
        { NoteTriggers::anyChannel, 1, false },
        { 1, 1, false },
        { 2, 1, true }, // the trigger notes are on another channel
    };
    for (const auto& c : cases)
    {
        // The switches carry their state from one case to the next, so each case compares with the
        // value just before it, not with a fixed one.
        const float play = raw (samplePlayID), loop = raw (sampleLoopID);
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (c.channel, NoteTriggers::scratchNote, (juce::uint8) 100), 0);
        block.addEvent (juce::MidiMessage::noteOn (c.channel, NoteTriggers::firstSlotNote + 2, (juce::uint8) 100), 0);
        // Sent on channel 1 in each case, also where that is the trigger channel: the filter
        // concerns notes only, so mix must follow to 0 or to 100.
        block.addEvent (juce::MidiMessage::controllerEvent (1, 30, c.acts ? 0 : 127), 0);
        // Without the second argument no notes are reserved, which is how learnMessage could bind
        // the trigger notes above.
        manager.processMidi (block, c.triggerChannel);
        manager.timerCallback();
        EXPECT_EQ (raw (samplePlayID) != play, c.acts) << c.triggerChannel;
        EXPECT_EQ (raw (sampleLoopID) != loop, c.acts) << c.triggerChannel;
        // learnt controllers keep working
        EXPECT_EQ (raw (mixID), c.acts ? 0.0f : 100.0f) << c.triggerChannel;
    }

    // learning passes over the trigger notes (E3, C2 … G2) and takes the next message
    manager.startLearning();
    juce::MidiBuffer block;
    // The four notes share sample 0 and keep this order. The first and the last slot note test
    // both ends of the reserved range, and 61 is the first one free to be learnt.
    for (int note : { NoteTriggers::tapeStartNote, NoteTriggers::firstSlotNote, NoteTriggers::firstSlotNote + 7, 61 })
        block.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    manager.processMidi (block, NoteTriggers::anyChannel);
    manager.timerCallback();
    EXPECT_EQ (manager.getLearnedNote(), 61);
    // The last learnt control was CC 30, so this also shows that a note capture leaves no older
    // controller number behind.
    EXPECT_EQ (manager.getLearnedCC(), -1);
}

TEST_F (MidiLearnControlsTest, NoteAndButtonMappingsSurviveAStateRoundTrip)
{
    learnMessage (3, 61, true, "slot4");
    learnMessage (1, 41, false, "mute");
    learnMessage (1, 42, false, mixID);
    // A note binding carries -1 as its controller and the note in the fourth field; a controller
    // binding leaves that field at its default.
    const std::vector<MidiLearnManager::Mapping> expected { { -1, 3, "slot4", 61 }, { 41, 1, "mute" }, { 42, 1, mixID } };
    ASSERT_EQ (manager.getMappings(), expected);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // a controller binding is written as it always was: no note attribute
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* mappings = xml->getChildByName ("MIDI_MAPPINGS");
    ASSERT_NE (mappings, nullptr);
    EXPECT_EQ (mappings->getChildElement (0)->getStringAttribute ("note"), "61");
    EXPECT_FALSE (mappings->getChildElement (1)->hasAttribute ("note"));

    QDGramoluxAudioProcessor restored;
    auto& midi = restored.getMidiLearnManager();
    midi.stopTimer();
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (midi.getMappings(), expected);
    midi.processMidi (messageBlock (3, 61, { true, 100 }));
    midi.processMidi (messageBlock (1, 41, { false, 127 }));
    // One tick applies both blocks; the queue holds changes across blocks until then.
    midi.timerCallback();
    EXPECT_EQ (restored.getValueTreeState().getRawParameterValue (scrubSlotID)->load(), 4.0f);
    EXPECT_EQ (restored.getValueTreeState().getRawParameterValue (onID)->load(), 0.0f);
}

TEST_F (MidiLearnControlsTest, AProjectSavedBeforeNoteBindingsRestoresUnchanged)
{
    // saved by the plug-in before buttons and notes could be learnt: four bindings and one damaged one
    juce::MemoryBlock older;
    ASSERT_TRUE (juce::File (GRAMOLUX_TEST_DATA_DIR).getChildFile ("state-main-midi-mappings.bin").loadFileAsData (older));
    processor.setStateInformation (older.getData(), (int) older.getSize());

    const std::vector<MidiLearnManager::Mapping> expected {
        { 20, 1, mixID }, { 74, 3, loPassFreqID }, { 0, 16, onID }, { 21, 2, speedSyncOnID }, { 200, 0, depthID }
    };
    // The damaged entry, with controller 200 and channel 0, has to keep its place in the list
    // along with the four good ones.
    EXPECT_EQ (manager.getMappings(), expected);
    EXPECT_EQ (manager.getBoundParameter (1, 20), processor.getValueTreeState().getParameter (mixID));
    EXPECT_EQ (manager.getBoundParameter (2, 21), processor.getValueTreeState().getParameter (speedSyncOnID));

    // saved again, the bindings are written exactly as they were read
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    const auto before = juce::AudioProcessor::getXmlFromBinary (older.getData(), (int) older.getSize());
    const auto after = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (before, nullptr);
    ASSERT_NE (after, nullptr);
    // With false, the order of the attributes has to match too, not only their values.
    EXPECT_TRUE (before->getChildByName ("MIDI_MAPPINGS")->isEquivalentTo (after->getChildByName ("MIDI_MAPPINGS"), false));

    // the old switch bindings behave as they did: On follows its controller
    send ({ { 16, 0, 10 } });
    // 10 is below the press threshold of 64, so a toggling button would ignore it; a switch that
    // follows its controller goes to 0.
    EXPECT_EQ (raw (onID), 0.0f);
    send ({ { 16, 0, 127 }, { 2, 21, 0 } });
    EXPECT_EQ (raw (onID), 1.0f);
    EXPECT_EQ (raw (speedSyncOnID), 0.0f);
}

TEST_F (MidiLearnControlsTest, DamagedNoteBindingsStayListedButNeverAct)
{
    const struct
    {
        // juce::var lets a case store text or a double where a number belongs. 128 and -5 lie
        // outside 0 … 127, 1e12 does not fit an int, and 20 with 60 names a controller and a note
        // at once.
        juce::var cc, note;
    } cases[] = { { -1, 128 }, { -1, -5 }, { -1, "abc" }, { 20, 60 }, { -1, 1e12 }, { "x", 60 } };
    for (const auto& c : cases)
    {
        auto& tree = processor.getValueTreeState().state;
        // The node of the previous case has to go first, or getChildWithName would keep finding it
        // ahead of the new one. If there is none, the lookup gives an invalid tree and nothing is
        // removed.
        tree.removeChild (tree.getChildWithName ("MIDI_MAPPINGS"), nullptr);
        juce::ValueTree map ("MAP");
        map.setProperty ("cc", c.cc, nullptr);
        map.setProperty ("ch", 1, nullptr);
        map.setProperty ("param", "samplePlay", nullptr);
        map.setProperty ("note", c.note, nullptr);
        juce::ValueTree node ("MIDI_MAPPINGS");
        node.appendChild (map, nullptr);
        tree.appendChild (node, nullptr);
        manager.loadFromState();

        // Loading replaces the list; entries of earlier cases would otherwise add up.
        EXPECT_EQ (manager.getMappings().size(), 1u);
        // Tries all 128 notes, so a damaged number that was clamped or wrapped into range would be
        // found wherever it ended up.
        for (int n = 0; n < 128; ++n)
            ASSERT_EQ (manager.getNoteBoundParameter (1, n), nullptr) << c.note.toString() << " " << n;
        // "x" reads as controller 0: with a note as well it is damaged and binds no controller either
        EXPECT_EQ (manager.getBoundParameter (1, 20), nullptr);
        EXPECT_EQ (manager.getBoundParameter (1, 0), nullptr);
    }
}

TEST_F (MidiLearnControlsTest, RemovingOneMappingUnbindsItAndKeepsTheRest)
{
    learnMessage (1, 10, false, mixID);
    learnMessage (1, 70, true, "slot2");
    learnMessage (1, 11, false, depthID);
    const int version = manager.getMappingsVersion();

    manager.removeMapping (1);
    // After the first removal two entries remain, so 5 is past the end and -1 before the start;
    // both are ignored.
    manager.removeMapping (5);
    manager.removeMapping (-1);

    const std::vector<MidiLearnManager::Mapping> expected { { 10, 1, mixID }, { 11, 1, depthID } };
    EXPECT_EQ (manager.getMappings(), expected);
    EXPECT_EQ (manager.getNoteBoundParameter (1, 70), nullptr);
    // The version has to change with the list, so that whoever remembers the old number can tell
    // that the mappings are different now.
    EXPECT_NE (manager.getMappingsVersion(), version);
    // the live state holds the rest, for the next save
    EXPECT_EQ (processor.getValueTreeState().state.getChildWithName ("MIDI_MAPPINGS").getNumChildren(), 2);
}
