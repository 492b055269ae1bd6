#include "audio/SampleScrubEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
SampleScrubEngine::CurveSnapshot snapshotOf (std::vector<ScrubCurve::Point> points)
{
    ScrubCurve curve;
    curve.points = std::move (points);
    return makeCurveSnapshot (curve);
}

// the bend law written out from its definition: (e^(6 c t) - 1) / (e^(6 c) - 1)
double bentTime (double t, double c)
{
    return (std::exp (6.0 * c * t) - 1.0) / (std::exp (6.0 * c) - 1.0);
}
} // namespace

TEST (ScrubCurve, DefaultIsTheSamplePlayedOnceForwards)
{
    const ScrubCurve curve;
    ASSERT_EQ (curve.points.size(), 2u);
    EXPECT_EQ (curve.points[0].x, 0.0f);
    EXPECT_EQ (curve.points[0].y, 0.0f);
    EXPECT_EQ (curve.points[1].x, 1.0f);
    EXPECT_EQ (curve.points[1].y, 1.0f);

    const SampleScrubEngine::CurveSnapshot fresh;
    EXPECT_EQ (fresh.numPoints, 2);
    EXPECT_EQ (fresh.x[1], 1.0f);
    EXPECT_EQ (fresh.y[1], 1.0f);
    EXPECT_EQ (fresh.x[2], 0.0f);
    for (float x : { 0.0f, 0.3f, 0.75f, 1.0f })
        EXPECT_FLOAT_EQ (evaluateScrubCurve (fresh, x), x);
}

TEST (ScrubCurve, CurvatureFollowsTheExponentialLaw)
{
    // c = +1 stays near the start value and rises steeply at the end; c = -1 is its mirror image
    for (double c : { 1.0, -1.0, 0.5, -0.25, 3.0 })
    {
        const auto curve = snapshotOf ({ { 0.0f, 0.2f, (float) c }, { 1.0f, 0.8f, 0.0f } });
        for (double t = 0.0; t <= 1.0; t += 0.0625)
        {
            const double expected = 0.2 + 0.6 * bentTime (t, c);
            EXPECT_NEAR (evaluateScrubCurve (curve, (float) t), expected, 2.0e-6) << "c " << c << " t " << t;
        }
    }

    // mirror property, independently of the law above: f_-1(t) = 1 - f_+1(1 - t)
    const auto up = snapshotOf ({ { 0.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f } });
    const auto down = snapshotOf ({ { 0.0f, 0.0f, -1.0f }, { 1.0f, 1.0f, 0.0f } });
    for (float t : { 0.1f, 0.25f, 0.5f, 0.9f })
        EXPECT_NEAR (evaluateScrubCurve (down, t), 1.0f - evaluateScrubCurve (up, 1.0f - t), 2.0e-6f);
    // e^3 - 1 over e^6 - 1: the middle of a c = 1 segment is still below 5 %
    EXPECT_NEAR (evaluateScrubCurve (up, 0.5f), 0.0474259, 1.0e-6);
}

TEST (ScrubCurve, ExtremeCurvatureStaysFinite)
{
    for (float c : { 200.0f, -200.0f, 1.0e-5f, -1.0e-5f })
    {
        const auto curve = snapshotOf ({ { 0.0f, 0.0f, c }, { 1.0f, 1.0f, 0.0f } });
        for (float t : { 0.0f, 0.5f, 0.999f, 1.0f })
        {
            const float y = evaluateScrubCurve (curve, t);
            EXPECT_TRUE (std::isfinite (y)) << c << " " << t;
            EXPECT_GE (y, 0.0f);
            EXPECT_LE (y, 1.0f);
        }
    }
    // a tiny curvature is played straight
    EXPECT_FLOAT_EQ (evaluateScrubCurve (snapshotOf ({ { 0.0f, 0.0f, 5.0e-5f }, { 1.0f, 1.0f, 0.0f } }), 0.3f), 0.3f);
}

TEST (ScrubCurve, PiecewiseSegmentsEndsAndDegenerateCurves)
{
    struct Case
    {
        const char* name;
        std::vector<ScrubCurve::Point> points;
        float x;
        float expected;
    };
    const std::vector<Case> cases {
        { "no points gives the first frame", {}, 0.4f, 0.0f },
        { "one point holds it", { { 0.3f, 0.7f, 0.0f } }, 0.9f, 0.7f },
        { "flat before the first point", { { 0.2f, 0.4f, 0.0f }, { 0.8f, 0.9f, 0.0f } }, 0.1f, 0.4f },
        { "flat after the last point", { { 0.2f, 0.4f, 0.0f }, { 0.8f, 0.9f, 0.0f } }, 0.95f, 0.9f },
        { "straight inside", { { 0.2f, 0.4f, 0.0f }, { 0.8f, 0.9f, 0.0f } }, 0.5f, 0.65f },
        { "zig-zag second segment", { { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } }, 0.75f, 0.5f },
        { "shared x: left of the jump",
          { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } },
          0.5f,
          0.5f },
        { "shared x: right of the jump",
          { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } },
          0.5001f,
          1.0f },
        { "curvature of the left point only",
          { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 1.0f }, { 1.0f, 1.0f, 0.0f } },
          0.25f,
          0.25f },
    };
    for (const auto& test : cases)
        EXPECT_NEAR (evaluateScrubCurve (snapshotOf (test.points), test.x), test.expected, 1.0e-5f) << test.name;
}

TEST (ScrubCurve, SnapshotKeepsTheFirst64Points)
{
    // 65 sorted points: the one with the largest x does not reach the engine,
    // so the curve is flat after the 64th
    ScrubCurve curve;
    curve.points.clear();
    for (int i = 0; i < 64; ++i)
        curve.points.push_back ({ (float) i / 100.0f, 0.25f, 0.0f });
    curve.points.push_back ({ 1.0f, 1.0f, 0.0f });

    const auto snapshot = makeCurveSnapshot (curve);
    EXPECT_EQ (snapshot.numPoints, 64);
    EXPECT_FLOAT_EQ (snapshot.x[63], 0.63f);
    EXPECT_FLOAT_EQ (evaluateScrubCurve (snapshot, 0.9f), 0.25f);
}

TEST (ScrubCurve, CubicInterpolationThroughFourNeighbours)
{
    // On a ramp s[k] = k the four-point cubic works out by hand to
    // j + 2f^3 - 3f^2 + 2f: through every frame, with a slope of 2 at each frame.
    std::vector<float> ramp (10);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k;
    for (float p : { 1.0f, 2.25f, 4.5f, 6.75f, 7.0f })
    {
        const float j = std::floor (p);
        const float f = p - j;
        EXPECT_NEAR (interpolateSampleFrame (ramp.data(), 10, p), j + 2.0f * f * f * f - 3.0f * f * f + 2.0f * f, 1.0e-5f) << p;
    }

    // On s = (0, 0, 1, 0, 0) between frames 1 and 2: a0 = -1, a1 = 1, a2 = 1,
    // so the value is -f^3 + f^2 + f.
    const float bump[] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    for (float f : { 0.0f, 0.3f, 0.5f, 0.8f })
        EXPECT_NEAR (interpolateSampleFrame (bump, 5, 1.0f + f), -f * f * f + f * f + f, 1.0e-6f);

    // ends: positions beyond the sample are clamped, neighbours repeat the end frames
    EXPECT_FLOAT_EQ (interpolateSampleFrame (ramp.data(), 10, -3.0f), 0.0f);
    EXPECT_FLOAT_EQ (interpolateSampleFrame (ramp.data(), 10, 42.0f), 9.0f);
    // between the last two frames x2 repeats x1: a0 = 1, a1 = -2, a2 = 2 → 8 + f^3 - 2f^2 + 2f
    EXPECT_NEAR (interpolateSampleFrame (ramp.data(), 10, 8.5f), 8.625f, 1.0e-5f);
    const float single[] = { 0.6f };
    EXPECT_FLOAT_EQ (interpolateSampleFrame (single, 1, 0.0f), 0.6f);
}

namespace
{
ScrubCurve curveOf (std::vector<ScrubCurve::Point> points)
{
    ScrubCurve curve;
    curve.points = std::move (points);
    return curve;
}

std::vector<float> xsOf (const ScrubCurve& curve)
{
    std::vector<float> xs;
    for (const auto& p : curve.points)
        xs.push_back (p.x);
    return xs;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (ScrubCurveEdits, InsertKeepsOrderClampsAndRefusesAFullCurveOrNonNumbers)
{
    auto curve = curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.2f, 0.3f }, { 1.0f, 1.0f, 0.0f } });
    // a point at an x that is taken goes after the existing one, straight
    EXPECT_EQ (curve.insertPoint (0.5f, 0.9f), 2);
    EXPECT_EQ (curve.points[1].y, 0.2f);
    EXPECT_EQ (curve.points[2].y, 0.9f);
    EXPECT_EQ (curve.points[2].c, 0.0f);
    // outside the plot lands on its edge
    EXPECT_EQ (curve.insertPoint (-3.0f, 7.0f), 1);
    EXPECT_EQ (curve.points[1].x, 0.0f);
    EXPECT_EQ (curve.points[1].y, 1.0f);

    const auto before = xsOf (curve);
    for (auto [x, y] : { std::pair { notANumber, 0.5f }, { 0.5f, notANumber }, { infinity, 0.5f }, { 0.5f, -infinity } })
    {
        EXPECT_EQ (curve.insertPoint (x, y), -1);
        EXPECT_EQ (xsOf (curve), before);
    }

    // a full curve refuses: making room would drop the loop's end point
    curve.points.clear();
    for (int i = 0; i < ScrubCurve::maxPoints - 1; ++i)
        curve.points.push_back ({ 0.5f * (float) i / 62.0f, 0.0f, 0.0f });
    curve.points.push_back ({ 1.0f, 1.0f, 0.0f });
    EXPECT_EQ (curve.insertPoint (0.7f, 0.5f), -1);
    EXPECT_EQ ((int) curve.points.size(), ScrubCurve::maxPoints);
    EXPECT_EQ (curve.points.back().x, 1.0f);
}

TEST (ScrubCurveEdits, RemoveKeepsTheEndPoints)
{
    struct Case
    {
        int index;
        bool removed;
    };
    for (const auto c :
         { Case { 1, true }, Case { 2, true }, Case { 0, false }, Case { 3, false }, Case { -1, false }, Case { 4, false } })
    {
        auto curve = curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.0f }, { 0.6f, 0.6f, 0.0f }, { 1.0f, 1.0f, 0.0f } });
        EXPECT_EQ (curve.removePoint (c.index), c.removed) << c.index;
        EXPECT_EQ (curve.points.size(), c.removed ? 3u : 4u) << c.index;
    }
    // the two points of a minimal curve both stay
    ScrubCurve minimal;
    EXPECT_FALSE (minimal.removePoint (0));
    EXPECT_FALSE (minimal.removePoint (1));
}

TEST (ScrubCurveEdits, MoveKeepsEndsInPlaceAndNeverPassesANeighbour)
{
    const auto start = curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.4f, 0.4f, 0.0f }, { 0.6f, 0.6f, 0.0f }, { 1.0f, 1.0f, 0.0f } });
    struct Case
    {
        int index;
        float x, y;
        float expectedX, expectedY;
    };
    const Case cases[] = {
        { 0, 0.3f, 0.2f, 0.0f, 0.2f },                             // the first point keeps x = 0
        { 3, 0.1f, 0.5f, 1.0f, 0.5f },                             // the last keeps x = 1
        { 1, 0.9f, 1.5f, 0.6f - ScrubCurve::minPointGap, 1.0f },   // stops short of its right neighbour
        { 1, -1.0f, -0.5f, 0.0f + ScrubCurve::minPointGap, 0.0f }, // and of its left one
        { 2, 0.5f, 0.25f, 0.5f, 0.25f },                           // free between them
    };
    for (const auto& c : cases)
    {
        auto curve = start;
        EXPECT_TRUE (curve.movePoint (c.index, c.x, c.y)) << c.index << " to " << c.x;
        EXPECT_FLOAT_EQ (curve.points[(size_t) c.index].x, c.expectedX) << c.index << " to " << c.x;
        EXPECT_FLOAT_EQ (curve.points[(size_t) c.index].y, c.expectedY) << c.index << " to " << c.x;
    }

    auto curve = start;
    for (auto [index, x, y] :
         { std::tuple { 4, 0.5f, 0.5f }, { -1, 0.5f, 0.5f }, { 1, notANumber, 0.5f }, { 1, 0.5f, infinity } })
        EXPECT_FALSE (curve.movePoint (index, x, y));
    EXPECT_EQ (xsOf (curve), xsOf (start));
}

TEST (ScrubCurveEdits, BendIsClampedAndNeedsASegment)
{
    auto curve = curveOf ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } });
    EXPECT_TRUE (curve.bendSegment (0, 0.25f));
    EXPECT_EQ (curve.points[0].c, 0.25f);
    EXPECT_TRUE (curve.bendSegment (1, -7.0f));
    EXPECT_EQ (curve.points[1].c, -1.0f);
    // the last point starts no segment; no index or value from nowhere bends anything
    for (auto [index, c] : { std::pair { 2, 0.5f }, { -1, 0.5f }, { 0, notANumber }, { 0, infinity } })
        EXPECT_FALSE (curve.bendSegment (index, c)) << index << " " << c;
    EXPECT_EQ (curve.points[0].c, 0.25f);
    EXPECT_EQ (curve.points[2].c, 0.0f);

    // the segment under an x: the first whose span holds it
    EXPECT_EQ (curve.segmentAt (0.25f), 0);
    EXPECT_EQ (curve.segmentAt (0.5f), 0);
    EXPECT_EQ (curve.segmentAt (0.75f), 1);
    EXPECT_EQ (curve.segmentAt (1.5f), -1);
}
