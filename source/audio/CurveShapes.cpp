#include "audio/CurveShapes.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace
{
using Point = ScrubCurve::Point;

ScrubCurve curveOf (std::vector<Point> points)
{
    ScrubCurve curve;
    curve.points = std::move (points);
    return curve;
}

// A fully bent segment (c = ±1) leaves or reaches its flat end with a slope
// k e^k / (e^k - 1) times its straight slope, k = 6; a tape stop or start that
// joins normal speed without a jump in speed rises this much over half a loop.
const float halfLoopRampRise = []
{
    const double k = 6.0;
    const double steepness = k * std::exp (k) / (std::exp (k) - 1.0);
    return (float) (0.5 / steepness);
}();

// A run of strokes: the first `length` of the sample, `count` times over the loop.
std::vector<Point> repeatedStrokes (int count, float length)
{
    std::vector<Point> points;
    for (int k = 0; k < count; ++k)
    {
        const float start = (float) k / (float) count;
        const float end = (float) (k + 1) / (float) count;
        points.push_back ({ start, 0.0f, 0.0f });
        points.push_back ({ end, length, 0.0f });
    }
    return points;
}

// a hand pushing the record forward and pulling it back, slowing at every turn
std::vector<Point> scratch()
{
    constexpr int strokes = 8;
    constexpr float reach = 0.25f; // how far each stroke takes the record, as a share of the sample
    constexpr float turnBend = -0.5f;
    std::vector<Point> points;
    for (int k = 0; k <= strokes; ++k)
        points.push_back ({ (float) k / (float) strokes, k % 2 == 0 ? 0.0f : reach, k < strokes ? turnBend : 0.0f });
    return points;
}

bool isPlainDecimal (const juce::String& token)
{
    // [sign] digits [. digits] [e [sign] digits], at least one digit before the exponent; ASCII digits only
    auto p = token.getCharPointer();
    const auto isDigit = [&p] { return *p >= '0' && *p <= '9'; };
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (isDigit())
    {
        ++p;
        ++digits;
    }
    if (*p == '.')
    {
        ++p;
        while (isDigit())
        {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! isDigit())
            return false;
        while (isDigit())
            ++p;
    }
    return p.isEmpty();
}
} // namespace

namespace CurveShapes
{
const std::vector<Shape>& builtIn()
{
    static const std::vector<Shape> shapes = []
    {
        const float ramp = halfLoopRampRise;
        return std::vector<Shape> {
            { "Forward", curveOf ({ { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }) },
            { "Reverse", curveOf ({ { 0.0f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }) },
            // the first half of the sample, stretched over the loop
            { "Half Speed", curveOf ({ { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.5f, 0.0f } }) },
            // the whole sample twice
            { "Double Speed", curveOf (repeatedStrokes (2, 1.0f)) },
            // forwards at normal speed to the middle, then held there
            { "Stop at Half", curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } }) },
            { "Scratch", curveOf (scratch()) },
            // the first quarter of the sample, four times
            { juce::String::fromUTF8 ("Stutter \xc3\x97"
                                      "4"),
              curveOf (repeatedStrokes (4, 0.25f)) },
            // normal speed for half the loop, then slowing to a halt
            { "Tape Stop", curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, -1.0f }, { 1.0f, 0.5f + ramp, 0.0f } }) },
            // from a halt up to normal speed over half the loop, then on at normal speed
            { "Tape Start", curveOf ({ { 0.0f, 0.0f, 1.0f }, { 0.5f, ramp, 0.0f }, { 1.0f, 0.5f + ramp, 0.0f } }) },
        };
    }();
    return shapes;
}

juce::String toText (const ScrubCurve& curve)
{
    juce::String text (textHeader);
    text << "\n";
    // the shortest text that reads back as the same float, whatever the locale
    const auto number = [] (float value)
    {
        char digits[32] {};
        const auto written = std::to_chars (digits, digits + sizeof (digits) - 1, value);
        return juce::String (digits, (size_t) (written.ptr - digits));
    };
    for (const auto& p : curve.points)
        text << number (p.x) << " " << number (p.y) << " " << number (p.c) << "\n";
    return text;
}

std::optional<ScrubCurve> fromText (const juce::String& text)
{
    if (text.length() > maxTextLength)
        return std::nullopt;

    juce::StringArray lines;
    lines.addLines (text);
    lines.trim();
    lines.removeEmptyStrings();
    if (lines.isEmpty() || lines[0] != textHeader)
        return std::nullopt;

    const int count = lines.size() - 1;
    if (count < 2 || count > ScrubCurve::maxPoints)
        return std::nullopt;

    std::vector<Point> points;
    points.reserve ((size_t) count);
    for (int i = 1; i < lines.size(); ++i)
    {
        juce::StringArray fields;
        fields.addTokens (lines[i], " \t", {});
        fields.removeEmptyStrings();
        if (fields.size() != 3)
            return std::nullopt;
        float values[3] {};
        for (int f = 0; f < 3; ++f)
        {
            if (! isPlainDecimal (fields[f]))
                return std::nullopt;
            // read straight to the nearest float; beyond a float's range is refused
            const auto utf8 = fields[f].trimCharactersAtStart ("+").toStdString(); // from_chars takes no plus sign
            const auto read = std::from_chars (utf8.data(), utf8.data() + utf8.size(), values[f]);
            if (read.ec != std::errc() || read.ptr != utf8.data() + utf8.size() || ! std::isfinite (values[f]))
                return std::nullopt;
        }
        const Point p { values[0], values[1], values[2] };
        const bool inRange = p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.c >= -1.0f && p.c <= 1.0f;
        if (! inRange || (! points.empty() && p.x < points.back().x))
            return std::nullopt;
        points.push_back (p);
    }
    return curveOf (std::move (points));
}
} // namespace CurveShapes
