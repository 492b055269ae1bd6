#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The taskbar's save button: an invisible click area over the save icon of
// the artwork.
class PresetSaveButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // editor width / 1595, set by the taskbar on every layout pass
    float windowRatio = 1.0f;
};
