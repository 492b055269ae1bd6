#pragma once

#include "audio/ScrubCurve.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Named scrub curves a user applies to a slot, and the plain text that carries a
// curve through the system clipboard (between slots, windows and instances) and
// in a user's shape file:
//
//     Gramolux curve 1
//     0 0 0
//     0.5 1 -0.25
//     1 0 0
//
// a header line, then one point a line: x (time in the loop), y (position in
// the sample), c (bend of the segment to the next point), separated by spaces.
namespace CurveShapes
{
struct Shape
{
    juce::String name;
    ScrubCurve curve;
};

// the built-in library, in the order the menu lists it
const std::vector<Shape>& builtIn();

inline constexpr const char* textHeader = "Gramolux curve 1";
// a curve's text is a few kilobytes at most; anything longer is not read
inline constexpr int maxTextLength = 16 * 1024;

juce::String toText (const ScrubCurve& curve);

// The curve a text describes, or nothing when it is not one: the text comes from
// the clipboard or a file and may be anything. Accepted only whole: the header,
// then 2 … 64 points of three plain decimal numbers each, x and y within 0 … 1,
// c within -1 … 1, x never decreasing; blank lines and spaces around are ignored.
std::optional<ScrubCurve> fromText (const juce::String& text);
} // namespace CurveShapes
