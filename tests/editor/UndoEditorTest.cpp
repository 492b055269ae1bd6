/*
 * Drives the plug-in window as a user would, with mouse, keys, menu items and typed text, and
 * checks that undo and redo restore the processor. The fixture opens the editor, prepares a slot
 * and a MIDI binding, then clears the history, so a test counts only its own steps. Helpers build
 * mouse events, a short WAV file and a reading of the menu. Most checks compare saved states or
 * plain parameter values. The history is shared state owned by the processor, and posted calls
 * must be run before results that depend on them are read.
 */
#include "EditHistory.h"
#include "TestHost.h"
#include "editor/CurveEditor.h"
#include "editor/EditorTestSupport.h"
#include "editor/HistoryCommands.h"
#include "editor/SampleInterfaceComponent.h"
#include "editor/TaskbarComponent.h"
#include "editor/TriggerSwitch.h"

#include <gtest/gtest.h>

using namespace ParameterIDs;
using namespace EditorTesting;

namespace
{
// In JUCE commandModifier is Ctrl on Windows and Linux and Cmd on macOS, so the same constants
// hold on each platform.
const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlShiftZ ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress ctrlY ('y', juce::ModifierKeys::commandModifier, 0);

// Takes the bytes the processor would hand a host to save. Comparing two blocks compares size and
// content, so an undo must restore the saved state byte for byte; what the processor leaves out of
// that state goes unnoticed here.
juce::MemoryBlock stateOf (QDGramoluxAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A mouse event at a time of its own: the framework ignores a wheel event that
// carries the same time as the one before.
juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> at, juce::ModifierKeys mods, int clicks, int tick)
{
    // The tick is an offset in milliseconds. A tick above 0 also marks the event as dragged, so a
    // press needs tick 0.
    const auto time = juce::Time (juce::Time::getCurrentTime().toMilliseconds() + tick);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, time, at, time, clicks, tick > 0);
}

// down, several moves, up: one drag as the window system delivers it
void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int clicks = 1)
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (eventAt (component, from, left, clicks, 0));
    // Eight equal moves: for a drag of -100 pixels each is 12.5, and step 8 lands exactly on the
    // target. The ticks run 1 to 8 and the release uses 9, which keeps the event times rising.
    for (int step = 1; step <= 8; ++step)
        component.mouseDrag (eventAt (component, from + (to - from) * ((float) step / 8.0f), left, clicks, step));
    component.mouseUp (eventAt (component, to, {}, clicks, 9));
}

// Writes 480 samples of a mono 16-bit sine at 48 kHz, which is 10 ms, with a peak of at most 0.5.
// The writer completes the file when it is destroyed on return, so the caller can load it at once.
juce::File writeWav (const juce::File& file)
{
    // A JUCE file output stream appends to an existing file, so a leftover from an earlier run has
    // to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> audio (1, 480);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, std::sin (0.05f * (float) i) * 0.5f);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// the burger menu's undo and redo items as (enabled, text), in menu order, and their position
struct HistoryItems
{
    // -1 means the item was not found, which a test expecting position 0 or 1 then reports.
    int undoPosition = -1, redoPosition = -1;
    bool undoEnabled = false, redoEnabled = false;
};

// Walks the top level of the menu and counts each entry it passes. An item must match in both id
// and text. Each match rebuilds the whole struct and carries over the other item's fields, so the
// two may come in either order.
HistoryItems historyItemsOf (const juce::PopupMenu& menu)
{
    HistoryItems found;
    int position = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++position)
    {
        const auto& item = it.getItem();
        if (item.itemID == TaskbarComponent::undoItem && item.text == "Undo")
            found = { position, found.redoPosition, item.isEnabled, found.redoEnabled };
        if (item.itemID == TaskbarComponent::redoItem && item.text == "Redo")
            found = { found.undoPosition, position, found.undoEnabled, item.isEnabled };
    }
    return found;
}

class UndoEditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The base class comes first because the lines below need its processor and editor.
        EditorFixture::SetUp();
        editor->setSize (1595, 1003);
        // a slot with audio and a learnt controller, so that every edit has something to change
        processor->setSlotSample (0, std::make_shared<juce::AudioBuffer<float>> (1, 100), 48000.0, "tone.wav");
        learn (20, outputID);
        // Last, so that nothing done during the preparation can be counted or undone as a step.
        history().clear();
    }

    // Binds a controller on channel 1 to a parameter without waiting for a timer. The order
    // matters: learning has to be on when the MIDI arrives, and the timer callback is called by
    // hand before the assignment so that the touched controller has been picked up.
    void learn (int cc, const char* id)
    {
        auto& midiLearn = processor->getMidiLearnManager();
        midiLearn.startLearning();
        juce::MidiBuffer touch;
        touch.addEvent (juce::MidiMessage::controllerEvent (1, cc, 64), 0);
        midiLearn.processMidi (touch);
        midiLearn.timerCallback();
        midiLearn.assignLearnedControlTo (id);
        midiLearn.cancelLearning();
    }

    EditHistory& history() { return processor->getEditHistory(); }
    // Looked up anew on each call, since a test may reopen the editor and a kept reference would
    // then dangle.
    SampleInterfaceComponent& panel() { return *editor->getSampleInterface(); }
    CurveEditor& curveEditor() { return panel().curveEditor; }
};
} // namespace

// Every kind of edit the window makes is one step; Ctrl+Z gives back the exact
// state before it, Ctrl+Shift+Z and Ctrl+Y the state after it.
TEST_F (UndoEditorTest, EachWindowEditIsOneStepThatTheKeysUndoAndRedoExactly)
{
    struct Case
    {
        const char* name;
        // The controls are looked up when the edit runs, not when the table is built, so each edit
        // meets the window as the cases before it left it.
        std::function<void()> edit;
    };
    const juce::File wav = writeWav (documents.getParentDirectory().getChildFile ("gramolux-undo-test.wav"));
    const std::vector<Case> cases {
        { "fader drag",
          [this]
          {
              auto& mix = slider (mixID);
              const auto centre = mix.getLocalBounds().getCentre().toFloat();
              drag (mix, centre, centre.translated (-100.0f, 0.0f));
          } },
        { "wheel burst",
          [this]
          {
              auto& depth = slider (depthID);
              juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
              for (int tick = 1; tick <= 6; ++tick)
                  depth.mouseWheelMove (eventAt (depth, depth.getLocalBounds().getCentre().toFloat(), {}, 0, tick * 20), wheel);
          } },
        { "arrow keys",
          [this]
          {
              // Four separate key presses, which still have to end up as one undo step.
              for (int press = 0; press < 4; ++press)
                  slider (loPassFreqID).keyPressed (juce::KeyPress (juce::KeyPress::downKey));
          } },
        { "typed value", [this] { label (mixID).setText ("25", juce::sendNotificationSync); } },
        { "switch",
          [this]
          {
              // triggerClick only posts the click, so the posted calls must run before the button
              // acts.
              editor->getSwitchButton (0).triggerClick();
              runPostedCalls();
          } },
        { "slot button",
          [this]
          {
              panel().slotButtons[5].triggerClick();
              runPostedCalls();
          } },
        { "curve point dragged",
          [this]
          {
              auto& curve = curveEditor();
              const auto first = curve.pointPosition ({ 0.0f, 0.0f, 0.0f });
              drag (curve, first, { first.x, 12.0f });
          } },
        { "curve point added",
          [this]
          {
              auto& curve = curveEditor();
              // Start and end are the same point, so nothing moves; the click count of 2 is what
              // makes this a double click.
              const auto at = curve.pointPosition ({ 0.5f, 0.2f, 0.0f });
              drag (curve, at, at, 2);
          } },
        { "trigger switch", [this] { editor->getTriggerSwitch().keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); } },
        { "notes channel",
          [this] { editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::triggerChannelFirstItem + 2); } },
        { "sample loaded", [this, wav] { panel().loadSample (wav); } },
        { "next preset", [this] { editor->getTaskbar().getNextPresetButton().onClick(); } },
        { "reset to default", [this] { editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::resetToDefaultItem); } },
        { "MIDI mapping removed",
          [this]
          {
              editor->showMidiMappings();
              auto& window = *editor->getMidiMappingsWindow();
              // A failed ASSERT inside the lambda leaves only the lambda. The row it relies on
              // comes from the controller learnt in SetUp, so the cases before this one must keep
              // that binding.
              ASSERT_GT (window.getNumRows(), 0);
              window.getRemoveButton (0).triggerClick();
              runPostedCalls();
          } },
        { "control learnt",
          [this]
          {
              editor->startMidiLearn();
              auto& midiLearn = processor->getMidiLearnManager();
              juce::MidiBuffer touch;
              // Channel 2, controller 21, differs from the binding made in SetUp. It also gives
              // the next case a mapping to clear, as the row from SetUp has just been removed.
              touch.addEvent (juce::MidiMessage::controllerEvent (2, 21, 64), 0);
              midiLearn.processMidi (touch);
              midiLearn.timerCallback();
              auto& overlay = *editor->getMidiLearnOverlay();
              overlay.mouseDown (mouseEventAt (overlay, slider (mixID).getBounds().getCentre().toFloat()));
              midiLearn.cancelLearning();
          } },
        // last: after it there is no binding left to remove
        { "clear MIDI mappings", [this] { editor->clearAllMidiMappings(); } },
    };

    // All cases share one processor, and each ends with a redo, so its edit stays in place for the
    // next. Reordering the table changes what later cases start from.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        history().clear();
        const auto before = stateOf (*processor);
        c.edit();
        runPostedCalls();
        const auto after = stateOf (*processor);
        // Stops the test if the edit changed nothing, because the undo and redo comparisons below
        // would then prove nothing.
        ASSERT_NE (after, before);
        EXPECT_EQ (history().getNumUndoSteps(), 1);

        EXPECT_TRUE (editor->keyPressed (ctrlZ));
        EXPECT_EQ (stateOf (*processor), before);
        EXPECT_TRUE (editor->keyPressed (ctrlShiftZ));
        EXPECT_EQ (stateOf (*processor), after);
        // Undone a second time so that the other redo key has something to bring back.
        EXPECT_TRUE (editor->keyPressed (ctrlZ));
        EXPECT_TRUE (editor->keyPressed (ctrlY));
        EXPECT_EQ (stateOf (*processor), after);
        runPostedCalls();
    }
    wav.deleteFile();
}

// The focused control passes the keys on to the window, and only they undo or redo.
TEST_F (UndoEditorTest, OnlyTheUndoAndRedoKeysAreTakenAndNoControlKeepsThem)
{
    struct Case
    {
        juce::KeyPress key;
        HistoryCommands::Command command;
    };
    // Shift alone tells redo from undo on the Z key: a capital 'Z' without the shift modifier is
    // still undo. An added Alt, or a missing command key, makes it no command.
    const Case cases[] = {
        { ctrlZ, HistoryCommands::Command::undo },
        { juce::KeyPress ('Z', juce::ModifierKeys::commandModifier, 0), HistoryCommands::Command::undo },
        { ctrlShiftZ, HistoryCommands::Command::redo },
        { ctrlY, HistoryCommands::Command::redo },
        { juce::KeyPress ('z', 0, 0), HistoryCommands::Command::none },
        { juce::KeyPress ('y', juce::ModifierKeys::shiftModifier, 0), HistoryCommands::Command::none },
        { juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0),
          HistoryCommands::Command::none },
        { juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0), HistoryCommands::Command::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (HistoryCommands::commandFor (c.key), c.command);
        if (c.command == HistoryCommands::Command::none)
            continue;
        // JUCE offers a key to the parent component when the focused one returns false, so a
        // control that returned true here would keep the shortcut from the window.
        EXPECT_FALSE (slider (mixID).keyPressed (c.key));
        EXPECT_FALSE (curveEditor().keyPressed (c.key));
        EXPECT_FALSE (editor->getTriggerSwitch().keyPressed (c.key));
        EXPECT_TRUE (editor->keyPressed (c.key)); // taken even with nothing to undo
    }
}

TEST_F (UndoEditorTest, BurgerMenuStartsWithUndoAndRedoGreyedWhenThereIsNothingToDo)
{
    auto& taskbar = editor->getTaskbar();
    // The menu is built afresh before each look, since the enabled flags are fixed when it is
    // created.
    auto items = historyItemsOf (taskbar.createBurgerMenu());
    EXPECT_EQ (items.undoPosition, 0);
    EXPECT_EQ (items.redoPosition, 1);
    EXPECT_FALSE (items.undoEnabled);
    EXPECT_FALSE (items.redoEnabled);

    const float before = plainValueOf (*processor, mixID);
    // The synchronous notification applies the text before setText returns, so no posted calls
    // need to run here.
    label (mixID).setText ("40", juce::sendNotificationSync);
    items = historyItemsOf (taskbar.createBurgerMenu());
    EXPECT_TRUE (items.undoEnabled);
    EXPECT_FALSE (items.redoEnabled);

    taskbar.burgerMenuItemChosen (TaskbarComponent::undoItem);
    EXPECT_EQ (plainValueOf (*processor, mixID), before);
    items = historyItemsOf (taskbar.createBurgerMenu());
    EXPECT_FALSE (items.undoEnabled);
    EXPECT_TRUE (items.redoEnabled);

    taskbar.burgerMenuItemChosen (TaskbarComponent::redoItem);
    EXPECT_EQ (plainValueOf (*processor, mixID), 40.0f);
}

// The history belongs to the instance: closing and reopening the window keeps it.
TEST_F (UndoEditorTest, TheHistorySurvivesClosingAndReopeningTheWindow)
{
    const auto before = stateOf (*processor);
    label (mixID).setText ("10", juce::sendNotificationSync);
    editor->getTaskbar().getNextPresetButton().onClick();
    runPostedCalls();
    const auto after = stateOf (*processor);

    // Opens a new editor on the same processor. Two steps wait in the history, the typed 10 and
    // the preset change, so the first undo takes back the preset and the second the typed value.
    openEditor();
    EXPECT_TRUE (editor->keyPressed (ctrlZ));
    EXPECT_TRUE (editor->keyPressed (ctrlZ));
    EXPECT_EQ (stateOf (*processor), before);
    // Lets the new window catch up with the restored state before its texts are read.
    runPostedCalls();
    EXPECT_EQ (editor->getTaskbar().getPresetDropdown().getText(), "Default"); // the bar follows
    EXPECT_EQ (label (mixID).getText(), "100.0 %");

    EXPECT_TRUE (editor->keyPressed (ctrlY));
    EXPECT_TRUE (editor->keyPressed (ctrlY));
    EXPECT_EQ (stateOf (*processor), after);
}

// A host automating other parameters all along neither adds steps nor is undone.
TEST_F (UndoEditorTest, UndoWorksWhileTheHostAutomatesOtherParameters)
{
    auto& mix = slider (mixID);
    const auto centre = mix.getLocalBounds().getCentre().toFloat();
    const float mixBefore = plainValueOf (*processor, mixID);
    // The host's writes come before and after the drag, 20 each time, and the step count below
    // must still be 1.
    for (int i = 0; i < 20; ++i)
        setPlainValue (*processor, depthID, (float) i * 5.0f);
    drag (mix, centre, centre.translated (-60.0f, 0.0f));
    for (int i = 0; i < 20; ++i)
        setPlainValue (*processor, depthID, 100.0f - (float) i * 3.0f);
    EXPECT_EQ (history().getNumUndoSteps(), 1);

    EXPECT_TRUE (editor->keyPressed (ctrlZ));
    EXPECT_EQ (plainValueOf (*processor, mixID), mixBefore);
    // The last automated value, 100 - 19 * 3 = 43, stays: undoing the mix drag must not bring back
    // the depth of 95 that stood when the drag began.
    EXPECT_EQ (plainValueOf (*processor, depthID), 43.0f);
}
