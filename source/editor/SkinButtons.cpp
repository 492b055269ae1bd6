#include "editor/SkinButtons.h"

#include "skin/HoverLift.h"

void SkinSwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool pressed)
{
    juce::ImageButton::paintButton (g, highlighted, pressed);
    // the switches are pills: the veil takes their round ends
    const auto area = getLocalBounds().toFloat();
    if (isEnabled())
        HoverLift::paintFrame (g, area, highlighted, pressed, area.getHeight() / 2.0f);
}

void ViewSwitchButton::mouseDown (const juce::MouseEvent& e)
{
    pressedSegment = e.position.x < (float) getWidth() / 2.0f ? Segment::live : Segment::scrube;
    juce::TextButton::mouseDown (e);
}

void ViewSwitchButton::clicked()
{
    const bool scrube = pressedSegment == Segment::none ? ! getToggleState() : pressedSegment == Segment::scrube;
    pressedSegment = Segment::none;
    // the attachment and the click handler read the state after this
    setToggleState (scrube, juce::dontSendNotification);
}
