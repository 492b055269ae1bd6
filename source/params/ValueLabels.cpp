#include "params/ValueLabels.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
// below these magnitudes a label reads as a clean zero instead of "-0.00"
constexpr float percentZero = 0.05f;
constexpr float hundredthZero = 0.005f;
// the bottom of the input/output range (-24 dB) is silence
constexpr float silenceThresholdDb = -23.995f;
constexpr float silenceDb = -24.0f;
constexpr float thousand = 1000.0f;
constexpr int maxTextLength = 1024;

bool isNumberEnd (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isDigit (c) || c == '.';
}

juce::String fixed (float value, int decimals)
{
    std::ostringstream s;
    s.imbue (std::locale::classic());
    s << std::fixed << std::setprecision (decimals) << value;
    return s.str();
}

// the stream's default notation: up to six significant digits, no trailing zeros
juce::String general (float value)
{
    std::ostringstream s;
    s.imbue (std::locale::classic());
    s << value;
    return s.str();
}

struct UnitSuffix
{
    const char* text;
    double multiplier;
};

// tested in this order: " kHz" before " Hz", " ms" before " s"
constexpr UnitSuffix unitSuffixes[] = {
    { " kHz", 1000.0 }, { " Hz", 1.0 },   { " dB", 1.0 }, { " %", 1.0 },
    { " st", 1.0 },     { " bits", 1.0 }, { " ms", 1.0 }, { " s", 1000.0 }, // seconds to milliseconds
    { " k", 1000.0 },                                                       // "2.5k" is 2.5 kHz
};

// how many values a stepped range holds; 0 for a continuous one
int legalValueCount (const juce::NormalisableRange<float>& range)
{
    if (! (range.interval > 0.0f))
        return 0;
    return (int) std::lround ((range.end - range.start) / range.interval) + 1;
}

juce::juce_wchar widestDigitOf (const juce::Font& font)
{
    juce::juce_wchar widestDigit = '0';
    for (juce::juce_wchar d = '1'; d <= '9'; ++d)
        if (font.getStringWidthFloat (juce::String::charToString (d)) >
            font.getStringWidthFloat (juce::String::charToString (widestDigit)))
            widestDigit = d;
    return widestDigit;
}

// The width of a text with every digit drawn as the font's widest digit: no
// other number of the same pattern ("-10.00 st", "-18.88 st") is wider.
float widthOfPattern (const juce::String& text, const juce::Font& font, juce::juce_wchar widestDigit)
{
    auto pattern = text;
    for (juce::juce_wchar d = '0'; d <= '9'; ++d)
        pattern = pattern.replaceCharacter (d, widestDigit);
    return font.getStringWidthFloat (pattern);
}

// a parameter with at most this many steps is a list of named values (note values, modes, bars)
constexpr int maxNamedSteps = 128;
} // namespace

juce::String fmtMs (float value)
{
    if (value >= thousand)
        return fixed (value / thousand, 2) + " s";
    return general (value) + " ms";
}

juce::String fmtPercent (float value)
{
    if (std::abs (value) <= percentZero)
        return "0 %";
    return fixed (value, 1) + " %";
}

juce::String fmtSemitones (float value)
{
    if (std::abs (value) <= hundredthZero)
        return "0 st";
    return fixed (value, 2) + " st";
}

juce::String fmtFreq (float value)
{
    if (value >= thousand)
        return fixed (value / thousand, 2) + " kHz";
    return general (value) + " Hz";
}

juce::String fmtDB (float value)
{
    if (std::abs (value) <= hundredthZero)
        return "0 dB";
    return fixed (value, 2) + " dB";
}

juce::String fmtGainInf (float value)
{
    if (value <= silenceThresholdDb)
        return "-inf dB";
    return fmtDB (value);
}

std::optional<double> typedTextToValue (const juce::String& typedText)
{
    auto t = typedText.trim();
    if (t.containsIgnoreCase ("inf"))
    {
        // "-inf" (what the gain labels show at the bottom) is silence; a positive
        // infinity is no value at all
        if (t.startsWithChar ('-'))
            return silenceDb;
        return std::nullopt;
    }

    double multiplier = 1.0;
    for (auto& suffix : unitSuffixes)
    {
        // "2.5 kHz" as the labels write it, or "2.5kHz" right after the number;
        // "2 bars" must not lose its "s", so without the space a digit has to precede the unit
        const auto unit = juce::String (suffix.text).trimStart();
        // in any letter case: "2.5 khz" is 2.5 kHz
        const bool spaced = t.endsWithIgnoreCase (suffix.text);
        const bool attached = ! spaced && t.endsWithIgnoreCase (unit) && t.length() > unit.length() &&
                              isNumberEnd (t[t.length() - unit.length() - 1]);
        if (spaced || attached)
        {
            t = t.dropLastCharacters (unit.length());
            multiplier = suffix.multiplier;
            break;
        }
    }

    // reads the leading number only; no number reads as 0. "nan" and "1e999" read as
    // not-a-number and infinity, which must never reach a parameter.
    const auto value = t.trim().getDoubleValue() * multiplier;
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<float> valueOfOwnText (const juce::RangedAudioParameter& param, const juce::String& typedText)
{
    const auto t = typedText.trim();
    if (t.isEmpty())
        return std::nullopt;

    // a named value in any letter case: "tape stop", "1 bar"
    const auto& range = param.getNormalisableRange();
    const int steps = legalValueCount (range);
    if (steps > 1 && steps <= maxNamedSteps)
    {
        for (int i = 0; i < steps; ++i)
        {
            const float normalised = param.convertTo0to1 (range.start + (float) i * range.interval);
            if (param.getText (normalised, maxTextLength).equalsIgnoreCase (t))
                return normalised;
        }
    }

    // any other text the parameter writes itself, read back by its own conversion
    const float normalised = param.getValueForText (t);
    if (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f &&
        param.getText (normalised, maxTextLength).equalsIgnoreCase (t))
        return normalised;
    return std::nullopt;
}

bool applyTypedValue (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, const juce::String& typedText)
{
    auto* param = state.getParameter (paramID);
    if (param == nullptr)
        return false;

    // "1/8" typed into Speed is the note value 1/8, not the number 1
    if (const auto own = valueOfOwnText (*param, typedText))
    {
        param->setValueNotifyingHost (*own);
        return true;
    }

    const auto value = typedTextToValue (typedText);
    if (! value.has_value())
        return false;

    // clamped in plain units first, so a huge finite value never overflows the float conversion
    const auto& range = param->getNormalisableRange();
    const auto plain = juce::jlimit ((double) range.start, (double) range.end, *value);
    const auto normalised = juce::jlimit (0.0f, 1.0f, param->convertTo0to1 ((float) plain));
    param->setValueNotifyingHost (normalised);
    return true;
}

WidestText widestText (const juce::RangedAudioParameter& param, const std::function<juce::String (float)>& textFor,
                       const juce::Font& font)
{
    constexpr int sweepPoints = 400;
    const auto& range = param.getNormalisableRange();
    const int steps = legalValueCount (range);
    const bool everyStep = steps > 1 && steps <= sweepPoints;
    const int points = everyStep ? steps - 1 : sweepPoints;

    // the sweep meets every text pattern of the range; the width of each pattern
    // is taken with its widest digits, so the values it skips are no wider
    const auto widestDigit = widestDigitOf (font);
    WidestText widest;
    float widestActual = 0.0f;
    for (int i = 0; i <= points; ++i)
    {
        const float plain = everyStep ? range.start + (float) i * range.interval
                                      : range.snapToLegalValue (range.convertFrom0to1 ((float) i / (float) points));
        auto text = textFor (plain);
        const float width = widthOfPattern (text, font, widestDigit);
        // of texts with the same pattern ("1" … "8"), the one that is widest itself
        if (width > widest.width || (width == widest.width && font.getStringWidthFloat (text) > widestActual))
        {
            widestActual = font.getStringWidthFloat (text);
            widest = { std::move (text), plain, width };
        }
    }
    return widest;
}

TypedValueHandler::TypedValueHandler (juce::AudioProcessorValueTreeState& stateToUse, juce::String id,
                                      juce::Component& editorComponent, std::function<void()> refresh)
    : state (&stateToUse), paramID (std::move (id)), editor (&editorComponent), refreshLabels (std::move (refresh))
{
}

void TypedValueHandler::operator() (const juce::String& typedText) const
{
    // a typed value is one user change: one gesture for the host, one step to undo
    auto* param = state->getParameter (paramID);
    if (param != nullptr)
        param->beginChangeGesture();
    applyTypedValue (*state, paramID, typedText);
    if (param != nullptr)
        param->endChangeGesture();

    // the label is re-formatted even when the ID is unknown or the text unreadable
    juce::MessageManager::callAsync (
        [safeEditor = editor, refresh = refreshLabels]
        {
            if (safeEditor != nullptr && refresh)
                refresh();
        });
}

void TypedValueHandler::install (juce::Label& label, TypedValueHandler handler)
{
    juce::Component::SafePointer<juce::Label> safeLabel (&label);
    label.onTextChange = [safeLabel, handler = std::move (handler)]
    {
        if (safeLabel != nullptr)
            handler (safeLabel->getText());
    };
}
