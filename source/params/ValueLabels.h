#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The editor's value labels: plain parameter value -> label text.
juce::String fmtMs (float value);
juce::String fmtPercent (float value);
juce::String fmtSemitones (float value);
juce::String fmtFreq (float value);
juce::String fmtDB (float value);
juce::String fmtGainInf (float value);

// Reads a value typed into a label as a plain parameter value: "-inf" is the
// silent bottom of the gain ranges, unit suffixes scale with or without their
// space and in any letter case ("2.5 kHz", "2.5kHz", "2.5 khz", "2.5k" -> 2500,
// "1.5 s" -> 1500 ms), and text without a
// leading number reads as 0. Nothing for text that reads as not-a-number or
// infinity ("nan", "inf", "1e999"): such a value is refused, never clamped.
std::optional<double> typedTextToValue (const juce::String& typedText);

// The value a text that the parameter writes itself stands for ("1/8",
// "Tape Stop", "-8.51 %"; named values in any letter case), normalised; nothing
// for any other text.
std::optional<float> valueOfOwnText (const juce::RangedAudioParameter& param, const juce::String& typedText);

// Sets the parameter to the typed value: a text the parameter writes itself
// means exactly that value, anything else is read by typedTextToValue, clamped to its range, notifying the
// host and listeners. Returns false (and changes nothing) for an unknown ID or a
// refused value.
bool applyTypedValue (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& typedText);

// The widest text a label shows over its parameter's whole range, in a font,
// and the plain value that shows it; `textFor` gives the label's text for a
// plain value. Every legal value of a stepped parameter is tried, a sweep of
// the range otherwise, with both ends; the width is that of the text with its
// digits drawn as the widest digit, so no value between the sweep's is wider.
struct WidestText
{
    juce::String text;
    float plainValue = 0.0f;
    float width = 0.0f;
};
WidestText widestText (const juce::RangedAudioParameter& param, const std::function<juce::String (float)>& textFor,
                       const juce::Font& font);

// A value label's text-change handler, bound to one parameter. After setting
// the parameter it posts `refreshLabels` to the message thread, so the label
// shows the stored value in its own format again; the post does nothing once
// the editor is gone. Message thread only.
class TypedValueHandler
{
public:
    TypedValueHandler (juce::AudioProcessorValueTreeState& state, juce::String paramID, juce::Component& editor,
                       std::function<void()> refreshLabels);

    void operator() (const juce::String& typedText) const;

    // Makes the handler the label's text-change handler.
    static void install (juce::Label& label, TypedValueHandler handler);

    const juce::String& getParamID() const noexcept { return paramID; }

private:
    juce::AudioProcessorValueTreeState* state;
    juce::String paramID;
    juce::Component::SafePointer<juce::Component> editor;
    std::function<void()> refreshLabels;
};
