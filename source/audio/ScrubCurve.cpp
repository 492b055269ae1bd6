/*
 * Keeps a scrub curve's list of points in order of x while it is loaded and edited. Loading a
 * stored tree ends in setPoints, which filters, sorts and caps the list. The edits then change
 * single points by index without sorting again, so each has to preserve that order itself.
 * evaluateScrubCurve depends on it, since it walks the points from the left to find a segment.
 */
#include "audio/ScrubCurve.h"
#include "state/StateIDs.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

void ScrubCurve::fromValueTree (const juce::ValueTree& curveNode)
{
    // a curve needs two points; fewer is a damaged or empty curve
    if (! curveNode.isValid() || curveNode.getNumChildren() < 2)
    {
        setDefault();
        return;
    }

    std::vector<Point> read;
    read.reserve ((size_t) curveNode.getNumChildren());
    for (const auto& child : curveNode)
    {
        // A missing property reads as 0, so an incomplete point still counts as a point.
        const auto x = (double) child.getProperty (StateIDs::pointX, 0.0);
        const auto y = (double) child.getProperty (StateIDs::pointY, 0.0);
        const auto c = (double) child.getProperty (StateIDs::pointCurvature, 0.0);
        read.push_back ({ (float) x, (float) y, (float) c });
    }
    setPoints (std::move (read));
}

void ScrubCurve::setPoints (std::vector<Point> read)
{
    // nan or inf would break the sort and reach the audio thread: such points are skipped
    read.erase (std::remove_if (read.begin(), read.end(),
                                [] (const Point& p)
                                { return ! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.c)); }),
                read.end());

    // Counted again because the filter may have dropped points: three points of which two hold nan
    // leave one, which is no curve.
    if (read.size() < 2)
    {
        setDefault();
        return;
    }

    std::sort (read.begin(), read.end(), [] (const Point& a, const Point& b) { return a.x < b.x; });
    if (read.size() > (size_t) maxPoints)
        read.resize ((size_t) maxPoints); // only the points with the smallest x are kept
    points = std::move (read);
}

bool ScrubCurve::isDefault() const noexcept
{
    const auto reference = defaultPoints();
    // Given both ends of both ranges, std::equal also returns false when the number of points
    // differs.
    return std::equal (points.begin(), points.end(), reference.begin(), reference.end(),
                       [] (const Point& a, const Point& b) { return a.x == b.x && a.y == b.y && a.c == b.c; });
}

int ScrubCurve::insertPoint (float x, float y)
{
    if (! std::isfinite (x) || ! std::isfinite (y) || points.size() >= (size_t) maxPoints)
        return -1;
    const Point added { juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y), 0.0f };
    // upper_bound places the new point after those with the same x: adding 0.5 to points at 0, 0.5
    // and 1 returns index 2.
    const auto before =
        std::upper_bound (points.begin(), points.end(), added.x, [] (float value, const Point& p) { return value < p.x; });
    // insert first: it may move the points, and begin() must be taken after it
    const auto inserted = points.insert (before, added);
    return (int) std::distance (points.begin(), inserted);
}

bool ScrubCurve::removePoint (int index)
{
    // Both end points are refused, so removal cannot take a curve below two points.
    if (index <= 0 || index >= (int) points.size() - 1)
        return false;
    points.erase (points.begin() + index);
    return true;
}

bool ScrubCurve::movePoint (int index, float x, float y)
{
    const int count = (int) points.size();
    if (! juce::isPositiveAndBelow (index, count) || ! std::isfinite (x) || ! std::isfinite (y))
        return false;
    auto& p = points[(size_t) index];
    const auto before = p;
    p.y = juce::jlimit (0.0f, 1.0f, y);
    if (index == 0)
        p.x = 0.0f;
    else if (index == count - 1)
        p.x = 1.0f;
    else
    {
        // An inner point stays between its neighbours, which keeps the list sorted: with
        // neighbours at 0.2 and 0.6, x = 0.9 lands minPointGap below 0.6.
        const float lower = points[(size_t) index - 1].x + minPointGap;
        const float upper = points[(size_t) index + 1].x - minPointGap;
        // neighbours closer than two gaps: the lower bound wins, as it always has
        p.x = x < lower ? lower : (x > upper ? upper : x);
    }
    return p.x != before.x || p.y != before.y;
}

bool ScrubCurve::bendSegment (int index, float curvature)
{
    // A segment is addressed by its left point, so the last point has none to bend.
    if (index < 0 || index + 1 >= (int) points.size() || ! std::isfinite (curvature))
        return false;
    auto& c = points[(size_t) index].c;
    const float bent = juce::jlimit (-1.0f, 1.0f, curvature);
    const bool changed = bent != c;
    c = bent;
    return changed;
}

int ScrubCurve::segmentAt (float x) const noexcept
{
    // A point shared by two segments belongs to the left one: with points at 0, 0.5 and 1, x = 0.5
    // gives 0.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].x <= x && x <= points[i + 1].x)
            return (int) i;
    return -1;
}
