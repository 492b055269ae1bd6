#include "skin/PresetNavButtonLookAndFeel.h"

// the button itself is part of the background artwork
void PresetNavButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void PresetNavButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}
