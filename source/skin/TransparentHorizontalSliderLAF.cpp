/*
 * Passes three slider painting calls on to LookAndFeel_V4 while `hidden` is false and drops them
 * while it is true, so one flag decides whether the slider shows.
 */
#include "skin/TransparentHorizontalSliderLAF.h"

void TransparentHorizontalSliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                       juce::Slider& slider)
{
    // The qualified name runs the base version directly; an unqualified call would come back to
    // this override and recurse without end.
    if (! hidden)
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void TransparentHorizontalSliderLAF::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                                 float sliderPos, float minSliderPos, float maxSliderPos,
                                                                 juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Tested here as well, since background and thumb are separate virtual calls that can arrive
    // without passing through drawLinearSlider.
    if (! hidden)
        LookAndFeel_V4::drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void TransparentHorizontalSliderLAF::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // When skipped, only the picture is missing: the slider's value and mouse handling don't
    // depend on this call.
    if (! hidden)
        LookAndFeel_V4::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}
