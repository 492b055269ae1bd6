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
    bool isDefault() const noexcept;

    // a moved point stops this far (in x) from its neighbours, so the order never changes
    static constexpr float minPointGap = 0.0001f;

    // The edits a user makes, each keeping the curve sorted, within 0 … 1 and at
    // most maxPoints long; each answers whether it changed anything. Values that
    // are not finite numbers change nothing.

    // Adds a straight point after any point with the same x; returns its index,
    // or -1 when the curve is full (making room would drop the loop's end point).
    int insertPoint (float x, float y);
    // Removes a point between the two ends: the ends hold the loop's start and end.
    bool removePoint (int index);
    // Moves a point: y within 0 … 1; the end points keep their x, the others stay
    // minPointGap inside their neighbours.
    bool movePoint (int index, float x, float y);
    // Sets the bend of the segment that starts at index, within -1 … 1.
    bool bendSegment (int index, float curvature);
    // the first segment (its left point) whose span holds x, or -1
    int segmentAt (float x) const noexcept;

    // Replaces the points with those of a stored "CURVE" node ("PT" children with
    // "x", "y", "c"): sorted by x, at most maxPoints (the smallest x), points with
    // a value that is not a finite number skipped; the default curve when fewer
    // than two points remain.
    void fromValueTree (const juce::ValueTree& curveNode);
    // Replaces the points by the same rules: points that are not finite skipped,
    // sorted by x, at most maxPoints, the default curve when fewer than two remain.
    void setPoints (std::vector<Point> newPoints);

    // kept sorted by ascending x
    std::vector<Point> points = defaultPoints();
};
