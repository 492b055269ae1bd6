#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A knob, turntable or fader of the window: an invisible framework slider over
// its filmstrip, with the handling users expect of one.
// - Shift while dragging, or while turning the mouse wheel, moves it at a tenth
//   of the speed, for fine settings; pressing or releasing Shift mid-drag
//   carries on from where the control is.
// - With keyboard focus (a click gives it), the arrow keys nudge it by one
//   step, a hundredth of its travel or one of its notches; Shift nudges finely.
// - Under the mouse it lifts a little (the skin's hover veil); only the
//   control itself is repainted.
// Message thread only.
class SkinSlider : public juce::Slider
{
public:
    // Shift: drags, wheel turns and arrow-key nudges move this fraction as far
    static constexpr float fineScale = 0.1f;
    // one arrow-key step, as a proportion of the travel
    static constexpr double keyStep = 0.01;

    SkinSlider();

    bool isHovered() const noexcept { return hovered; }

    // moves one key step up (direction 1) or down (-1) as one host gesture
    void nudge (int direction, bool fine);

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void setHovered (bool);
    // where the drag handed to the framework is, for a mouse at `position`
    juce::Point<float> dragPosition (juce::Point<float> position) const;

    bool hovered = false;
    bool dragging = false;
    // The framework slider measures a drag from where it started; a fine drag
    // hands it a position that moved a tenth as far. These anchor the mapping
    // where Shift last changed.
    bool fineDrag = false;
    juce::Point<float> anchorMouse, anchorDrag, lastMouse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinSlider)
};
