#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The user-drawn curve of one sample slot: maps time within the loop (x, 0 = loop
// start, 1 = loop end) to a position within the sample (y, 0 = first frame,
// 1 = last). A rising line plays the sample forwards, a falling one backwards,
// a flat one holds a spot. Message-thread side; the audio thread plays a
// fixed-size copy (SampleScrubEngine::CurveSnapshot).
struct ScrubCurve
{
    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
        // bend of the segment from this point to the next: 0 straight, positive
        // starts flat and ends steep, negative starts steep and ends flat
        float c = 0.0f;
    };

    // only this many points (those with the smallest x) reach the audio thread
    static constexpr int maxPoints = 64;

    // the sample played once, forwards, evenly over the loop
    static std::vector<Point> defaultPoints() { return { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }; }

    void setDefault() { points = defaultPoints(); }

    // Replaces the points with those of a stored "CURVE" node ("PT" children with
    // "x", "y", "c"): sorted by x, at most maxPoints (the smallest x), points with
    // a value that is not a finite number skipped; the default curve when fewer
    // than two points remain.
    void fromValueTree (const juce::ValueTree& curveNode);

    // kept sorted by ascending x
    std::vector<Point> points = defaultPoints();
};
