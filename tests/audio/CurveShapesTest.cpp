#include "audio/CurveShapes.h"
#include "audio/SampleScrubEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double play (const ScrubCurve& curve, double x)
{
    return evaluateScrubCurve (makeCurveSnapshot (curve), x);
}

const CurveShapes::Shape* shapeNamed (const juce::String& name)
{
    for (const auto& shape : CurveShapes::builtIn())
        if (shape.name == name)
            return &shape;
    return nullptr;
}

// speed (sample lengths per loop) just after x, by a small forward step
double speedAt (const ScrubCurve& curve, double x)
{
    constexpr double step = 1e-4;
    return (play (curve, x + step) - play (curve, x)) / step;
}
} // namespace

TEST (CurveShapes, EachBuiltInShapePlaysWhatItsNameSays)
{
    // where in the sample each shape is at a few points of the loop, worked out by hand
    struct Case
    {
        const char* name;
        double x, expectedY;
    };
    const Case cases[] = {
        { "Forward", 0.25, 0.25 },
        { "Forward", 1.0, 1.0 },
        { "Reverse", 0.0, 1.0 },
        { "Reverse", 0.25, 0.75 },
        { "Half Speed", 0.5, 0.25 },
        { "Half Speed", 1.0, 0.5 },
        { "Double Speed", 0.25, 0.5 },
        { "Double Speed", 0.75, 0.5 }, // the whole sample twice
        { "Stop at Half", 0.25, 0.25 },
        { "Stop at Half", 0.9, 0.5 },
        { "Scratch", 0.125, 0.25 },
        { "Scratch", 0.25, 0.0 },
        { "Scratch", 0.875, 0.25 },
        { "Stutter \xc3\x97"
          "4",
          0.1, 0.1 },
        { "Stutter \xc3\x97"
          "4",
          0.6, 0.1 }, // the first quarter, four times
        { "Tape Stop", 0.25, 0.25 },
        { "Tape Start", 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto* shape = shapeNamed (juce::String::fromUTF8 (c.name));
        ASSERT_NE (shape, nullptr) << c.name;
        EXPECT_NEAR (play (shape->curve, c.x), c.expectedY, 1e-5) << c.name << " at " << c.x;
    }

    // a tape stop runs at normal speed, slows without a jump and halts; a tape start the reverse
    const auto& stop = shapeNamed ("Tape Stop")->curve;
    EXPECT_NEAR (speedAt (stop, 0.25), 1.0, 1e-3);
    EXPECT_NEAR (speedAt (stop, 0.5), 1.0, 2e-3);
    EXPECT_LT (speedAt (stop, 1.0 - 2e-4), 0.01);
    const auto& start = shapeNamed ("Tape Start")->curve;
    EXPECT_LT (speedAt (start, 0.0), 0.01);
    EXPECT_NEAR (speedAt (start, 0.5 - 2e-4), 1.0, 2e-3);
    EXPECT_NEAR (speedAt (start, 0.75), 1.0, 1e-3);

    // every shape is a curve the editor can take: sorted, within 0 … 1, bends within -1 … 1, ends at 0 and 1
    for (const auto& shape : CurveShapes::builtIn())
    {
        const auto& points = shape.curve.points;
        ASSERT_GE (points.size(), 2u) << shape.name;
        EXPECT_LE ((int) points.size(), ScrubCurve::maxPoints) << shape.name;
        EXPECT_EQ (points.front().x, 0.0f) << shape.name;
        EXPECT_EQ (points.back().x, 1.0f) << shape.name;
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_TRUE (points[i].y >= 0.0f && points[i].y <= 1.0f && std::abs (points[i].c) <= 1.0f) << shape.name;
            if (i > 0)
                EXPECT_LE (points[i - 1].x, points[i].x) << shape.name;
        }
    }
}

TEST (CurveShapes, TextCarriesACurveExactly)
{
    ScrubCurve curve;
    curve.points = { { 0.0f, 0.1f, -0.3f }, { 1.0f / 3.0f, 0.123456789f, 1.0f }, { 0.5f, 1e-7f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    const auto text = CurveShapes::toText (curve);
    EXPECT_TRUE (text.startsWith (CurveShapes::textHeader));
    const auto back = CurveShapes::fromText (text);
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->points.size(), curve.points.size());
    for (size_t i = 0; i < curve.points.size(); ++i)
    {
        EXPECT_EQ (back->points[i].x, curve.points[i].x);
        EXPECT_EQ (back->points[i].y, curve.points[i].y);
        EXPECT_EQ (back->points[i].c, curve.points[i].c);
    }

    // written by hand, with Windows line ends, tabs and blank lines
    const auto typed = CurveShapes::fromText ("  Gramolux curve 1\r\n\r\n0\t1 0\r\n  0.5 +0.25 -1 \r\n1 0 0\r\n");
    ASSERT_TRUE (typed.has_value());
    EXPECT_EQ (typed->points.size(), 3u);
    EXPECT_EQ (typed->points[1].y, 0.25f);
    EXPECT_EQ (typed->points[1].c, -1.0f);
}

TEST (CurveShapes, ClipboardTextThatIsNotAWholeCurveIsRejected)
{
    const auto header = juce::String (CurveShapes::textHeader) + "\n";
    juce::String tooMany = header, tooLong = header;
    for (int i = 0; i <= ScrubCurve::maxPoints; ++i)
        tooMany << "0 0 0\n";
    while (tooLong.length() <= CurveShapes::maxTextLength)
        tooLong << "0.000000000000000000000000000000 0 0\n";

    const juce::String hostile[] = {
        "",
        "hello",
        "0 0 0\n1 1 0",                   // no header
        "Gramolux curve 2\n0 0 0\n1 1 0", // a later format
        header + "0 0 0",                 // one point
        header + "0 0 0\n1 1",            // a missing value
        header + "0 0 0\n1 1 0 0",        // one too many
        header + "0 0 0\n1 nan 0",
        header + "0 0 0\n1 inf 0",
        header + "0 0 0\n1 1e39 0",  // beyond a float
        header + "0 0 0\n0x1p0 1 0", // hexadecimal
        header + "0 0 0\n1.0.0 1 0",
        header + "0 0 0\n1 1 0abc",
        header + "0 0 0\n1 - 0",
        header + "0 0 0\n1 1e 0",
        header + "0 0 0\n1 +-1 0",
        header + "0 0 0\n1,5 1 0",
        header + "0 -0.1 0\n1 1 0",  // below the sample
        header + "0 0 0\n1.5 1 0",   // beyond the loop
        header + "0 0 1.5\n1 1 0",   // bent beyond the range
        header + "0.6 0 0\n0.4 1 0", // x going back
        tooMany,
        tooLong,
        header + juce::String::fromUTF8 ("0 0 0\n1 \xef\xbc\x91 0"), // a full-width digit
    };
    for (const auto& text : hostile)
        EXPECT_FALSE (CurveShapes::fromText (text).has_value()) << text.substring (0, 80);
}
