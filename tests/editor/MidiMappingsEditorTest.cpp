/*
 * Teaches MIDI controllers and notes to the plugin's controls, then checks what the editor makes
 * of those bindings: which control lies at a window point, what its tooltip says, and what the
 * mappings window and the clear command do. The tests with mappings fill the processor's
 * MidiLearnManager through one helper that runs a whole learn cycle, and read the result back
 * through the editor or the manager. Button clicks are delivered as posted messages, so the queue
 * has to be drained before their effect is checked.
 */
#include "PluginProcessor.h"
#include "editor/EditorTestSupport.h"
#include "editor/MidiMappingsWindow.h"

#include <gtest/gtest.h>

using namespace ParameterIDs;
using namespace EditorTesting;

namespace
{
// Binds a controller (note = false) or a note to a control the way a user does it.
void learn (MidiLearnManager& manager, int channel, int number, bool note, const juce::String& controlID)
{
    manager.startLearning();
    juce::MidiBuffer midi;
    // The velocity must not be zero, because a note-on with velocity 0 counts as a note-off in
    // MIDI.
    midi.addEvent (note ? juce::MidiMessage::noteOn (channel, number, (juce::uint8) 100)
                        : juce::MidiMessage::controllerEvent (channel, number, 100),
                   0);
    manager.processMidi (midi);
    // The timer callback is run by hand between the MIDI input and the assignment, so the learn
    // cycle moves on without waiting for a real timer.
    manager.timerCallback();
    manager.assignLearnedControlTo (controlID);
    // Ends the cycle once the binding is made; the mapping stays, and the next call can start a
    // new cycle.
    manager.cancelLearning();
}
} // namespace

class EditorMidiControlsTest : public EditorFixture
{
protected:
    MidiLearnManager& midi() { return processor->getMidiLearnManager(); }
};

TEST_F (EditorMidiControlsTest, EveryButtonAndKnobOfTheSampleViewAndTheViewSwitchCanBeLearnt)
{
    set (viewModeID, 1.0f);
    auto& panel = *editor->getSampleInterface();
    // Bounds are relative to the parent, while controlAtPoint takes a point in the window, so the
    // panel's own position is added.
    const auto at = [&] (juce::Component& c) { return c.getBounds().getCentre() + panel.getPosition(); };
    const struct
    {
        juce::Component* control;
        const char* id;
    } cases[] = {
        { &panel.playButton, "samplePlay" },  { &panel.muteButton, "mute" },      { &panel.loopButton, "sampleLoop" },
        { &panel.syncButton, "sampleSync" },  { &panel.barsKnob, "sampleBars" },  { &panel.tempoKnob, "sampleTempo" },
        { &panel.slotButtons[0], "slot1" },   { &panel.slotButtons[7], "slot8" }, { &editor->getViewModeButton(), "viewMode" },
        { &editor->getSlider (16), "input" }, // the faders stay in this view
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor->controlAtPoint (at (*c.control)), c.id) << c.id;
    // the curve editor and the load button are no control to bind
    EXPECT_EQ (editor->controlAtPoint (at (panel.curveEditor)), "");
    EXPECT_EQ (editor->controlAtPoint (at (panel.loadButton)), "");

    // in the LIVE view the sample panel is hidden and none of its controls is found
    set (viewModeID, 0.0f);
    // (the refresh turntable lies where Play is)
    EXPECT_EQ (editor->controlAtPoint (at (panel.playButton)), "refreshBPM");
    // The same points are asked again on purpose: the answer has to follow the view shown, not
    // just the position.
    EXPECT_EQ (editor->controlAtPoint (at (panel.slotButtons[0])), "speedBPM"); // and the speed turntable where slot 1 is
    EXPECT_EQ (editor->controlAtPoint (editor->getViewToggleArea().getCentre()), "viewMode");
    EXPECT_EQ (editor->displayNameFor ("mute"), "Mute");
    EXPECT_EQ (editor->displayNameFor ("slot3"), "Slot 3");
    EXPECT_EQ (editor->displayNameFor ("samplePlay"), "Sample Play");
}

TEST_F (EditorMidiControlsTest, AMappedControlNamesItsMappingInItsTooltip)
{
    // Slot IDs count from 1 and the button array from 0, so slot3 is slotButtons[2] below. Note 60
    // is written as C3, which makes 61 C#3.
    learn (midi(), 2, 60, true, "slot3");
    learn (midi(), 1, 20, false, "samplePlay");
    learn (midi(), 1, 21, false, "mute");
    auto& panel = *editor->getSampleInterface();
    const struct
    {
        juce::Component* control;
        const char* binding; // empty: unbound
    } cases[] = {
        { &panel.slotButtons[2], "MIDI: Note C3, channel 2" },
        { &panel.playButton, "MIDI: CC 20, channel 1" },
        { &panel.muteButton, "MIDI: CC 21, channel 1" },
        { &panel.slotButtons[1], "" },
        { &editor->getSwitchButton (0), "" }, // On is not Mute
    };
    for (const auto& c : cases)
    {
        const auto tip = editor->tooltipFor (*c.control);
        EXPECT_TRUE (tip.isNotEmpty());
        // An unbound control needs its own check, since every string ends with an empty one and
        // endsWith would pass whatever the tooltip said.
        if (juce::String (c.binding).isEmpty())
            EXPECT_FALSE (tip.contains ("MIDI:")) << tip;
        else
            EXPECT_TRUE (tip.endsWith (c.binding)) << tip;
    }
    EXPECT_TRUE (editor->tooltipFor (panel.slotButtons[2]).startsWith ("Slot 3"));
}

TEST_F (EditorMidiControlsTest, TheMappingsWindowListsEveryMappingAndRemovesOneByItsButton)
{
    learn (midi(), 1, 20, false, mixID);
    learn (midi(), 10, 61, true, "slot2");
    learn (midi(), 16, 127, false, "viewMode");

    editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::midiMappingsItem);
    auto* window = editor->getMidiMappingsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds(), editor->getLocalBounds());

    const auto rows = [&]
    {
        juce::StringArray texts;
        for (int r = 0; r < window->getNumRows(); ++r)
        {
            const auto row = window->getRowTexts (r);
            texts.add (row.control + " | " + row.message + " | " + row.channel);
        }
        return texts;
    };
    EXPECT_EQ (rows(), juce::StringArray ({ "Mix | CC 20 | Ch 1", "Slot 2 | Note C#3 | Ch 10", "View Mode | CC 127 | Ch 16" }));
    EXPECT_TRUE (paintsAnything (*window));

    // Row 1 is the note mapping of Slot 2. After its removal View Mode moves up from row 2 to row
    // 1, so row numbers hold only until the list changes.
    window->getRemoveButton (1).triggerClick();
    runPostedCalls();
    EXPECT_EQ (midi().getNoteBoundParameter (10, 61), nullptr);
    EXPECT_EQ (rows(), juce::StringArray ({ "Mix | CC 20 | Ch 1", "View Mode | CC 127 | Ch 16" }));

    // a change made elsewhere (a host restoring a project) shows at the next refresh
    midi().clearAllMappings();
    window->refresh();
    EXPECT_EQ (window->getNumRows(), 0);

    // After this click has been handled the editor returns no window, so the pointer taken above
    // must not be used again.
    window->getCloseButton().triggerClick();
    runPostedCalls();
    EXPECT_EQ (editor->getMidiMappingsWindow(), nullptr);
}

TEST_F (EditorMidiControlsTest, ClearAllMidiMappingsAsksFirst)
{
    learn (midi(), 1, 20, false, mixID);
    std::function<void (bool)> pendingAnswer;
    // Stands in for the confirmation dialog: it keeps the callback, so the test decides when the
    // answer comes and what it is.
    editor->confirmClearMidiMappings = [&] (std::function<void (bool)> answer) { pendingAnswer = std::move (answer); };

    // Refusal goes first, because the one mapping must survive it for the second pass to have
    // something to clear: the count stays 1, then drops to 0.
    for (const bool agree : { false, true })
    {
        editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::clearMidiMappingsItem);
        ASSERT_TRUE (pendingAnswer != nullptr);
        EXPECT_EQ (midi().getMappings().size(), 1u); // nothing happens before the answer
        // Empties pendingAnswer before the call, so the check in the next pass proves that the
        // question was asked anew.
        std::exchange (pendingAnswer, nullptr) (agree);
        EXPECT_EQ (midi().getMappings().size(), agree ? 0u : 1u);
    }
}
