// How the window's controls answer the mouse and the keyboard: the view switch's
// segments, fine adjustment with Shift, arrow keys and Escape, hover feedback and tooltips.
#include "EditorTestSupport.h"

#include "params/ParameterIDs.h"
#include "state/UserSettings.h"

using namespace EditorTesting;
using namespace ParameterIDs;

namespace
{
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto shiftedLeftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, bool dragged = false,
                          juce::Time when = juce::Time::getCurrentTime())
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             when, at, when, 1, dragged);
}

double proportionOf (juce::Slider& s)
{
    return s.valueToProportionOfLength (s.getValue());
}

// a controller moved on the hardware while learning, then bound to a parameter
void bind (MidiLearnManager& manager, int channel, int cc, const char* paramID)
{
    manager.startLearning();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 64), 0);
    manager.processMidi (midi);
    manager.timerCallback();
    manager.assignLearnedControlTo (paramID);
    manager.cancelLearning();
}
} // namespace

//==============================================================================
class ViewSwitchTest : public EditorFixture
{
};

TEST_F (ViewSwitchTest, AClickSelectsTheSegmentItLandsOn)
{
    struct Case
    {
        float startView; // viewMode before the click
        bool rightSegment;
        float viewAfter;
    };
    const Case cases[] = {
        { 0.0f, true, 1.0f },  // LIVE lit, click SCRUBE
        { 1.0f, true, 1.0f },  // SCRUBE lit, click SCRUBE: nothing changes
        { 1.0f, false, 0.0f }, // SCRUBE lit, click LIVE
        { 0.0f, false, 0.0f }, // LIVE lit, click LIVE: nothing changes
    };
    // the window system reaches a button through its Component face
    juce::Component& button = editor->getViewModeButton();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startView) + (c.rightSegment ? " right" : " left"));
        set (viewModeID, c.startView);
        const juce::Point<float> at ((float) button.getWidth() * (c.rightSegment ? 0.8f : 0.2f),
                                     (float) button.getHeight() / 2.0f);
        button.mouseDown (eventOn (button, at, leftButton));
        button.mouseUp (eventOn (button, at, {}));
        runPostedCalls();
        EXPECT_EQ (plainValueOf (*processor, viewModeID), c.viewAfter);
        EXPECT_EQ (editor->isScrubViewShown(), c.viewAfter == 1.0f);
    }
}

//==============================================================================
class FineAdjustmentTest : public EditorFixture
{
protected:
    // every kind of drawn slider: knob, effect knob, fader, turntable, and the sample panel's tempo knob
    std::vector<std::pair<const char*, juce::Slider*>> continuousSliders()
    {
        return { { depthID, &slider (depthID) },
                 { loPassFreqID, &slider (loPassFreqID) },
                 { mixID, &slider (mixID) },
                 { speedFreeID, &slider (speedFreeID) },
                 { sampleTempoID, &editor->getSampleInterface()->tempoKnob } };
    }

    void startAtTheMiddle (const char* id)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (0.5f);
        runPostedCalls();
    }
};

TEST_F (FineAdjustmentTest, ShiftDragMovesATenthAsFarAndPickingShiftUpMidDragDoesNotJump)
{
    set (sampleSyncID, 0.0f); // the tempo knob only works while the loop keeps its own tempo
    for (auto& [id, s] : continuousSliders())
    {
        SCOPED_TRACE (id);
        startAtTheMiddle (id);
        const double start = proportionOf (*s);
        const bool fader = ! s->isRotary();
        // 50 pixels the way that raises the value: right for a fader, up for a knob
        auto along = [&] (float pixels)
        { return fader ? juce::Point<float> (60.0f + pixels, 20.0f) : juce::Point<float> (20.0f, 60.0f - pixels); };

        // full drag: 250 pixels span the travel
        s->mouseDown (eventOn (*s, along (0), leftButton));
        s->mouseDrag (eventOn (*s, along (50), leftButton, true));
        EXPECT_NEAR (proportionOf (*s) - start, 0.2, 2e-3);
        // Shift pressed mid-drag: the next 50 pixels move a tenth as far, from where it was
        s->mouseDrag (eventOn (*s, along (100), shiftedLeftButton, true));
        EXPECT_NEAR (proportionOf (*s) - start, 0.22, 2e-3);
        // released: full speed again, still from where it was
        s->mouseDrag (eventOn (*s, along (110), leftButton, true));
        EXPECT_NEAR (proportionOf (*s) - start, 0.26, 2e-3);
        s->mouseUp (eventOn (*s, along (110), {}, true));

        // a drag begun with Shift held is fine all along
        startAtTheMiddle (id);
        s->mouseDown (eventOn (*s, along (0), shiftedLeftButton));
        s->mouseDrag (eventOn (*s, along (-50), shiftedLeftButton, true));
        EXPECT_NEAR (proportionOf (*s) - start, -0.02, 2e-3);
        s->mouseUp (eventOn (*s, along (-50), {}, true));
    }
}

TEST_F (FineAdjustmentTest, ShiftTurnsTheWheelInTenths)
{
    set (sampleSyncID, 0.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    auto when = juce::Time::getCurrentTime();
    for (auto& [id, s] : continuousSliders())
    {
        SCOPED_TRACE (id);
        startAtTheMiddle (id);
        const double start = proportionOf (*s);
        // the framework ignores a second wheel event of the same moment, so each gets its own time
        when += juce::RelativeTime::milliseconds (10);
        s->mouseWheelMove (eventOn (*s, { 5.0f, 5.0f }, {}, false, when), wheel);
        const double coarse = proportionOf (*s) - start;
        when += juce::RelativeTime::milliseconds (10);
        s->mouseWheelMove (eventOn (*s, { 5.0f, 5.0f }, juce::ModifierKeys::shiftModifier, false, when), wheel);
        const double fine = proportionOf (*s) - start - coarse;
        EXPECT_NEAR (coarse, 0.03, 2e-3);
        EXPECT_NEAR (fine, 0.003, 5e-4);
    }
}

//==============================================================================
class KeyboardTest : public EditorFixture
{
};

TEST_F (KeyboardTest, ArrowKeysNudgeTheFocusedControlByAStepAndShiftByATenth)
{
    struct Case
    {
        const char* id;
        float start;
        int key;
        bool shift;
        float expected; // plain value after the key
    };
    const Case cases[] = {
        { depthID, 50.0f, juce::KeyPress::upKey, false, 51.0f },
        { depthID, 50.0f, juce::KeyPress::rightKey, false, 51.0f },
        { depthID, 50.0f, juce::KeyPress::downKey, false, 49.0f },
        { depthID, 50.0f, juce::KeyPress::leftKey, true, 49.9f },
        { depthID, 50.0f, juce::KeyPress::upKey, true, 50.1f },
        { mixID, 100.0f, juce::KeyPress::upKey, false, 100.0f }, // already at the top
        { offsetID, 0.0f, juce::KeyPress::upKey, false, 1.0f },
        { modeID, 0.0f, juce::KeyPress::upKey, true, 1.0f },          // a notched control moves a notch even finely
        { speedBPMID, 13.0f, juce::KeyPress::downKey, false, 12.0f }, // note values step one by one
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " key " + juce::String (c.key) + (c.shift ? " shift" : ""));
        set (c.id, c.start);
        auto& s = slider (c.id);
        EXPECT_TRUE (s.getWantsKeyboardFocus());
        const auto mods = c.shift ? juce::ModifierKeys::shiftModifier : 0;
        EXPECT_TRUE (s.keyPressed (juce::KeyPress (c.key, mods, 0)));
        EXPECT_NEAR (plainValueOf (*processor, c.id), c.expected, 1e-3f);
    }

    // other keys go on to the host; so do arrows with Command or Alt
    auto& depth = slider (depthID);
    EXPECT_FALSE (depth.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (depth.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)));
}

TEST_F (KeyboardTest, EscapeClosesMidiLearnFromTheOverlayOrAnyControl)
{
    auto& manager = processor->getMidiLearnManager();
    for (bool fromOverlay : { true, false })
    {
        SCOPED_TRACE (fromOverlay ? "overlay" : "window");
        editor->startMidiLearn();
        ASSERT_NE (editor->getMidiLearnOverlay(), nullptr);
        EXPECT_TRUE (editor->getMidiLearnOverlay()->getWantsKeyboardFocus());
        const juce::KeyPress escape (juce::KeyPress::escapeKey);
        // a key a focused control does not use travels up to the window
        EXPECT_TRUE (fromOverlay ? editor->getMidiLearnOverlay()->keyPressed (escape) : editor->keyPressed (escape));
        runPostedCalls();
        EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Idle);
        EXPECT_EQ (editor->getMidiLearnOverlay(), nullptr);
    }
    // without the overlay, Escape is not the window's
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (KeyboardTest, EscapeCancelsATypedValue)
{
    set (loPassFreqID, 1000.0f);
    auto& lowPass = label (loPassFreqID);
    const auto shown = lowPass.getText();
    lowPass.showEditor();
    auto* field = lowPass.getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    field->setText ("2.5kHz", false);
    EXPECT_TRUE (field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runPostedCalls();
    EXPECT_FALSE (lowPass.isBeingEdited());
    EXPECT_EQ (lowPass.getText(), shown);
    EXPECT_FLOAT_EQ (plainValueOf (*processor, loPassFreqID), 1000.0f);
}

//==============================================================================
class HoverTest : public EditorFixture
{
};

TEST_F (HoverTest, EveryDraggableControlLiftsUnderTheMouseAndRepaintsOnlyItself)
{
    editor->setVisible (true);
    auto& spy = RepaintSpy::watch (*editor);
    set (sampleSyncID, 0.0f);
    auto* panel = editor->getSampleInterface();
    std::vector<juce::Slider*> controls;
    for (int k = 0; k < numEditorSliders; ++k)
        controls.push_back (&editor->getSlider (k));
    controls.push_back (&panel->barsKnob);
    controls.push_back (&panel->tempoKnob);

    for (auto* s : controls)
    {
        SCOPED_TRACE (s->getTooltip());
        EXPECT_FALSE (paintsAnything (*s));
        spy.areas.clear();
        s->mouseEnter (eventOn (*s, { 3.0f, 3.0f }, {}));
        EXPECT_TRUE (paintsAnything (*s));
        // only the control's own rectangle is asked for, never the window
        if (s->isVisible() && s->getParentComponent()->isVisible())
            EXPECT_EQ (spy.asked(), editor->getLocalArea (s, s->getLocalBounds()));
        s->mouseExit (eventOn (*s, { -3.0f, -3.0f }, {}));
        EXPECT_FALSE (paintsAnything (*s));
    }
}

TEST_F (HoverTest, SwitchesLiftUnderTheMouseAndMoreWhenPressed)
{
    for (int k = 0; k < numEditorButtons; ++k)
    {
        auto& button = editor->getSwitchButton (k);
        EXPECT_FALSE (paintsAnything (button));
        for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
        {
            button.setState (state);
            EXPECT_TRUE (paintsAnything (button)) << k << " " << state;
        }
        button.setState (juce::Button::buttonNormal);
        EXPECT_FALSE (paintsAnything (button));
    }
}

//==============================================================================
class TooltipTest : public EditorFixture
{
protected:
    void TearDown() override
    {
        editor->showTooltips (true); // the choice outlives the window: leave it as found
        EditorFixture::TearDown();
    }
};

TEST_F (TooltipTest, EveryControlSaysWhatItDoes)
{
    auto* panel = editor->getSampleInterface();
    auto& taskbar = editor->getTaskbar();
    std::vector<juce::Component*> controls { &editor->getViewModeButton(),
                                             &taskbar.getBurgerMenuButton(),
                                             &taskbar.getPresetSaveButton(),
                                             &taskbar.getPresetDropdown(),
                                             &taskbar.getPrevPresetButton(),
                                             &taskbar.getNextPresetButton(),
                                             &panel->barsKnob,
                                             &panel->tempoKnob,
                                             &panel->loadButton,
                                             &panel->playButton,
                                             &panel->muteButton,
                                             &panel->syncButton,
                                             &panel->loopButton,
                                             &panel->barsValueLabel,
                                             &panel->tempoValueLabel,
                                             &panel->curveEditor };
    for (int k = 0; k < numEditorSliders; ++k)
    {
        controls.push_back (&editor->getSlider (k));
        controls.push_back (&editor->getLabel (k));
    }
    for (int k = 0; k < numEditorButtons; ++k)
        controls.push_back (&editor->getSwitchButton (k));
    for (auto& b : panel->slotButtons)
        controls.push_back (&b);

    juce::StringArray seen;
    for (auto* c : controls)
    {
        const auto tip = editor->tooltipFor (*c);
        EXPECT_GT (tip.length(), 8) << c->getName() << " " << editor->getIndexOfChildComponent (c);
        seen.addIfNotAlreadyThere (tip);
    }
    // each says something of its own, not one text for all
    EXPECT_GT (seen.size(), 40);
    EXPECT_TRUE (editor->tooltipFor (slider (loPassFreqID)).containsIgnoreCase ("lo pass"));
    EXPECT_TRUE (editor->tooltipFor (panel->slotButtons[2]).startsWith ("Slot 3"));
}

TEST_F (TooltipTest, AMappedControlNamesItsControllerAsTheMappingsChange)
{
    auto& manager = processor->getMidiLearnManager();
    auto& input = slider (inputID);
    EXPECT_FALSE (editor->tooltipFor (input).contains ("CC"));

    bind (manager, 1, 20, inputID);
    EXPECT_TRUE (editor->tooltipFor (input).endsWith ("MIDI: CC 20, channel 1")) << editor->tooltipFor (input);
    EXPECT_TRUE (editor->tooltipFor (label (inputID)).contains ("CC 20, channel 1"));
    EXPECT_FALSE (editor->tooltipFor (slider (outputID)).contains ("CC"));

    // a parameter has one controller: learning another replaces it
    bind (manager, 16, 7, inputID);
    EXPECT_TRUE (editor->tooltipFor (input).endsWith ("MIDI: CC 7, channel 16"));
    EXPECT_FALSE (editor->tooltipFor (input).contains ("CC 20"));
    // the mute button is learnt on its own (it toggles On), and shows its own binding
    bind (manager, 2, 64, MidiControls::muteID);
    EXPECT_TRUE (editor->tooltipFor (editor->getSampleInterface()->muteButton).contains ("CC 64, channel 2"));
    EXPECT_FALSE (editor->tooltipFor (editor->getSwitchButton (0)).contains ("CC 64"));

    editor->confirmClearMidiMappings = [] (std::function<void (bool)> answer) { answer (true); };
    editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::clearMidiMappingsItem);
    EXPECT_FALSE (editor->tooltipFor (input).contains ("CC"));
}

TEST_F (TooltipTest, TheBurgerMenuSwitchesTooltipsOffForThisAndLaterWindows)
{
    auto& taskbar = editor->getTaskbar();
    auto tickOf = [&taskbar]
    {
        auto menu = taskbar.createBurgerMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == TaskbarComponent::showTooltipsItem)
                return it.getItem().isTicked;
        ADD_FAILURE() << "no tooltip item";
        return false;
    };
    EXPECT_TRUE (editor->areTooltipsShown());
    EXPECT_TRUE (tickOf());

    taskbar.burgerMenuItemChosen (TaskbarComponent::showTooltipsItem);
    EXPECT_FALSE (editor->areTooltipsShown());
    EXPECT_FALSE (tickOf());
    // no popup window is left among the window's children
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::TooltipWindow*> (child), nullptr);

    openEditor();
    EXPECT_FALSE (editor->areTooltipsShown());
    // kept in the user settings file beside the user presets, for the next session
    const auto settingsFile = UserSettings::fileIn (editor->getTaskbar().getPresetManager().presetFolder);
    EXPECT_FALSE (UserSettings (settingsFile).getBool ("showTooltips", true));

    editor->getTaskbar().burgerMenuItemChosen (TaskbarComponent::showTooltipsItem);
    EXPECT_TRUE (editor->areTooltipsShown());
    openEditor();
    EXPECT_TRUE (editor->areTooltipsShown());
    EXPECT_TRUE (UserSettings (settingsFile).getBool ("showTooltips", false));
}
