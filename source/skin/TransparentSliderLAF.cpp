/*
 * Gates the stock linear and rotary slider drawing on `hidden`, tested at each call, so a change
 * shows at the next paint.
 */
#include "skin/TransparentSliderLAF.h"

void TransparentSliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                             juce::Slider& slider)
{
    if (! hidden)
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

// Covers the dial only: a slider's text box is a label of its own, painted through drawLabel, and
// stays visible if the slider has one.
void TransparentSliderLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    if (! hidden)
        LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle,
                                          slider);
}
