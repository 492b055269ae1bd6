#include "params/ParameterText.h"
#include "params/NoteValues.h"

#include <cmath>

namespace ParameterText
{
const char* const modeNames[numModes] = { "Scratch", "Tape Stop", "Tape Start" };

namespace
{
    int truncatedIndex (float value, int count)
    {
        return juce::jlimit (0, count - 1, (int) value);
    }

    // Values this close to zero would print as "-0.00"; they read as plain zero.
    constexpr float zeroTextThreshold = 0.005f;
    // Anything at or below this is the bottom of the gain range.
    constexpr float silenceTextThreshold = -23.995f;
} // namespace

juce::String noteToText (float value)
{
    return NoteValues::table[(size_t) truncatedIndex (value, NoteValues::count)].name;
}

float noteFromText (const juce::String& text, int fallbackIndex)
{
    for (int i = 0; i < NoteValues::count; ++i)
        if (text == NoteValues::table[(size_t) i].name)
            return (float) i;
    return (float) fallbackIndex;
}

juce::String modeToText (float value)
{
    return modeNames[truncatedIndex (value, numModes)];
}

float modeFromText (const juce::String& text)
{
    for (int i = 0; i < numModes; ++i)
        if (text == modeNames[i])
            return (float) i;
    return 0.0f;
}

juce::String percentToText (float value)
{
    if (std::abs (value) < zeroTextThreshold)
        return "0 %";
    return juce::String (value, 2) + " %";
}

juce::String gainToText (float value)
{
    if (value <= silenceTextThreshold)
        return "-inf dB";
    return sampleGainToText (value);
}

float gainFromText (const juce::String& text)
{
    if (text.containsIgnoreCase ("inf"))
        return -24.0f;
    return leadingNumber (text);
}

juce::String sampleGainToText (float value)
{
    if (std::abs (value) < zeroTextThreshold)
        return "0 dB";
    return juce::String (value, 2) + " dB";
}

juce::String tempoToText (float value)
{
    return juce::String (value, 1) + " BPM";
}

float leadingNumber (const juce::String& text)
{
    // "inf" and "nan" are no decimal numbers; a NaN must never reach a parameter
    const float value = text.getFloatValue();
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace ParameterText
