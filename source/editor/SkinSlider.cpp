#include "editor/SkinSlider.h"

#include "skin/HoverLift.h"

#include <cmath>

namespace
{
// A fader's picture fills the middle two thirds of its click area, a little
// below the centre; the veil covers the picture, not the empty band around it.
constexpr float faderVeilHeight = 0.66f;
constexpr float faderVeilDrop = 0.05f;
} // namespace

SkinSlider::SkinSlider()
{
    // a click gives the control the arrow keys
    setWantsKeyboardFocus (true);
}

void SkinSlider::setHovered (bool shown)
{
    if (hovered == shown)
        return;
    hovered = shown;
    repaint();
}

void SkinSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    if (! isEnabled())
        return;
    const auto area = getLocalBounds().toFloat();
    if (isRotary())
        HoverLift::paintRing (g, area, hovered, dragging);
    else
        HoverLift::paintFrame (g,
                               area.withSizeKeepingCentre (area.getWidth(), area.getHeight() * faderVeilHeight)
                                   .translated (0.0f, area.getHeight() * faderVeilDrop),
                               hovered, dragging);
}

void SkinSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    setHovered (true);
}

void SkinSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    setHovered (false);
}

juce::Point<float> SkinSlider::dragPosition (juce::Point<float> position) const
{
    return anchorDrag + (position - anchorMouse) * (fineDrag ? fineScale : 1.0f);
}

void SkinSlider::mouseDown (const juce::MouseEvent& e)
{
    anchorMouse = anchorDrag = lastMouse = e.position;
    fineDrag = e.mods.isShiftDown();
    dragging = true;
    repaint();
    juce::Slider::mouseDown (e);
}

void SkinSlider::mouseDrag (const juce::MouseEvent& e)
{
    const bool fine = e.mods.isShiftDown();
    if (fine != fineDrag)
    {
        // Shift changed mid-drag: the movement since the last event goes at the
        // new speed, from where the control was
        anchorDrag = dragPosition (lastMouse);
        anchorMouse = lastMouse;
        fineDrag = fine;
    }
    lastMouse = e.position;
    juce::Slider::mouseDrag (e.withNewPosition (dragPosition (e.position)));
}

void SkinSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e.withNewPosition (dragPosition (e.position)));
    dragging = false;
    repaint();
}

void SkinSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto turned = wheel;
    if (e.mods.isShiftDown())
    {
        turned.deltaX *= fineScale;
        turned.deltaY *= fineScale;
    }
    juce::Slider::mouseWheelMove (e, turned);
}

bool SkinSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();
    int direction = 0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1;
    if (direction == 0)
        return false;

    nudge (direction, mods.isShiftDown());
    return true;
}

void SkinSlider::nudge (int direction, bool fine)
{
    if (! isEnabled() || getMaximum() <= getMinimum())
        return;

    const double current = getValue();
    const double step = fine ? keyStep * (double) fineScale : keyStep;
    const double proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + direction * step);
    double target = proportionOfLengthToValue (proportion);
    // a notched control (note values, modes) moves by at least one notch
    const double interval = getInterval();
    if (interval > 0.0 && std::abs (target - current) < interval)
        target = current + direction * interval;
    target = juce::jlimit (getMinimum(), getMaximum(), target);
    if (target == current)
        return;

    // one gesture per key press, as a host expects of any user change
    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}
