/*
 * Gates the stock toggle drawing on `hidden`, both for the whole button and for its tick box.
 */
#include "skin/TransparentToggleLAF.h"

void TransparentToggleLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    // Skipping this drops the button's text too; when it runs, the base calls back into
    // drawTickBox below for the box.
    if (! hidden)
        LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void TransparentToggleLAF::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                        bool ticked, bool, bool, bool)
{
    // visible only for debugging: a plain box showing the ticked state, never highlighted
    if (! hidden)
        LookAndFeel_V4::drawTickBox (g, component, x, y, w, h, ticked, false, false, false);
}
