#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Rotary (and any linear) slider that paints nothing: the editor draws its
// filmstrip underneath, the slider only takes the mouse.
class TransparentSliderLAF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    bool hidden = false;
};
