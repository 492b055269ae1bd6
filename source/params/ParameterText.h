#pragma once

#include <juce_core/juce_core.h>

// Host-facing texts of the parameters: value to text and typed text back to a
// plain value. Hosts show these in their generic views and automation lanes.
namespace ParameterText
{
constexpr int numModes = 3;

extern const char* const modeNames[numModes];

// Index used when typed text matches no note value.
constexpr int speedNoteFallback = 7;    // "1/16"
constexpr int refreshNoteFallback = 16; // "1/2"

juce::String noteToText (float value);
float noteFromText (const juce::String& text, int fallbackIndex);

juce::String modeToText (float value);
float modeFromText (const juce::String& text);

juce::String percentToText (float value);
juce::String gainToText (float value); // -24 dB is the bottom of the range and reads "-inf dB"
float gainFromText (const juce::String& text);
juce::String sampleGainToText (float value);
juce::String tempoToText (float value);

// Leading decimal number of a text; 0 when there is none.
float leadingNumber (const juce::String& text);
} // namespace ParameterText
