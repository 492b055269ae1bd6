#include "AllocationCounter.h"
#include "PluginProcessor.h"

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

    float raw (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    // the two learning steps: move a controller, then click a control
    void learn (int channel, int cc, const juce::String& paramID)
    {
        manager.startLearning();
        manager.processMidi (controllers ({ { channel, cc, 1 } }));
        manager.timerCallback();
        ASSERT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
        manager.assignLearnedControlTo (paramID);
    }

    void send (const std::vector<ControllerChange>& changes)
    {
        manager.processMidi (controllers (changes));
        manager.timerCallback();
    }

    QDGramoluxAudioProcessor processor;
    MidiLearnManager& manager;
    int learnStateChanges = 0;
};

TEST_F (MidiLearnTest, LearningCapturesTheFirstControllerOnlyAndBlocksBoundControllers)
{
    learn (1, 7, mixID);
    learnStateChanges = 0;

    manager.startLearning();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);
    EXPECT_EQ (manager.getLearnedCC(), -1);
    // a note is not a controller; bound CC 7 does not move `mix` while learning
    juce::MidiBuffer block = controllers ({ { 2, 10, 5 }, { 2, 11, 6 }, { 1, 7, 0 } });
    block.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    manager.processMidi (block);
    manager.processMidi (controllers ({ { 4, 12, 9 } })); // a second block before the tick
    manager.timerCallback();

    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
    EXPECT_EQ (manager.getLearnedCC(), 10);
    EXPECT_EQ (manager.getLearnedChannel(), 2);
    EXPECT_FLOAT_EQ (raw (mixID), 100.0f);
    EXPECT_EQ (learnStateChanges, 2); // start, captured

    // now bound controllers work again
    send ({ { 1, 7, 0 } });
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
    EXPECT_EQ (manager.getMappings().size(), 2u);
}

TEST_F (MidiLearnTest, AssigningWithoutCaptureOrTargetDoesNothing)
{
    manager.startLearning();
    manager.timerCallback(); // nothing captured
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);
    manager.assignLearnedControlTo (mixID);
    EXPECT_TRUE (manager.getMappings().empty());

    manager.processMidi (controllers ({ { 1, 3, 0 } }));
    manager.timerCallback();
    manager.assignLearnedControlTo ({}); // a click where no control is
    EXPECT_TRUE (manager.getMappings().empty());
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
}

TEST_F (MidiLearnTest, ControllersAreBoundPerChannelWithoutOmni)
{
    learn (3, 7, mixID);
    send ({ { 4, 7, 0 }, { 1, 7, 0 }, { 16, 7, 0 } });
    EXPECT_FLOAT_EQ (raw (mixID), 100.0f);
    send ({ { 3, 7, 0 } });
    EXPECT_FLOAT_EQ (raw (mixID), 0.0f);
    EXPECT_EQ (manager.getBoundParameter (3, 7), processor.getValueTreeState().getParameter (mixID));
    EXPECT_EQ (manager.getBoundParameter (4, 7), nullptr);
}

TEST_F (MidiLearnTest, ControllerValuesMapOntoEachParameterRange)
{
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
        { scrubSlotID, 0, 1.0f }, { sampleTempoID, 0, 20.0f }, { sampleSyncID, 0, 0.0f },
    };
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
    ASSERT_EQ (manager.getMappings().size(), 1u);
    EXPECT_EQ (manager.getMappings()[0].cc, 20);
    EXPECT_EQ (manager.getMappings()[0].param, juce::String (depthID));

    learn (1, 21, depthID);
    ASSERT_EQ (manager.getMappings().size(), 1u);
    EXPECT_EQ (manager.getMappings()[0].cc, 21);
    EXPECT_EQ (manager.getBoundParameter (1, 20), nullptr);

    // the same controller on another channel is another binding; order is kept
    learn (2, 21, mixID);
    learn (1, 5, shapeID);
    learn (2, 21, offsetID); // replaces CC 21/ch 2 → mix, keeps the rest in order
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
    for (int i = 0; i < 600; ++i)
        burst.push_back ({ 1, 1, i % 128 });
    manager.processMidi (controllers (burst));
    manager.timerCallback();
    EXPECT_EQ (counter.count, 511);
    // the last applied change was message 511 (index 510): value 510 % 128 = 126
    EXPECT_NEAR (raw (mixID), 126.0f / 127.0f * 100.0f, 0.01f);

    // the drained queue takes changes again, and wraps around its end
    counter.count = 0;
    send ({ { 1, 1, 3 }, { 1, 1, 127 } });
    EXPECT_EQ (counter.count, 2);
    EXPECT_FLOAT_EQ (raw (mixID), 100.0f);
    mix->removeListener (&counter);
}

TEST_F (MidiLearnTest, InvalidStoredMappingsStayListedButNeverAct)
{
    auto& state = processor.getValueTreeState().state;
    juce::ValueTree mappings ("MIDI_MAPPINGS");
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
    EXPECT_EQ (manager.getMappings()[3].cc, -1);
    EXPECT_EQ (manager.getMappings()[3].ch, -1);
    EXPECT_TRUE (manager.getMappings()[3].param.isEmpty());

    std::vector<ControllerChange> everything;
    for (int channel = 1; channel <= 16; ++channel)
        for (int cc : { 5, 6, 72, 127 })
            everything.push_back ({ channel, cc, 0 });
    send (everything);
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
    EXPECT_EQ ((int) saved.getChild (3).getProperty ("cc"), -1);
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
    restoredManager.stopTimer();
    restored.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (restoredManager.getMappings().size(), 2u);
    EXPECT_EQ (restoredManager.getBoundParameter (5, 64), restored.getValueTreeState().getParameter (onID));

    // garbage keeps the current mappings working
    const char garbage[] = "not a state block at all";
    restored.setStateInformation (garbage, (int) sizeof (garbage));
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
    EXPECT_EQ (cleared->getChildByName ("MIDI_MAPPINGS")->getNumChildElements(), 0);
}

TEST_F (MidiLearnTest, AudioThreadPathTakesNoLockAndAllocatesNothingForManyControllers)
{
    processor.prepareToPlay (48000.0, 512);
    learn (1, 1, mixID);
    learn (1, 2, depthID);
    learn (2, 3, scrubSlotID);
    manager.cancelLearning();

    // blocks of 700 controllers (more than the queue holds), unbound ones, a
    // long system-exclusive event and a note, built before the audio thread runs
    std::vector<ControllerChange> changes;
    for (int i = 0; i < 700; ++i)
        changes.push_back ({ 1 + i % 3, 1 + i % 4, i % 128 });
    auto midi = controllers (changes);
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
            ScopedAllocationCount count;
            processor.processBlock (audio, midi);
            allocations += count.allocations();
            deallocations += count.deallocations();
        }
        manager.timerCallback(); // the message thread applies between blocks
        if (block == 20)
            manager.startLearning(); // block 21 captures instead of queueing
        if (block == 21)
            manager.cancelLearning();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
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
        std::vector<float> values;
    } recorder;
    mix->addListener (&recorder);

    constexpr int numBlocks = 2000;
    std::vector<juce::MidiBuffer> blocks (numBlocks);
    std::vector<float> sent;
    for (int b = 0; b < numBlocks; ++b)
        for (int i = 0; i < 7; ++i)
        {
            const int value = (b * 7 + i) % 128;
            blocks[(size_t) b].addEvent (juce::MidiMessage::controllerEvent (1, 1, value), i);
        }

    std::atomic<bool> done { false };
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
    manager.timerCallback();
    // the last block, once more with the table at rest: it must arrive
    manager.processMidi (blocks.back());
    manager.timerCallback();
    mix->removeListener (&recorder);

    ASSERT_GE (recorder.values.size(), 7u);
    for (int b = 0; b < numBlocks; ++b)
        for (int i = 0; i < 7; ++i)
            sent.push_back ((float) ((b * 7 + i) % 128) / 127.0f); // listeners hear the value as set
    for (int i = 0; i < 7; ++i)                                    // the last block went twice
        sent.push_back ((float) (((numBlocks - 1) * 7 + i) % 128) / 127.0f);
    size_t next = 0;
    for (float applied : recorder.values)
    {
        while (next < sent.size() && sent[next] != applied)
            ++next;
        ASSERT_LT (next, sent.size()) << "a change arrived out of order or was invented";
        ++next;
    }
}
