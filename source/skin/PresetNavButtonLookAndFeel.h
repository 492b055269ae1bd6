#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The taskbar's previous and next buttons: invisible click areas over the
// arrows of the artwork.
class PresetNavButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // editor width / 1595, set by the taskbar on every layout pass
    float windowRatio = 1.0f;
};
