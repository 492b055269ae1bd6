/*
 * A look-and-feel whose slider painting is switched by one public flag, read afresh at each paint
 * call; layout and thumb size still come from LookAndFeel_V4.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Horizontal slider that paints nothing (track, thumb and all): the fader
// filmstrip underneath is the picture.
class TransparentHorizontalSliderLAF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                     float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // Starts false, so the stock slider shows until the owner sets this to true; setting it
    // repaints nothing by itself and takes effect at the next paint.
    bool hidden = false;
};
