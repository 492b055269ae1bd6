#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Switch button that paints nothing: the two-frame switch strip underneath
// shows its state.
class TransparentToggleLAF : public juce::LookAndFeel_V4
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool hidden = false;
};
