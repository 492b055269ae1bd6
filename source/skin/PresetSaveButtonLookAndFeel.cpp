#include "skin/PresetSaveButtonLookAndFeel.h"

// the button itself is part of the background artwork
void PresetSaveButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void PresetSaveButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}
