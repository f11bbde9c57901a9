/*
 * Turns a pen stroke over the plot into what the drawing fit reads: points are gathered no closer
 * than 3 px, stretches that travel backward against the stroke's overall direction become loops,
 * loops that overlap or nearly touch are merged, and the remaining segments are sampled into
 * per-column dB targets with gaps bridged. The loop flags from findStrokeLoops must be passed to
 * sampleStrokeTarget so that loop points stay out of the target, and isLoopIsolated checks a loop
 * against that target's sampled columns only.
 */
#include "editor/eq/DrawStroke.h"

#include "editor/eq/TableRange.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// Points within this distance of the last kept point are dropped, so a slow pen does not pile up
// points.
constexpr float minPointSpacing = 3.0f;
constexpr float minLoopDepth = 12.0f; // less backward travel is a shaky pen, not a loop
constexpr float loopSpanSlack = 4.0f; // neighbouring points this close to a loop's x range belong to it
// Loops whose x ranges are separated by no more than this are merged into one.
constexpr float loopMergeGap = 8.0f;
// Columns on each side of a loop's span that must hold no sampled target for the loop to count as
// standing alone.
constexpr int isolationColumns = 12;
// A drawn target goes no further than a band's gain can.
const TableRange targetLimits = bandRange (BandParameterIds::gain);

/** The loop spanning points first..last, its x range already known. */
StrokeLoop describeLoop (const std::vector<juce::Point<float>>& stroke, int first, int last, float minX, float maxX, float depth,
                         float zeroDbY)
{
    StrokeLoop loop;
    loop.depth = depth;
    loop.minX = minX;
    loop.maxX = maxX;

    // The farthest point is the first one seen at the greatest distance from the 0 dB line, since
    // later points replace it only when strictly farther.
    float nearest = std::abs (stroke[(size_t) first].y - zeroDbY), farthest = nearest;
    loop.farY = stroke[(size_t) first].y;
    for (int i = first; i <= last; ++i)
    {
        const float d = std::abs (stroke[(size_t) i].y - zeroDbY);
        nearest = std::min (nearest, d);
        if (d > farthest)
        {
            farthest = d;
            loop.farY = stroke[(size_t) i].y;
        }
    }

    // The tip is the part away from the 0 dB line, the base the part near it; a tip left of its
    // base reads as content pulled early.
    const float split = (nearest + farthest) / 2.0f;
    double farSum = 0.0, nearSum = 0.0;
    int farCount = 0, nearCount = 0;
    for (int i = first; i <= last; ++i)
    {
        const auto& p = stroke[(size_t) i];
        if (std::abs (p.y - zeroDbY) > split)
        {
            farSum += p.x;
            ++farCount;
        }
        else
        {
            nearSum += p.x;
            ++nearCount;
        }
    }
    // With every point on one side of the split, orientation stays 1.
    loop.orientation = (farCount > 0 && nearCount > 0 && nearSum / nearCount > farSum / farCount) ? -1 : 1;
    return loop;
}
} // namespace

bool addDrawPoint (std::vector<juce::Point<float>>& stroke, juce::Point<float> point, const juce::Rectangle<float>& plot)
{
    // The upper bound is never below the lower one, so a plot of negative size still clamps to its
    // origin.
    const juce::Point<float> p { std::clamp (point.x, plot.getX(), std::max (plot.getX(), plot.getRight())),
                                 std::clamp (point.y, plot.getY(), std::max (plot.getY(), plot.getBottom())) };
    if (! stroke.empty() && stroke.back().getDistanceFrom (p) <= minPointSpacing)
        return false;
    stroke.push_back (p);
    return true;
}

StrokeLoops findStrokeLoops (const std::vector<juce::Point<float>>& stroke, float zeroDbY)
{
    const int n = (int) stroke.size();
    StrokeLoops result;
    result.isLoopPoint.assign ((size_t) n, false);
    if (n < 2)
        return result;

    // Loops are found against the stroke's overall direction: a stroke ending left of where it
    // began runs right to left.
    const float dir = stroke.back().x >= stroke.front().x ? 1.0f : -1.0f;
    const auto x = [&] (int i) { return stroke[(size_t) i].x; };
    int l = 1;
    while (l < n)
    {
        // Backward steps of up to 0.5 px are taken as jitter and passed over.
        if ((x (l) - x (l - 1)) * dir >= -0.5f)
        {
            ++l;
            continue;
        }

        const int turn = l - 1;
        float depth = 0.0f;
        int m = l;
        // The loop runs until the stroke comes back past the x where it turned, and its depth is
        // the farthest it went behind that x; for example, turning at x = 200 and reaching x = 180
        // before returning gives a depth of 20, enough for a loop.
        for (; m < n && (x (m) - x (turn)) * dir < 0.0f; ++m)
            depth = std::max (depth, (x (turn) - x (m)) * dir);

        if (depth > minLoopDepth)
        {
            // A stroke that ends still behind the turn closes its loop at the last point.
            const int end = std::min (m, n - 1);
            float minX = x (turn), maxX = x (turn);
            for (int i = turn; i <= end; ++i)
            {
                minX = std::min (minX, x (i));
                maxX = std::max (maxX, x (i));
            }
            const auto within = [&] (int i) { return x (i) >= minX - loopSpanSlack && x (i) <= maxX + loopSpanSlack; };
            int first = turn, last = end;
            while (first > 0 && within (first - 1))
                --first;
            while (last < n - 1 && within (last + 1))
                ++last;
            for (int i = first; i <= last; ++i)
                result.isLoopPoint[(size_t) i] = true;
            result.loops.push_back (describeLoop (stroke, first, last, minX, maxX, depth, zeroDbY));
        }
        // The scan resumes where the stroke came back past the turn, and always moves on by at
        // least one point.
        l = std::max (m, l + 1);
    }
    return result;
}

std::vector<StrokeLoop> mergeStrokeLoops (std::vector<StrokeLoop> loops)
{
    // Sorting by left edge lets each loop merge only into the last kept one; the merged loop keeps
    // the first loop's minX and the deepest loop's depth, orientation and far point.
    std::stable_sort (loops.begin(), loops.end(), [] (const StrokeLoop& a, const StrokeLoop& b) { return a.minX < b.minX; });
    std::vector<StrokeLoop> merged;
    for (const auto& loop : loops)
    {
        if (merged.empty() || loop.minX > merged.back().maxX + loopMergeGap)
        {
            merged.push_back (loop);
            continue;
        }
        auto& into = merged.back();
        into.maxX = std::max (into.maxX, loop.maxX);
        if (loop.depth > into.depth)
        {
            into.depth = loop.depth;
            into.orientation = loop.orientation;
            into.farY = loop.farY;
        }
    }
    return merged;
}

int strokeColumnFor (float x, const juce::Rectangle<float>& plot) noexcept
{
    // An x at the plot's right edge would give fitPointCount and is clamped to the last column.
    return std::clamp ((int) ((x - plot.getX()) / plot.getWidth() * (float) fitPointCount), 0, fitPointCount - 1);
}

StrokeTarget sampleStrokeTarget (const std::vector<juce::Point<float>>& stroke, const std::vector<bool>& isLoopPoint,
                                 const juce::Rectangle<float>& plot, const DisplayRange& range)
{
    StrokeTarget target;
    for (size_t m = 1; m < stroke.size(); ++m)
    {
        // A segment touching any loop point adds nothing, so the loops do not pull the followed
        // response.
        if (isLoopPoint[m - 1] || isLoopPoint[m])
            continue;
        const auto a = stroke[m - 1], b = stroke[m];
        // Steps are about one pixel long, so no column the segment crosses is missed.
        const int steps = std::max ((int) a.getDistanceFrom (b), 1);
        for (int i = 0; i <= steps; ++i)
        {
            const auto p = a + (b - a) * ((float) i / (float) steps);
            const int k = strokeColumnFor (p.x, plot);
            const double db = targetLimits.clip ((double) yToDb (p.y, plot, range));
            // Where the pen crosses a column more than once, the value furthest from 0 dB wins.
            if (! target.sampled[(size_t) k] || std::abs (db) > std::abs (target.db[(size_t) k]))
            {
                target.db[(size_t) k] = db;
                target.sampled[(size_t) k] = true;
            }
        }
    }

    // Columns the pen skipped between two it reached are filled by a straight line.
    target.mask = target.sampled;
    int previous = -1;
    for (int k = 0; k < fitPointCount; ++k)
    {
        if (! target.sampled[(size_t) k])
            continue;
        for (int g = previous + 1; previous >= 0 && g < k; ++g)
        {
            // Example: sampled columns 2 at 4 dB and 6 at 0 dB give column 4 t = 0.5 and 2 dB.
            // Columns before the first or after the last sampled one stay unmasked.
            const double t = (double) (g - previous) / (double) (k - previous);
            target.db[(size_t) g] = target.db[(size_t) previous] + t * (target.db[(size_t) k] - target.db[(size_t) previous]);
            target.mask[(size_t) g] = true;
        }
        previous = k;
    }
    return target;
}

bool isLoopIsolated (const StrokeLoop& loop, const StrokeTarget& target, const juce::Rectangle<float>& plot) noexcept
{
    const int from = std::max (strokeColumnFor (loop.minX, plot) - isolationColumns, 0);
    const int to = std::min (strokeColumnFor (loop.maxX, plot) + isolationColumns, fitPointCount - 1);
    // Bridged columns do not count here, since only sampled ones are checked.
    for (int k = from; k <= to; ++k)
        if (target.sampled[(size_t) k])
            return false;
    return true;
}
} // namespace vesk
