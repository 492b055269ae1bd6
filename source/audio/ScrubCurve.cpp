#include "audio/ScrubCurve.h"
#include "state/StateIDs.h"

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
        const auto x = (double) child.getProperty (StateIDs::pointX, 0.0);
        const auto y = (double) child.getProperty (StateIDs::pointY, 0.0);
        const auto c = (double) child.getProperty (StateIDs::pointCurvature, 0.0);
        const Point point { (float) x, (float) y, (float) c };
        // nan or inf would break the sort and reach the audio thread: such points are skipped
        if (std::isfinite (point.x) && std::isfinite (point.y) && std::isfinite (point.c))
            read.push_back (point);
    }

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
