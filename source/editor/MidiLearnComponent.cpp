/*
 * Guides the user through binding a MIDI controller and turns a click on the veil into a binding.
 * The manager holds the learn state: updateFromLearnState picks the button from it, getMessageText
 * the sentence, and mouseDown acts in the AwaitingTarget state alone. A click runs through
 * controlAtPoint to a parameter ID and on to the manager, while the buttons and Escape go straight
 * to cancelLearning. Painting, button layout and the click test all start from messageBoxArea.
 */
#include "editor/MidiLearnComponent.h"

namespace
{
// the message box: a share of the window, within limits that keep it readable
constexpr float boxWidthShare = 0.55f;
constexpr int minBoxWidth = 360;
constexpr int maxBoxWidth = 640;
constexpr float boxTopShare = 0.06f;
constexpr float boxHeightShare = 0.18f;
constexpr float minBoxHeight = 120.0f;
constexpr float maxBoxHeight = 200.0f;
constexpr int textInsetX = 24;
constexpr int textInsetTop = 16;
constexpr int textAreaShortfall = 76; // box height - text height: top inset and the button row
constexpr int buttonWidth = 110;
constexpr int buttonHeight = 30;
constexpr int buttonRaise = 44; // button top above the box bottom
constexpr float cornerSize = 10.0f;
constexpr float outlineThickness = 1.5f;
constexpr float fontShare = 0.16f;
constexpr float maxFontHeight = 22.0f;
constexpr float defaultFontHeight = 18.0f;
constexpr int maxMessageLines = 3;

const juce::Colour buttonColour { 0xffffffff };
const juce::Colour buttonTextColour { 0xff000000 };
} // namespace

MidiLearnOverlay::MidiLearnOverlay (MidiLearnManager& managerToShow, ControlLookup lookup, NameLookup names)
    : overlayFont (defaultFontHeight)
    , manager (managerToShow)
    , controlAtPoint (std::move (lookup))
    , displayNameFor (std::move (names))
{
    // the veil takes every click on the window; the buttons take their own
    setInterceptsMouseClicks (true, true);
    // Escape closes it as Cancel and OK do
    setWantsKeyboardFocus (true);

    for (auto* button : { &okButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setColour (juce::TextButton::textColourOnId, buttonTextColour);
        button->setColour (juce::TextButton::textColourOffId, buttonTextColour);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        // OK after a mapping and Cancel while waiting both end the cycle
        button->onClick = [this] { manager.cancelLearning(); };
    }

    // The manager is already learning when the overlay is made, so the first button and text come
    // from its state here; the real bounds arrive later with setBounds.
    updateFromLearnState();
}

// Returning false leaves other keys to the parent, so the editor can still handle undo and redo
// while the overlay has the focus.
bool MidiLearnOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    manager.cancelLearning();
    return true;
}

void MidiLearnOverlay::updateFromLearnState()
{
    const int state = manager.getLearnState();
    okButton.setVisible (state == MidiLearnManager::Mapped);
    cancelButton.setVisible (state == MidiLearnManager::AwaitingMidi || state == MidiLearnManager::AwaitingTarget);
    resized();
    repaint();
}

// The shares are clamped, then the box is centred across and hung near the top. In a 1000 x 800
// window it is 550 x 144 at (225, 48); at a width of 1600 the share would give 880, so 640 is
// used.
juce::Rectangle<int> MidiLearnOverlay::messageBoxArea (int width, int height)
{
    const int boxWidth = juce::jlimit (minBoxWidth, maxBoxWidth, (int) (boxWidthShare * (float) width));
    const int boxHeight = (int) juce::jlimit (minBoxHeight, maxBoxHeight, boxHeightShare * (float) height);
    return { (width - boxWidth) / 2, (int) (boxTopShare * (float) height), boxWidth, boxHeight };
}

// For that 1000 x 800 window the text gets 502 x 68 at (249, 64). It ends at y 132, 16 above the
// button's top at 192 - 44 = 148.
juce::Rectangle<int> MidiLearnOverlay::textArea (int width, int height)
{
    const auto box = messageBoxArea (width, height);
    return { box.getX() + textInsetX, box.getY() + textInsetTop, box.getWidth() - 2 * textInsetX,
             juce::jmax (0, box.getHeight() - textAreaShortfall) };
}

juce::Rectangle<int> MidiLearnOverlay::buttonArea (int width, int height)
{
    const auto box = messageBoxArea (width, height);
    return { box.getX() + box.getWidth() / 2 - buttonWidth / 2, box.getBottom() - buttonRaise, buttonWidth, buttonHeight };
}

// The box height does not depend on the width, so 0 can be passed for it. With boxes 120 to 200
// high the font runs from 19.2 up to its cap of 22, reached at a box height of 137.5.
float MidiLearnOverlay::messageFontHeight (int height)
{
    return juce::jmin (fontShare * (float) messageBoxArea (0, height).getHeight(), maxFontHeight);
}

juce::String MidiLearnOverlay::getMessageText() const
{
    switch (manager.getLearnState())
    {
    case MidiLearnManager::AwaitingMidi:
        return "Touch a MIDI control to begin";
    case MidiLearnManager::AwaitingTarget:
        return "Now touch a control in the plugin";
    case MidiLearnManager::Mapped:
    {
        const auto& id = manager.getLastMappedParamID();
        // Without a name lookup the raw parameter ID is shown.
        const auto name = displayNameFor ? displayNameFor (id) : id;
        // "CC 20", or "Note C3" for a note
        const MidiLearnManager::Mapping learned { manager.getLearnedCC(), manager.getLearnedChannel(), id,
                                                  manager.getLearnedNote() };
        return name + " is now mapped to " + MidiLearnManager::describeMessage (learned) + "  (Ch " +
               juce::String (manager.getLearnedChannel()) + ")";
    }
    default:
        return {};
    }
}

void MidiLearnOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (veilColour));

    const auto box = messageBoxArea (getWidth(), getHeight()).toFloat();
    g.setColour (juce::Colour (boxFillColour));
    g.fillRoundedRectangle (box, cornerSize);
    g.setColour (juce::Colour (boxOutlineColour));
    g.drawRoundedRectangle (box, cornerSize, outlineThickness);

    g.setColour (juce::Colour (messageColour));
    g.setFont (overlayFont.withHeight (messageFontHeight (getHeight())));
    g.drawFittedText (getMessageText(), textArea (getWidth(), getHeight()), juce::Justification::centred, maxMessageLines);
}

void MidiLearnOverlay::resized()
{
    // only one of the two is visible at a time
    const auto area = buttonArea (getWidth(), getHeight());
    okButton.setBounds (area);
    cancelButton.setBounds (area);
}

void MidiLearnOverlay::mouseDown (const juce::MouseEvent& event)
{
    // During the other steps a click ends here, and since the veil takes the mouse the control
    // beneath does not move.
    if (manager.getLearnState() != MidiLearnManager::AwaitingTarget)
        return;

    const auto position = event.getPosition();
    // The box may lie over a control; a click on the message must not bind what is hidden under
    // it.
    if (messageBoxArea (getWidth(), getHeight()).contains (position))
        return;

    const auto id = controlAtPoint ? controlAtPoint (position) : juce::String();
    // No control at this point: learning goes on and the user can click again.
    if (id.isEmpty())
        return;

    // the manager binds the captured controller and reports Mapped through its callback
    const auto bind = [this, id] { manager.assignLearnedControlTo (id); };
    // bindAround receives the binding as a function, so the editor can run it inside an undo step.
    if (bindAround != nullptr)
        bindAround (bind);
    else
        bind();
}
