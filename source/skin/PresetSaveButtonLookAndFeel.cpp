#include "skin/PresetSaveButtonLookAndFeel.h"
#include "skin/HoverLift.h"

// the button itself is part of the background artwork; only its hover lift is drawn
void PresetSaveButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool highlighted, bool pressed)
{
    HoverLift::paintFrame (g, button.getLocalBounds().toFloat(), highlighted, pressed);
}

void PresetSaveButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}
