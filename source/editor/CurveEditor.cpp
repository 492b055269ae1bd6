/*
 * Draws a sample slot's scrub curve over its waveform and turns mouse and key input into edits of
 * that curve. A press picks a point or a segment, drags send edits built from the pointer's place,
 * and the release ends the gesture. Each edit passes through applyEdit and then curveEdited,
 * between a start and a finish callback, so a listener can treat a whole drag as one step. Since
 * the curve can be swapped or changed from outside, stored indices are checked against its present
 * size before they are used on it.
 */
#include "editor/CurveEditor.h"

#include "audio/SampleScrubEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
const juce::Colour backgroundColour { 0xff15171c };
const juce::Colour plotColour { 0xff0d0e12 };
const juce::Colour gridColour { 0xff20242c };
const juce::Colour waveformColour { 0x33e8951c }; // the accent colour at 20 % opacity
const juce::Colour curveColour { 0xffe8951c };
const juce::Colour handleColour { 0xffffc36b };
const juce::Colour selectedHandleColour { 0xffffffff };
const juce::Colour handleRingColour { 0xff7a3e00 };
const juce::Colour selectedRingColour { 0xffffffff };
constexpr float hoveredHandleBrightness = 0.35f;
const juce::Colour playheadColour { 0xffffd24a };
const juce::Colour idlePlayheadColour { 0x55ffd24a };
const juce::Colour frameColour { 0xff2a2e38 };

constexpr float cornerRadius = 6.0f;
constexpr float curveThickness = 2.0f;
constexpr float handleRingThickness = 1.5f;
constexpr float dropOutlineThickness = 2.0f;
// The grid loops start at 1 and stop before this count, so 8 divisions draw 7 lines and the frame
// serves as the outer two.
constexpr int verticalGridDivisions = 8;
constexpr int horizontalGridDivisions = 4;
// dragging by half the plot height bends a segment across the whole -1 … 1 range
constexpr float bendPerPlotHeight = 2.0f;

} // namespace

juce::Path makeCurvePath (const ScrubCurve& curve, juce::Rectangle<float> plot)
{
    // Sampling the snapshot rather than the points keeps bends and the point limit the same as in
    // playback.
    const auto snapshot = makeCurveSnapshot (curve);
    // The minimum of 2 also keeps the division by columns valid for a plot of no width.
    const int columns = juce::jmax (2, (int) plot.getWidth());
    auto yOf = [&] (float x) { return plot.getBottom() - (float) evaluateScrubCurve (snapshot, x) * plot.getHeight(); };

    juce::Path path;
    // A path stores a marker and two coordinates for each point, hence three values for each of
    // the columns + 1 points.
    path.preallocateSpace (3 * (columns + 1));
    path.startNewSubPath (plot.getX(), yOf (0.0f));
    // Counting up to and including columns makes the last x exactly 1, so the line reaches the
    // right edge. A plot 200 pixels wide gets 200 segments, each 0.005 of the loop.
    for (int j = 1; j <= columns; ++j)
    {
        const float x = (float) j / (float) columns;
        path.lineTo (plot.getX() + x * plot.getWidth(), yOf (x));
    }
    return path;
}

std::vector<float> computeWaveformPeaks (const juce::AudioBuffer<float>* sample, int rows)
{
    if (sample == nullptr || sample->getNumSamples() < 1)
        return {};

    rows = juce::jmax (1, rows);
    std::vector<float> peaks ((size_t) rows, 0.0f);
    const int frames = sample->getNumSamples();
    const int channels = sample->getNumChannels();
    // Frames without channels give silent rows, not the empty result that stands for "no sample".
    if (channels < 1)
        return peaks;

    // A fractional step spreads the remainder over the rows. With 1000 frames and 300 rows it is
    // 3.33: row 0 reads frames 0 to 3, row 1 frames 3 to 6. With fewer frames than rows, the extra
    // frame below keeps a row from being empty: 2 frames over 4 rows give row 0 the range 0 to 1.
    const double step = (double) frames / (double) rows;
    for (int i = 0; i < rows; ++i)
    {
        const int start = (int) (i * step);
        // one frame more than the row's share, so neighbouring rows overlap by one frame
        const int end = juce::jmin ((int) ((i + 1) * step) + 1, frames);
        float peak = 0.0f;
        if (end > start)
            for (int ch = 0; ch < channels; ++ch)
            {
                // The larger magnitude of the two extremes is the peak: a range from -0.8 to 0.5
                // counts as 0.8.
                const auto range = juce::FloatVectorOperations::findMinAndMax (sample->getReadPointer (ch, start), end - start);
                peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
            }
        // a NaN in the file must not reach the drawing
        peaks[(size_t) i] = std::isfinite (peak) ? juce::jlimit (0.0f, 1.0f, peak) : 0.0f;
    }
    return peaks;
}

int playheadColumn (float position, float innerWidth) noexcept
{
    // NaN has to be caught before the limit, since its comparisons are all false and it would pass
    // through to the integer cast. A position of 0.5 over a width of 300 gives column 160.
    const float clamped = std::isnan (position) ? 0.0f : juce::jlimit (0.0f, 1.0f, position);
    return (int) (clamped * innerWidth + (float) CurveEditor::plotInset);
}

CurveEditor::CurveEditor()
{
    // The rounded corners leave some pixels unpainted, so the parent has to draw behind this
    // component.
    setOpaque (false);
    // a click on the curve gives it Delete and Backspace
    setWantsKeyboardFocus (true);
    setTooltip ("Scrub curve: left to right is the loop, bottom to top the sample.\n"
                "Double-click to add a point. Drag a point to move it.\n"
                "Double-click a point, or click it and press Delete, to remove it (the end points stay).\n"
                "Drag a line up or down to bend it.");
}

float CurveEditor::innerWidth() const noexcept
{
    return (float) juce::jmax (0, getWidth() - 2 * plotInset);
}

float CurveEditor::innerHeight() const noexcept
{
    return (float) juce::jmax (0, getHeight() - 2 * plotInset);
}

juce::Point<float> CurveEditor::pointPosition (const ScrubCurve::Point& p) const noexcept
{
    const float inset = (float) plotInset;
    // Screen y grows downwards while curve y grows upwards, hence the subtraction. With a 300 by
    // 200 plot, the point (0.5, 0.25) lands at (160, 160). timeAt and valueAt are the inverse and
    // must change along with this.
    return { inset + p.x * innerWidth(), inset + innerHeight() - p.y * innerHeight() };
}

void CurveEditor::rebuildWaveformPeaks()
{
    // One row for each pixel of plot height. Assigning a new sample does not refresh the rows;
    // until this runs again, paint shows the old ones.
    peaks = computeWaveformPeaks (sample.get(), (int) juce::jmax (0.0f, (float) getHeight() - 2.0f * plotInset));
}

void CurveEditor::resized()
{
    rebuildWaveformPeaks();
}

void CurveEditor::paint (juce::Graphics& g)
{
    const float inset = (float) plotInset;
    const float innerW = innerWidth();
    const float innerH = innerHeight();
    const juce::Rectangle<float> plot (inset, inset, innerW, innerH);

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
    g.setColour (plotColour);
    g.fillRect (plot);

    g.setColour (gridColour);
    // Dropping the fraction puts each line on a whole pixel, so it stays sharp: the first of 8
    // divisions over 300 pixels falls at 47.5 and is drawn at 47.
    if (innerH > 0.0f)
        for (int k = 1; k < verticalGridDivisions; ++k)
            g.fillRect ((float) (int) ((float) k / verticalGridDivisions * innerW + inset), inset, 1.0f, innerH);
    if (innerW > 0.0f)
        for (int k = 1; k < horizontalGridDivisions; ++k)
            g.fillRect (inset, (float) (int) ((float) k / horizontalGridDivisions * innerH + inset), innerW, 1.0f);

    if (! peaks.empty())
    {
        g.setColour (waveformColour);
        const float rows = (float) peaks.size();
        // Each row is mirrored about the vertical centre line, so a peak of 1 fills the full
        // width.
        const float half = innerW / 2.0f;
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const float a = peaks[i] * half;
            if (a > 0.0f)
            {
                const float y = (float) (int) (inset + innerH - (float) i / rows * innerH);
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (inset + half - a, y, inset + half + a, y + 1.0f));
            }
        }
    }

    {
        if (curve != nullptr)
        {
            // The line goes first so that the handles lie on top of it.
            g.setColour (curveColour);
            g.strokePath (makeCurvePath (*curve, plot), juce::PathStrokeType (curveThickness));

            for (size_t i = 0; i < curve->points.size(); ++i)
            {
                const int index = (int) i;
                // During a bend dragIndex is the segment's left point, so that handle takes the
                // dragged colour as well.
                const bool dragged = index == dragIndex;
                // No handle lifts during a drag, even when the pointer crosses another one.
                const bool lifted = index == hoverIndex && dragMode == notDragging;
                const float diameter = lifted ? hoveredHandleDiameter : handleDiameter;
                const auto handle = juce::Rectangle<float> (diameter, diameter).withCentre (pointPosition (curve->points[i]));
                g.setColour (dragged ? selectedHandleColour
                                     : (lifted ? handleColour.brighter (hoveredHandleBrightness) : handleColour));
                g.fillEllipse (handle);
                g.setColour (index == selectedIndex && selectionIsCurrent() ? selectedRingColour : handleRingColour);
                g.drawEllipse (handle, handleRingThickness);
            }
        }
    }

    g.setColour (playheadActive ? playheadColour : idlePlayheadColour);
    if (innerH > 0.0f)
    {
        g.fillRect ((float) playheadColumn (playheadPosition, innerW), inset, 1.0f, innerH);
    }

    g.setColour (frameColour);
    g.drawRect (plot, 1.0f);

    // The outline is drawn last, moved inwards by half its thickness so that the component's edge
    // does not clip it.
    if (dropHighlight)
    {
        g.setColour (curveColour);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (dropOutlineThickness / 2.0f), cornerRadius,
                                dropOutlineThickness);
    }
}

int CurveEditor::hitPoint (juce::Point<float> mouse) const
{
    // Callers make sure that curve is not null. Where handles overlap, the one with the lower
    // index wins, even if another is nearer.
    for (size_t i = 0; i < curve->points.size(); ++i)
        if (mouse.getDistanceFrom (pointPosition (curve->points[i])) <= hitRadius)
            return (int) i;
    return -1;
}

float CurveEditor::timeAt (float mouseX) const noexcept
{
    // The limit lets a drag run past the plot and hold at its edge; the divisor of at least 1
    // covers a plot of no width.
    return juce::jlimit (0.0f, 1.0f, (mouseX - (float) plotInset) / juce::jmax (innerWidth(), 1.0f));
}

float CurveEditor::valueAt (float mouseY) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, ((float) plotInset + innerHeight() - mouseY) / juce::jmax (innerHeight(), 1.0f));
}

void CurveEditor::applyEdit (const CurveEdit& edit)
{
    // With editCurve set, the edit may run on a curve other than the one shown, so an edit uses
    // only its argument and values captured by copy. Callers read curve again afterwards.
    if (editCurve)
        editCurve (edit);
    else if (curve != nullptr)
        edit (*curve);
}

void CurveEditor::curveEdited()
{
    repaint();
    if (onCurveEdited)
        onCurveEdited();
}

void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    // Leaving before editOpen is set means that the release of a right click reports no finished
    // edit.
    if (e.mods.isPopupMenu())
    {
        if (onContextMenu)
            onContextMenu();
        return;
    }
    if (curve == nullptr)
        return;
    // Any other press opens the pair, even if nothing is changed in the end; mouseUp closes it.
    editOpen = true;
    if (onEditStarted)
        onEditStarted();

    const auto& points = curve->points;
    const int hit = hitPoint (e.position);

    // A double click arrives as a single press, its release, and then a press with a count of 2,
    // so its first half passes through this branch.
    if (e.getNumberOfClicks() < 2)
    {
        const int wasSelected = selectedIndex;
        selectedIndex = hit;
        // The curve's address and a copy of the point are kept beside the index, so that
        // selectionIsCurrent can tell when the index has come to mean something else.
        selectedCurve = curve;
        if (hit >= 0)
            selectedPoint = points[(size_t) hit];
        repaintHandle (wasSelected);
        if (hit >= 0)
        {
            dragMode = movingPoint;
            dragIndex = hit;
            repaintHandle (hit);
            return;
        }
        // Only the horizontal place counts here: a press at any height takes the segment above or
        // below it.
        const int segment = curve->segmentAt (timeAt (e.position.x));
        if (segment >= 0)
        {
            dragMode = bendingSegment;
            dragIndex = segment;
            // The bend is worked out from the values at the press, so rounding does not build up
            // over the drag and returning to the start height restores the old bend.
            dragStartY = e.position.y;
            dragStartCurvature = points[(size_t) segment].c;
        }
        return;
    }

    // a double click on a point removes it (the end points stay), elsewhere it adds one
    if (hit >= 0)
        applyEdit ([hit] (ScrubCurve& edited) { edited.removePoint (hit); });
    else
        applyEdit ([t = timeAt (e.position.x), v = valueAt (e.position.y)] (ScrubCurve& edited) { edited.insertPoint (t, v); });
    // Adding or removing shifts the later indices, so the selection is dropped. With no drag mode
    // set, further movement before the release does nothing.
    dragMode = notDragging;
    selectedIndex = -1;
    curveEdited();
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (curve == nullptr || dragMode == notDragging)
        return;

    const int count = (int) curve->points.size();
    const int index = dragIndex;
    if (dragMode == movingPoint)
    {
        // The curve may have become shorter since the press.
        if (! juce::isPositiveAndBelow (index, count))
            return;
        // The stored copy of the point has to follow the move; otherwise selectionIsCurrent would
        // see different coordinates and the ring would vanish.
        applyEdit ([index, t = timeAt (e.position.x), v = valueAt (e.position.y)] (ScrubCurve& edited)
                   { edited.movePoint (index, t, v); });
        // the moved point stays the selected one
        if (index == selectedIndex && curve == selectedCurve && juce::isPositiveAndBelow (index, (int) curve->points.size()))
            selectedPoint = curve->points[(size_t) index];
    }
    else
    {
        // A segment also needs its right-hand point.
        if (index < 0 || index + 1 >= count)
            return;
        // positive when the mouse moved up
        const float f = (dragStartY - e.position.y) / juce::jmax (innerHeight(), 1.0f);
        // In a plot 200 pixels high, dragging up by 50 gives f = 0.25 and a change of 0.5. A
        // rising segment goes from 0 to -0.5 and climbs early; a falling one goes to 0.5 and stays
        // high for longer. Both bulge upwards, and a flat segment counts as rising.
        const bool rising = curve->points[(size_t) index].y <= curve->points[(size_t) index + 1].y;
        // moving up bends the segment upwards whichever way it runs
        const float bent = rising ? dragStartCurvature - bendPerPlotHeight * f : dragStartCurvature + bendPerPlotHeight * f;
        applyEdit ([index, bent] (ScrubCurve& edited) { edited.bendSegment (index, bent); });
    }
    curveEdited();
}

void CurveEditor::mouseUp (const juce::MouseEvent&)
{
    const bool wasEditing = dragMode != notDragging;
    dragMode = notDragging;
    dragIndex = -1;
    // The flag is cleared before the callback runs, so one press reports its end only once.
    if (std::exchange (editOpen, false) && onEditFinished)
        onEditFinished();
    // the released handle goes back to its resting colour now, not at some later repaint
    if (wasEditing)
        repaint();
}

void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    const int hit = curve != nullptr ? hitPoint (e.position) : -1;
    // Most mouse moves end here without a repaint.
    if (hit == hoverIndex)
        return;
    // Both the handle left behind and the newly hovered one change size, so each is repainted.
    repaintHandle (hoverIndex);
    hoverIndex = hit;
    repaintHandle (hoverIndex);
}

void CurveEditor::mouseExit (const juce::MouseEvent&)
{
    repaintHandle (hoverIndex);
    hoverIndex = -1;
}

bool CurveEditor::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key travel on to other components.
    if (key != juce::KeyPress::deleteKey && key != juce::KeyPress::backspaceKey)
        return false;
    if (curve == nullptr || dragMode != notDragging)
        return false;
    // the end points hold the loop's start and end: they stay
    if (! selectionIsCurrent() || selectedIndex <= 0 || selectedIndex >= (int) curve->points.size() - 1)
        return false;
    // No mouse press surrounds this edit, so it reports its own start and finish.
    if (onEditStarted)
        onEditStarted();
    applyEdit ([index = selectedIndex] (ScrubCurve& edited) { edited.removePoint (index); });
    // The point's index now belongs to its successor. Both indices are reset before curveEdited,
    // so its listener finds no stale ones.
    selectedIndex = -1;
    hoverIndex = -1;
    curveEdited();
    if (onEditFinished)
        onEditFinished();
    return true;
}

bool CurveEditor::selectionIsCurrent() const
{
    if (curve == nullptr || curve != selectedCurve || ! juce::isPositiveAndBelow (selectedIndex, (int) curve->points.size()))
        return false;
    const auto& p = curve->points[(size_t) selectedIndex];
    // An exact comparison works because selectedPoint is a plain copy. The bend is left out, so
    // bending the segment keeps its point selected.
    return p.x == selectedPoint.x && p.y == selectedPoint.y;
}

void CurveEditor::repaintHandle (int i)
{
    if (curve == nullptr || i < 0)
        return;
    if (i >= (int) curve->points.size())
        return;
    const auto centre = pointPosition (curve->points[(size_t) i]);
    // Sized for the lifted handle plus its ring, 13 + 3 = 16 pixels, so the same area also wipes
    // the larger drawing when a handle drops back.
    const float side = hoveredHandleDiameter + 2.0f * handleRingThickness;
    repaint (juce::Rectangle<float> (side, side).withCentre (centre).getSmallestIntegerContainer().expanded (1));
}
