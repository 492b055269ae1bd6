#pragma once

#include <juce_graphics/juce_graphics.h>

// One turntable of the LIVE view: a record on a metal platter inside a ring of
// value lights. The record turns with the control's value (a 270-degree sweep,
// like the knobs), so its label, cue sticker and the platter's strobe dots show
// the value as much as the lit ring does.
//
// Frames are opaque: each carries the piece of background (and static shadow)
// it covers, so the strip stores three bytes a pixel instead of four.
class Turntable
{
public:
    Turntable (juce::Rectangle<float> designArea, float pixelsPerUnit, const juce::Image& background, float backgroundScale,
               const juce::Image& staticShadow, juce::Rectangle<float> staticShadowArea);

    // Paints the frame for proportion p into g, in design units with the area's top-left at the origin.
    void paint (juce::Graphics& g, float proportion) const;

private:
    juce::Rectangle<float> area;
    float scale;
    juce::Image under; // background, static shadow and the platter's own shadow
    juce::Image vinyl; // grooves, static (a record's grooves look the same at any angle)
    juce::Image sheen; // the reflection of the room's light, which does not turn with the record
};
