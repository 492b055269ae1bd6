#include "audio/SampleScrubEngine.h"

#include <gtest/gtest.h>

#include <cmath>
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
