#include "PluginProcessor.h"
#include "editor/MidiLearnComponent.h"

#include <gtest/gtest.h>

using namespace ParameterIDs;

namespace
{
// Clicks the component at a point of its own, as the mouse would.
void clickAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                  juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                                  &component, now, position.toFloat(), now, 1, false);
    component.mouseDown (event);
}

// Sends one controller change through the manager's audio-thread path and runs its timer.
void moveController (MidiLearnManager& manager, int channel, int cc)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, 100), 0);
    manager.processMidi (midi);
    manager.timerCallback();
}

// A stand-in for the editor: the Input slider's place at 1152 x 724, nothing elsewhere.
const juce::Rectangle<int> inputSliderArea { 169, 640, 176, 75 };

struct OverlayFixture : public ::testing::Test
{
    // as the editor does it: the manager is armed first, then the overlay built over the window
    OverlayFixture()
    {
        manager.startLearning();
        overlay = std::make_unique<MidiLearnOverlay> (
            manager,
            [this] (juce::Point<int> p)
            {
                lookups.push_back (p);
                return inputSliderArea.contains (p) ? juce::String (inputID) : juce::String();
            },
            [this] (const juce::String& id) { return nameOf (id); });
        overlay->setBounds (0, 0, 1152, 724);
    }
    ~OverlayFixture() override { manager.cancelLearning(); }

    juce::String nameOf (const juce::String& id)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        return parameter != nullptr ? parameter->getName (256) : juce::String();
    }

    void expectShows (const juce::String& text, bool ok, bool cancel)
    {
        EXPECT_EQ (overlay->getMessageText(), text);
        EXPECT_EQ (overlay->getOkButton().isVisible(), ok) << text;
        EXPECT_EQ (overlay->getCancelButton().isVisible(), cancel) << text;
    }

    QDGramoluxAudioProcessor processor;
    MidiLearnManager& manager = processor.getMidiLearnManager();
    std::vector<juce::Point<int>> lookups;
    std::unique_ptr<MidiLearnOverlay> overlay;
};
} // namespace

TEST (MidiLearnOverlayGeometry, MessageBoxAtTheThreeWindowSizes)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> box, text, buttons;
        float fontHeight;
    } cases[] = {
        { 1152, 724, { 259, 43, 633, 130 }, { 283, 59, 585, 54 }, { 520, 129, 110, 30 }, 20.8f },
        { 1595, 1003, { 477, 60, 640, 180 }, { 501, 76, 592, 104 }, { 742, 196, 110, 30 }, 22.0f }, // width at its limit
        { 480, 302, { 60, 18, 360, 120 }, { 84, 34, 312, 44 }, { 185, 94, 110, 30 }, 19.2f },       // both lower limits
        { 3190, 2006, { 1275, 120, 640, 200 }, { 1299, 136, 592, 124 }, { 1540, 276, 110, 30 }, 22.0f },
    };
    juce::MidiBuffer none;
    QDGramoluxAudioProcessor processor;
    for (const auto& c : cases)
    {
        EXPECT_EQ (MidiLearnOverlay::messageBoxArea (c.width, c.height), c.box) << c.width;
        EXPECT_EQ (MidiLearnOverlay::textArea (c.width, c.height), c.text) << c.width;
        EXPECT_EQ (MidiLearnOverlay::buttonArea (c.width, c.height), c.buttons) << c.width;
        EXPECT_FLOAT_EQ (MidiLearnOverlay::messageFontHeight (c.height), c.fontHeight) << c.width;

        // the overlay puts both buttons there, at any size it is given
        MidiLearnOverlay overlay (processor.getMidiLearnManager(), {}, {});
        overlay.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (overlay.getOkButton().getBounds(), c.buttons) << c.width;
        EXPECT_EQ (overlay.getCancelButton().getBounds(), c.buttons) << c.width;
    }
}

TEST_F (OverlayFixture, ALearnCycleShowsEachStepAndBindsTheClickedControl)
{
    expectShows ("Touch a MIDI control to begin", false, true);

    // before a controller moved, a click on a control does nothing
    clickAt (*overlay, inputSliderArea.getCentre());
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingMidi);
    EXPECT_TRUE (lookups.empty());

    moveController (manager, 1, 20);
    overlay->updateFromLearnState();
    expectShows ("Now touch a control in the plugin", false, true);

    // inside the message box, or where no control is, nothing happens
    const auto box = MidiLearnOverlay::messageBoxArea (1152, 724);
    for (auto point : { box.getTopLeft(), box.getCentre(), box.getBottomRight() - juce::Point<int> (1, 1),
                        juce::Point<int> (20, 20), inputSliderArea.getTopLeft() - juce::Point<int> (1, 0) })
        clickAt (*overlay, point);
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::AwaitingTarget);
    EXPECT_TRUE (manager.getMappings().empty());
    EXPECT_EQ (lookups.size(), 2u); // only the two clicks outside the box asked for a control

    clickAt (*overlay, inputSliderArea.getTopLeft());
    EXPECT_EQ (lookups.back(), inputSliderArea.getTopLeft());
    ASSERT_EQ (manager.getLearnState(), MidiLearnManager::Mapped);
    EXPECT_EQ (manager.getBoundParameter (1, 20), processor.getValueTreeState().getParameter (inputID));

    overlay->updateFromLearnState();
    expectShows ("Input is now mapped to CC 20  (Ch 1)", true, false);

    // OK ends the cycle
    overlay->getOkButton().onClick();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Idle);
    EXPECT_EQ (overlay->getMessageText(), "");
}

TEST_F (OverlayFixture, CancelEndsTheCycleFromEitherWaitingStep)
{
    overlay->getCancelButton().onClick();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Idle);

    manager.startLearning();
    moveController (manager, 16, 127);
    overlay->updateFromLearnState();
    overlay->getCancelButton().onClick();
    EXPECT_EQ (manager.getLearnState(), MidiLearnManager::Idle);
    EXPECT_TRUE (manager.getMappings().empty());
}

TEST_F (OverlayFixture, MappedTextNamesTheParameterOrItsIDWithoutANameFunction)
{
    moveController (manager, 16, 7);
    manager.assignLearnedControlTo (speedBPMID);
    EXPECT_EQ (overlay->getMessageText(), "Speed BPM is now mapped to CC 7  (Ch 16)");

    MidiLearnOverlay withoutNames (manager, {}, {});
    EXPECT_EQ (withoutNames.getMessageText(), "speedBPM is now mapped to CC 7  (Ch 16)");
    // built in the Mapped state, it shows OK at once
    EXPECT_TRUE (withoutNames.getOkButton().isVisible());
    EXPECT_FALSE (withoutNames.getCancelButton().isVisible());
}

TEST_F (OverlayFixture, PaintsTheVeilTheBoxAndTheMessageInsideItsArea)
{
    juce::Image image (juce::Image::RGB, 1152, 724, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        overlay->paintEntireComponent (g, false);
    }

    // white under black at 184/255 is 71 grey; the box is 0x1c grey
    const auto veil = image.getPixelAt (10, 700);
    EXPECT_NEAR (veil.getRed(), 71, 1);
    EXPECT_EQ (veil.getRed(), veil.getBlue());
    const auto box = MidiLearnOverlay::messageBoxArea (1152, 724);
    EXPECT_EQ (image.getPixelAt (box.getX() + 8, box.getCentreY()), juce::Colour (0xff1c1c1c));
    // the outline: lighter than the fill on the box's left edge
    EXPECT_GT (image.getPixelAt (box.getX(), box.getCentreY()).getRed(), 0x1c);

    // message ink (near white) only inside the text area; the Cancel button is white too
    const auto text = MidiLearnOverlay::textArea (1152, 724);
    const auto buttons = MidiLearnOverlay::buttonArea (1152, 724);
    int inkInside = 0, inkOutside = 0;
    for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
        for (int x = box.getX() + 2; x < box.getRight() - 2; ++x)
            if (image.getPixelAt (x, y).getRed() > 200 && ! buttons.contains (x, y))
                ++(text.contains (x, y) ? inkInside : inkOutside);
    EXPECT_GT (inkInside, 100);
    EXPECT_EQ (inkOutside, 0);
    // and the button itself is white with black text
    EXPECT_EQ (image.getPixelAt (buttons.getX() + 10, buttons.getY() + 5), juce::Colours::white);
}
