#include "EditHistory.h"
#include "PluginProcessor.h"
#include "SlotAudioTestSupport.h"
#include "TestHost.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ParameterIDs;

namespace
{
juce::MemoryBlock stateOf (QDGramoluxAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::shared_ptr<juce::AudioBuffer<float>> smallSample (unsigned seed)
{
    return std::make_shared<juce::AudioBuffer<float>> (noiseAudio (1, 64, seed, 0.5f));
}

// A mapping taught the way the editor does: a controller moves, then a control is clicked.
void learn (MidiLearnManager& midiLearn, int cc, const juce::String& paramID)
{
    midiLearn.startLearning();
    juce::MidiBuffer touch;
    touch.addEvent (juce::MidiMessage::controllerEvent (1, cc, 64), 0);
    midiLearn.processMidi (touch);
    midiLearn.timerCallback();
    midiLearn.assignLearnedControlTo (paramID);
}

// One user change as the window makes it: a gesture around any number of values.
void gesture (juce::RangedAudioParameter& parameter, std::initializer_list<float> normalisedValues)
{
    parameter.beginChangeGesture();
    for (const float value : normalisedValues)
        parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

// An instance that is not at its defaults: a factory preset, two slots with
// audio, a bent curve, a binding and a parameter moved off the preset.
struct EditHistoryFixture : public ::testing::Test
{
    EditHistoryFixture()
    {
        documents.createDirectory();
        presets.loadFactoryPreset (1);
        processor.setSlotSample (0, smallSample (1), 44100.0, "kick.wav");
        processor.setSlotSample (3, smallSample (2), 48000.0, "vox.wav");
        auto bent = processor.getSlotContent (3);
        bent.curve.points = { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.2f, 2.5f }, { 1.0f, 0.0f, 0.0f } };
        processor.setSlotContent (3, bent);
        learn (processor.getMidiLearnManager(), 7, mixID);
        setPlain (processor, outputID, -3.0f);
        processor.getMidiLearnManager().stopTimer();
        history.clear();
    }
    ~EditHistoryFixture() override { documents.deleteRecursively(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getValueTreeState().getParameter (id); }

    juce::File documents =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gramolux-documents", "", false);
    QDGramoluxAudioProcessor processor;
    PresetManager presets { processor, documents };
    EditHistory& history = processor.getEditHistory();
};

using Scope = EditHistory::Scope;
} // namespace

// Every kind of edit, undone and redone, gives back the exact state before and after it.
TEST_F (EditHistoryFixture, EachEditKindUndoneAndRedoneGivesBackTheExactState)
{
    struct Case
    {
        const char* name;
        std::function<void (EditHistoryFixture&)> edit;
    };
    const std::vector<Case> cases {
        { "knob drag",
          [] (EditHistoryFixture& f) {
              gesture (f.parameter (mixID), { 0.1f, 0.37f, 0.52f });
          } },
        { "switch", [] (EditHistoryFixture& f)
          { gesture (f.parameter (speedSyncOnID), { f.parameter (speedSyncOnID).getValue() > 0.5f ? 0.0f : 1.0f }); } },
        { "typed note value", [] (EditHistoryFixture& f) { gesture (f.parameter (speedBPMID), { 0.75f }); } },
        { "curve point moved",
          [] (EditHistoryFixture& f)
          {
              f.history.perform (Scope::curveOf (3), "Move Point",
                                 [&]
                                 {
                                     auto slot = f.processor.getSlotContent (3);
                                     slot.curve.points[1].y = 0.9f;
                                     f.processor.setSlotContent (3, slot);
                                 });
          } },
        { "curve point inserted",
          [] (EditHistoryFixture& f)
          {
              f.history.perform (Scope::curveOf (0), "Add Point",
                                 [&]
                                 {
                                     auto slot = f.processor.getSlotContent (0);
                                     slot.curve.points.insert (slot.curve.points.begin() + 1, { 0.3f, 0.6f, -1.0f });
                                     f.processor.setSlotContent (0, slot);
                                 });
          } },
        { "sample loaded",
          [] (EditHistoryFixture& f)
          {
              f.history.perform (Scope::slotAt (5), "Load Sample",
                                 [&] { f.processor.setSlotSample (5, smallSample (9), 96000.0, "snare.wav"); });
          } },
        { "sample replaced",
          [] (EditHistoryFixture& f)
          {
              f.history.perform (Scope::slotAt (3), "Load Sample",
                                 [&] { f.processor.setSlotSample (3, smallSample (10), 22050.0, "other.wav"); });
          } },
        { "sample cleared", [] (EditHistoryFixture& f)
          { f.history.perform (Scope::slotAt (0), "Clear Slot", [&] { f.processor.setSlotSample (0, nullptr, 0.0, {}); }); } },
        { "factory preset", [] (EditHistoryFixture& f)
          { f.history.perform (Scope::everything(), "Load Preset", [&] { f.presets.loadFactoryPreset (4); }); } },
        { "reset to default", [] (EditHistoryFixture& f)
          { f.history.perform (Scope::everything(), "Reset to Default", [&] { f.presets.loadDefaultPreset(); }); } },
        { "user preset with slots",
          [] (EditHistoryFixture& f)
          {
              // a preset saved by another instance that holds other audio
              QDGramoluxAudioProcessor other;
              other.setSlotSample (6, smallSample (11), 44100.0, "loop.wav");
              setPlain (other, inputID, 4.0f);
              PresetManager otherPresets (other, f.documents);
              const auto file = f.documents.getChildFile ("Other.grlx");
              ASSERT_TRUE (otherPresets.saveUserPreset (file).wasOk());
              f.history.perform (Scope::everything(), "Load Preset",
                                 [&] { f.presets.loadPresetFromXml (juce::XmlDocument::parse (file)); });
          } },
        { "trigger source and notes channel",
          [] (EditHistoryFixture& f)
          {
              // the channel was never stored: undo must leave it unstored again
              f.history.perform (Scope::triggerSettings(), "Trigger",
                                 [&]
                                 {
                                     f.processor.setTriggerSource (NoteTriggers::Source::both);
                                     f.processor.setTriggerChannel (9);
                                 });
          } },
        { "MIDI mappings cleared",
          [] (EditHistoryFixture& f)
          {
              f.history.perform (Scope::mappings(), "Clear All MIDI Mappings",
                                 [&] { f.processor.getMidiLearnManager().clearAllMappings(); });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        history.clear();
        const auto before = stateOf (processor);
        c.edit (*this);
        const auto after = stateOf (processor);
        ASSERT_NE (after, before);
        ASSERT_EQ (history.getNumUndoSteps(), 1);

        ASSERT_TRUE (history.undo());
        EXPECT_EQ (stateOf (processor), before);
        EXPECT_FALSE (history.canUndo());
        ASSERT_TRUE (history.redo());
        EXPECT_EQ (stateOf (processor), after);
        // twice round, so a step that only works once is caught too
        ASSERT_TRUE (history.undo());
        EXPECT_EQ (stateOf (processor), before);
        ASSERT_TRUE (history.redo());
        EXPECT_EQ (stateOf (processor), after);
    }
}

// The slot comes back with the very audio it had, and the window is told to redraw it.
TEST_F (EditHistoryFixture, UndoneSlotComesBackWithItsAudioAndTheWindowIsTold)
{
    const auto changes = processor.getScrubSlotChangeCount();
    const auto oldSample = processor.getSlotSample (3);
    history.perform (Scope::slotAt (3), "Clear Slot", [&] { processor.setSlotSample (3, nullptr, 0.0, {}); });
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (processor.getSlotSample (3), oldSample);
    EXPECT_EQ (processor.getSlotName (3), "vox.wav");
    EXPECT_NE (processor.getScrubSlotChangeCount(), changes);
}

TEST_F (EditHistoryFixture, AnEditThatChangesNothingIsNoStep)
{
    gesture (parameter (mixID), { 0.2f, parameter (mixID).getValue() }); // dragged and put back
    history.perform (Scope::slotAt (2), "Load Sample", [] {});           // a load that failed
    history.perform (Scope::mappings(), "Clear All MIDI Mappings", [] {});
    EXPECT_FALSE (history.canUndo());
}

TEST_F (EditHistoryFixture, OneGestureIsOneStepHoweverManyValuesItPassed)
{
    auto& mix = parameter (mixID);
    const float start = mix.getValue();
    mix.beginChangeGesture();
    for (int i = 0; i <= 200; ++i)
        mix.setValueNotifyingHost ((float) i / 400.0f);
    mix.endChangeGesture();

    EXPECT_EQ (history.getNumUndoSteps(), 1);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (mix.getValue(), start);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (mix.getValue(), 0.5f);
}

// A burst of wheel steps or key presses on one control is one step; another
// control, or an undo in between, starts a new one.
TEST_F (EditHistoryFixture, WheelAndKeyBurstsOnOneControlAreOneStep)
{
    auto& mix = parameter (mixID);
    auto& output = parameter (outputID);
    const float mixStart = mix.getValue();
    for (int i = 1; i <= 5; ++i)
        gesture (mix, { 0.1f * (float) i });
    EXPECT_EQ (history.getNumUndoSteps(), 1);

    gesture (output, { 0.9f });
    gesture (mix, { 0.8f });
    EXPECT_EQ (history.getNumUndoSteps(), 3);

    ASSERT_TRUE (history.undo());
    gesture (mix, { 0.7f }); // after an undo: its own step, the undone one is gone
    EXPECT_EQ (history.getNumUndoSteps(), 3);
    EXPECT_FALSE (history.canRedo());

    while (history.canUndo())
        history.undo();
    EXPECT_EQ (mix.getValue(), mixStart);
}

// Host automation, MIDI controllers and changes from other threads are not the
// window's edits: never recorded, and an undo leaves what they set alone.
TEST_F (EditHistoryFixture, HostAutomationIsNotRecordedAndSurvivesUndo)
{
    auto& mix = parameter (mixID);
    auto& output = parameter (outputID);
    output.setValueNotifyingHost (0.25f);                              // the host automates, no gesture
    std::thread hostThread ([&] { gesture (mix, { 0.05f, 0.06f }); }); // a gesture off the message thread
    hostThread.join();
    EXPECT_FALSE (history.canUndo());

    const float mixBefore = mix.getValue();
    gesture (mix, { 0.6f });
    output.setValueNotifyingHost (0.75f); // the host goes on automating another parameter
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (mix.getValue(), mixBefore);
    EXPECT_EQ (output.getValue(), 0.75f);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (mix.getValue(), 0.6f);
    EXPECT_EQ (output.getValue(), 0.75f);
}

// Undoing a preset load keeps the bindings learnt since, which are not part of it.
TEST_F (EditHistoryFixture, UndoingAPresetLoadKeepsTheCurrentBindings)
{
    history.perform (Scope::everything(), "Load Preset", [&] { presets.loadFactoryPreset (4); });
    learn (processor.getMidiLearnManager(), 20, outputID);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (processor.getMidiLearnManager().getMappings().size(), 2u);
    EXPECT_NE (processor.getMidiLearnManager().getBoundParameter (1, 20), nullptr);
}

TEST_F (EditHistoryFixture, KeepsAtLeastAHundredSteps)
{
    auto& mix = parameter (mixID);
    auto& output = parameter (outputID);
    const float mixStart = mix.getValue();
    const float outputStart = output.getValue();
    const int steps = EditHistory::minimumSteps + 20;
    for (int i = 0; i < steps; ++i)
        gesture (i % 2 == 0 ? mix : output, { (float) (i % 50) / 50.0f + 0.01f });
    EXPECT_EQ (history.getNumUndoSteps(), steps);

    int undone = 0;
    while (history.undo())
        ++undone;
    EXPECT_EQ (undone, steps);
    EXPECT_EQ (mix.getValue(), mixStart);
    EXPECT_EQ (output.getValue(), outputStart);
}
