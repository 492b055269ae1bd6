#include "editor/CurveEditor.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTesting;

#include <cmath>

namespace
{
// the curve editor's size in the window at design size
constexpr int designWidth = 844;
constexpr int designHeight = 269;

struct CurveEditorFixture : public ::testing::Test
{
    CurveEditorFixture()
    {
        editor.setBounds (0, 0, designWidth, designHeight);
        editor.curve = &curve;
        editor.onCurveEdited = [this] { ++edits; };
    }

    juce::Point<float> at (float x, float y) const { return editor.pointPosition ({ x, y, 0.0f }); }

    ScrubCurve curve;
    CurveEditor editor;
    int edits = 0;
};

int countLineSegments (const juce::Path& path)
{
    int lines = 0;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo)
            ++lines;
    return lines;
}
} // namespace

TEST_F (CurveEditorFixture, GeometryAtDesignSize)
{
    EXPECT_EQ (editor.innerWidth(), 824.0f);
    EXPECT_EQ (editor.innerHeight(), 249.0f);

    editor.sample = std::make_shared<juce::AudioBuffer<float>> (2, 48000);
    editor.sample->clear();
    editor.rebuildWaveformPeaks();
    EXPECT_EQ (editor.peaks.size(), 249u);

    EXPECT_EQ (countLineSegments (makeCurvePath (curve, { 10.0f, 10.0f, 824.0f, 249.0f })), 824);
    // a plot narrower than two pixels still draws two segments
    EXPECT_EQ (countLineSegments (makeCurvePath (curve, { 10.0f, 10.0f, 0.0f, 0.0f })), 2);

    // a point (x, y) sits at (10 + x innerW, 10 + innerH - y innerH)
    EXPECT_EQ (at (0.25f, 0.5f), juce::Point<float> (216.0f, 134.5f));
}

TEST (CurveEditorWaveform, RowsTakeTheLargestMagnitudeOverChannelsAndShareBorderFrames)
{
    // 8 frames in 4 rows: row i covers frames [2i, 2i + 3), the last one [6, 8)
    juce::AudioBuffer<float> sample (2, 8);
    sample.clear();
    sample.setSample (1, 2, -0.5f); // border of rows 0 and 1, second channel
    sample.setSample (0, 4, 0.25f); // border of rows 1 and 2
    sample.setSample (1, 7, -3.0f); // louder than full scale: clamped
    const auto peaks = computeWaveformPeaks (&sample, 4);
    ASSERT_EQ (peaks.size(), 4u);
    EXPECT_FLOAT_EQ (peaks[0], 0.5f);
    EXPECT_FLOAT_EQ (peaks[1], 0.5f);
    EXPECT_FLOAT_EQ (peaks[2], 0.25f);
    EXPECT_FLOAT_EQ (peaks[3], 1.0f);

    // more rows than frames (step 0.4): rows 0 and 1 read frame 0 only, row 2
    // frames 0 and 1, rows 3 and 4 frame 1; no row reads past the end
    juce::AudioBuffer<float> tiny (1, 2);
    tiny.setSample (0, 0, 0.1f);
    tiny.setSample (0, 1, -0.7f);
    EXPECT_EQ (computeWaveformPeaks (&tiny, 5), (std::vector<float> { 0.1f, 0.1f, 0.7f, 0.7f, 0.7f }));

    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_TRUE (computeWaveformPeaks (&empty, 10).empty());
    EXPECT_TRUE (computeWaveformPeaks (nullptr, 10).empty());

    // a file full of NaN draws nothing rather than garbage
    juce::AudioBuffer<float> broken (1, 4);
    broken.clear();
    broken.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    for (float peak : computeWaveformPeaks (&broken, 2))
        EXPECT_TRUE (peak >= 0.0f && peak <= 1.0f);
}

TEST_F (CurveEditorFixture, DoubleClickInsertsAndRemovesMiddlePointsButKeepsTheEnds)
{
    const auto middle = at (0.5f, 0.75f);
    editor.mouseDown (mouseEventAt (editor, middle, 2));
    ASSERT_EQ (curve.points.size(), 3u);
    EXPECT_NEAR (curve.points[1].x, 0.5f, 1e-6f);
    EXPECT_NEAR (curve.points[1].y, 0.75f, 1e-6f);
    EXPECT_EQ (curve.points[1].c, 0.0f);
    EXPECT_EQ (edits, 1);

    editor.mouseDown (mouseEventAt (editor, middle, 2));
    EXPECT_EQ (curve.points.size(), 2u);
    EXPECT_EQ (edits, 2);

    // the end points stay, but the edit is still reported
    editor.mouseDown (mouseEventAt (editor, at (0.0f, 0.0f), 2));
    editor.mouseDown (mouseEventAt (editor, at (1.0f, 1.0f), 3));
    EXPECT_EQ (curve.points.size(), 2u);
    EXPECT_EQ (edits, 4);

    // without a curve the mouse does nothing
    editor.curve = nullptr;
    editor.mouseDown (mouseEventAt (editor, middle, 2));
    EXPECT_EQ (edits, 4);
}

TEST_F (CurveEditorFixture, InsertionKeepsOrderAndAFullCurveKeepsItsEndPoint)
{
    // a point at an x that is already taken goes after the existing one
    curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.2f, 0.3f }, { 1.0f, 1.0f, 0.0f } };
    editor.mouseDown (mouseEventAt (editor, at (0.5f, 0.9f), 2));
    ASSERT_EQ (curve.points.size(), 4u);
    EXPECT_EQ (curve.points[1].y, 0.2f);
    EXPECT_NEAR (curve.points[2].y, 0.9f, 1e-6f);

    // A full curve refuses a new point wherever it lands: its end point, which
    // holds the loop's end, is never pushed out. 63 points in x 0 … 0.4 plus (1, 1).
    curve.points.clear();
    for (int i = 0; i < ScrubCurve::maxPoints - 1; ++i)
        curve.points.push_back ({ 0.4f * (float) i / 62.0f, 0.4f * (float) i / 62.0f, 0.0f });
    curve.points.push_back ({ 1.0f, 1.0f, 0.0f });
    const auto full = curve.points;
    for (float x : { 0.2f, 0.7f, 0.999f })
    {
        const int editsBefore = edits;
        editor.mouseDown (mouseEventAt (editor, at (x, 0.9f), 2));
        EXPECT_EQ (edits, editsBefore + 1) << x;
        ASSERT_EQ (curve.points.size(), full.size()) << x;
        for (size_t i = 0; i < full.size(); ++i)
        {
            EXPECT_EQ (curve.points[i].x, full[i].x) << x << " point " << i;
            EXPECT_EQ (curve.points[i].y, full[i].y) << x << " point " << i;
        }
    }

    // removing a point makes room again
    editor.mouseDown (mouseEventAt (editor, at (full[10].x, full[10].y), 2));
    ASSERT_EQ ((int) curve.points.size(), ScrubCurve::maxPoints - 1);
    editor.mouseDown (mouseEventAt (editor, at (0.7f, 0.5f), 2));
    ASSERT_EQ ((int) curve.points.size(), ScrubCurve::maxPoints);
    EXPECT_NEAR (curve.points[(size_t) ScrubCurve::maxPoints - 2].x, 0.7f, 1e-3f);
    EXPECT_EQ (curve.points.back().x, 1.0f);
    EXPECT_EQ (curve.points.back().y, 1.0f);
}

TEST_F (CurveEditorFixture, MovingPointsKeepsEndsInPlaceAndNeverPassesNeighbours)
{
    curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.4f, 0.4f, 0.0f }, { 0.6f, 0.6f, 0.0f }, { 1.0f, 1.0f, 0.0f } };

    // first point dragged right: only its y follows
    editor.mouseDown (mouseEventAt (editor, at (0.0f, 0.0f)));
    EXPECT_EQ (editor.dragMode, CurveEditor::movingPoint);
    editor.mouseDrag (mouseEventAt (editor, at (0.3f, 0.2f)));
    EXPECT_EQ (curve.points[0].x, 0.0f);
    EXPECT_NEAR (curve.points[0].y, 0.2f, 1e-6f);
    editor.mouseUp (mouseEventAt (editor, at (0.3f, 0.2f)));
    EXPECT_EQ (editor.dragIndex, -1);

    // last point dragged left stays at x = 1
    editor.mouseDown (mouseEventAt (editor, at (1.0f, 1.0f)));
    editor.mouseDrag (mouseEventAt (editor, at (0.7f, 0.8f)));
    EXPECT_EQ (curve.points[3].x, 1.0f);
    editor.mouseUp (mouseEventAt (editor, at (0.7f, 0.8f)));

    // a middle point dragged past either neighbour stops 0.0001 short of it,
    // and y is clamped to the plot
    editor.mouseDown (mouseEventAt (editor, at (0.4f, 0.4f)));
    editor.mouseDrag (mouseEventAt (editor, { 900.0f, -50.0f }));
    EXPECT_FLOAT_EQ (curve.points[1].x, 0.6f - 0.0001f);
    EXPECT_EQ (curve.points[1].y, 1.0f);
    editor.mouseDrag (mouseEventAt (editor, { -40.0f, 400.0f }));
    EXPECT_FLOAT_EQ (curve.points[1].x, 0.0f + 0.0001f);
    EXPECT_EQ (curve.points[1].y, 0.0f);
    EXPECT_EQ (edits, 4);
    editor.mouseUp (mouseEventAt (editor, at (0.0f, 0.0f)));

    // a drag without a press on anything changes nothing
    editor.mouseDrag (mouseEventAt (editor, at (0.5f, 0.5f)));
    EXPECT_EQ (edits, 4);
}

TEST_F (CurveEditorFixture, BendingBySegmentDirectionAndMouseMovement)
{
    struct Case
    {
        float fromY, toY; // the segment's end values
        float drag;       // mouse movement in plot heights, positive = up
        float expectedC;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.5f, -1.0f },  // rising, up half the plot: bows upwards
        { 0.0f, 1.0f, -0.5f, 1.0f },  // rising, down
        { 1.0f, 0.0f, 0.5f, 1.0f },   // falling, up
        { 1.0f, 0.0f, -0.5f, -1.0f }, // falling, down
        { 0.3f, 0.3f, 0.25f, -0.5f }, // level counts as rising; a quarter plot is half the range
        { 0.0f, 1.0f, 2.0f, -1.0f },  // never beyond the range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fromY) + " -> " + juce::String (c.toY) + ", drag " + juce::String (c.drag));
        curve.points = { { 0.0f, c.fromY, 0.0f }, { 1.0f, c.toY, 0.0f } };
        // press on the segment away from the points
        const juce::Point<float> press { at (0.5f, 0.5f).x, 60.0f };
        editor.mouseDown (mouseEventAt (editor, press));
        ASSERT_EQ (editor.dragMode, CurveEditor::bendingSegment);
        editor.mouseDrag (mouseEventAt (editor, press.translated (0.0f, -c.drag * editor.innerHeight())));
        EXPECT_FLOAT_EQ (curve.points[0].c, c.expectedC);
        editor.mouseUp (mouseEventAt (editor, press));
    }

    // a bend starts from the segment's current curvature
    curve.points = { { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.0f } };
    const juce::Point<float> press { at (0.5f, 0.5f).x, 100.0f };
    editor.mouseDown (mouseEventAt (editor, press));
    editor.mouseDrag (mouseEventAt (editor, press.translated (0.0f, 0.125f * editor.innerHeight())));
    EXPECT_FLOAT_EQ (curve.points[0].c, 0.75f);
}

TEST (CurveEditorPlayhead, ColumnStaysInsideThePlotForAnyPosition)
{
    struct Case
    {
        float position;
        int column;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = { { 0.0f, 10 },  { 0.5f, 422 }, { 1.0f, 834 }, { 1.5f, 834 },
                           { -0.3f, 10 }, { inf, 834 },  { -inf, 10 },  { std::numeric_limits<float>::quiet_NaN(), 10 } };
    for (const auto& c : cases)
        EXPECT_EQ (playheadColumn (c.position, 824.0f), c.column) << c.position;
}

TEST_F (CurveEditorFixture, PaintShowsEveryHandleButTheCurveFollowsTheFirst64Points)
{
    // 70 points rising in steps; the last 6 lie far above the line the first 64 make
    curve.points.clear();
    for (int i = 0; i < 70; ++i)
        curve.points.push_back ({ (float) i / 69.0f, i < 64 ? 0.2f : 0.9f, 0.0f });
    editor.playheadPosition = 0.5f;
    editor.playheadActive = true;

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    for (int i : { 1, 35, 63, 64, 69 })
    {
        const auto centre = at (curve.points[(size_t) i].x, curve.points[(size_t) i].y).toInt();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colour (0xffffc36b)) << "handle " << i;
    }

    // beyond the 64th point the curve stays at its y (0.2), not at the later points' 0.9
    // (half-way between two of the later handles)
    const int x = (int) at (66.5f / 69.0f, 0.0f).x;
    EXPECT_EQ (image.getPixelAt (x, (int) at (0.0f, 0.2f).y), juce::Colour (0xffe8951c));
    EXPECT_NE (image.getPixelAt (x, (int) at (0.0f, 0.9f).y), juce::Colour (0xffe8951c));

    // active play head at x 422 down the plot, away from curve and handles
    EXPECT_EQ (image.getPixelAt (422, 40), juce::Colour (0xffffd24a));

    // the point being edited is drawn white
    editor.mouseDown (mouseEventAt (editor, at (curve.points[10].x, curve.points[10].y)));
    const auto selected = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto centre = at (curve.points[10].x, curve.points[10].y).toInt();
    EXPECT_EQ (selected.getPixelAt (centre.x, centre.y), juce::Colour (0xffffffff));
}

namespace
{
juce::Colour pixelAt (CurveEditor& editor, juce::Point<float> p)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

juce::MouseEvent dragEventAt (CurveEditor& editor, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor,
                             &editor, now, position, now, 1, true);
}
} // namespace

TEST_F (CurveEditorFixture, AReleasedHandleIsRepaintedInItsRestingColour)
{
    curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    auto& spy = RepaintSpy::watch (editor);
    editor.playheadPosition = 0.25f; // away from the handle that is looked at
    const juce::Colour white (0xffffffff);

    // moving a point and bending a segment both light the handle while the mouse is down
    struct Case
    {
        const char* gesture;
        juce::Point<float> press, drag;
        int litPoint;
    };
    const Case cases[] = {
        { "move", at (0.5f, 0.5f), at (0.5f, 0.6f), 1 },
        { "bend", at (0.75f, 0.6f), at (0.75f, 0.5f), 1 }, // the bent segment lights its left point
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gesture);
        editor.mouseDown (mouseEventAt (editor, c.press));
        editor.mouseDrag (dragEventAt (editor, c.drag));
        const auto handle = editor.pointPosition (curve.points[(size_t) c.litPoint]);
        EXPECT_EQ (pixelAt (editor, handle), white);

        spy.areas.clear();
        editor.mouseUp (mouseEventAt (editor, c.drag));
        // the release asks for a repaint that covers the handle, so it does not stay lit
        EXPECT_TRUE (spy.asked().contains (handle.toInt())) << spy.asked().toString();
        EXPECT_NE (pixelAt (editor, handle), white);
    }
}

TEST_F (CurveEditorFixture, DeleteAndBackspaceRemoveTheSelectedMiddlePointOnly)
{
    struct Case
    {
        float clickedX; // which point is clicked before the key
        int key;
        size_t pointsAfter;
        int editsAfter;
    };
    const Case cases[] = {
        { 0.5f, juce::KeyPress::deleteKey, 2, 1 }, { 0.5f, juce::KeyPress::backspaceKey, 2, 1 },
        { 0.0f, juce::KeyPress::deleteKey, 3, 0 }, { 1.0f, juce::KeyPress::backspaceKey, 3, 0 },
        { 0.5f, juce::KeyPress::escapeKey, 3, 0 }, { 0.75f, juce::KeyPress::deleteKey, 3, 0 }, // empty space: nothing selected
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.clickedX) + " key " + juce::String (c.key));
        curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
        edits = 0;
        const float y = c.clickedX == 0.75f ? 0.1f : c.clickedX;
        editor.mouseDown (mouseEventAt (editor, at (c.clickedX, y)));
        editor.mouseUp (mouseEventAt (editor, at (c.clickedX, y)));
        const bool used = editor.keyPressed (juce::KeyPress (c.key));
        EXPECT_EQ (curve.points.size(), c.pointsAfter);
        EXPECT_EQ (edits, c.editsAfter);
        EXPECT_EQ (used, c.editsAfter > 0); // keys it does not use go on to the host
    }

    // the selection goes with the removed point: a second Delete removes nothing more
    curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.3f, 0.0f }, { 0.6f, 0.6f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    editor.mouseDown (mouseEventAt (editor, at (0.3f, 0.3f)));
    editor.mouseUp (mouseEventAt (editor, at (0.3f, 0.3f)));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (curve.points.size(), 3u);
    EXPECT_TRUE (editor.getWantsKeyboardFocus());

    // a point moved after it was clicked is still the one Delete removes
    editor.mouseDown (mouseEventAt (editor, at (0.6f, 0.6f)));
    editor.mouseDrag (mouseEventAt (editor, at (0.7f, 0.2f)));
    editor.mouseUp (mouseEventAt (editor, at (0.7f, 0.2f)));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (curve.points.size(), 2u);

    // the selection belongs to the curve it was made on: after the panel shows
    // another slot, or a restore rewrote the points, Delete removes nothing
    curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    ScrubCurve otherSlot;
    otherSlot.points = curve.points;
    editor.mouseDown (mouseEventAt (editor, at (0.5f, 0.5f)));
    editor.mouseUp (mouseEventAt (editor, at (0.5f, 0.5f)));
    editor.curve = &otherSlot;
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (otherSlot.points.size(), 3u);
    editor.curve = &curve;
    curve.points[1] = { 0.4f, 0.9f, 0.0f };
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (curve.points.size(), 3u);
}

TEST_F (CurveEditorFixture, TheHandleUnderTheMouseLiftsAndOnlyItIsRepainted)
{
    curve.points = { { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
    auto& spy = RepaintSpy::watch (editor);
    const auto handle = at (0.5f, 0.5f);
    // just outside a resting handle, inside a lifted one
    const auto rim = handle.translated (CurveEditor::handleDiameter / 2.0f + 0.5f, 0.0f);
    const auto resting = pixelAt (editor, rim);

    editor.mouseMove (mouseEventAt (editor, handle.translated (3.0f, 0.0f)));
    EXPECT_NE (pixelAt (editor, rim), resting);
    const auto asked = spy.asked();
    EXPECT_TRUE (asked.contains (handle.toInt()));
    EXPECT_LT (asked.getWidth(), 30) << asked.toString();

    spy.areas.clear();
    editor.mouseExit (mouseEventAt (editor, { 1.0f, 1.0f }));
    EXPECT_EQ (pixelAt (editor, rim), resting);
    EXPECT_TRUE (spy.asked().contains (handle.toInt()));
}

TEST_F (CurveEditorFixture, TheTooltipSaysHowToAddRemoveAndBendPoints)
{
    const auto tip = editor.getTooltip().toLowerCase();
    for (auto* word : { "add", "remove", "bend", "delete" })
        EXPECT_TRUE (tip.contains (word)) << word;
}
