/*
 * Checks the EQ display's geometry helpers against numbers worked out for a 1032 × 522 editor: the
 * plot rectangle, the shown dB range, both axes and their inverses, the time-shift reach, where a
 * band's node is drawn, the summed and single-band curves, and grid-line snapping. Most tests are
 * case tables run under SCOPED_TRACE, so a failure names its case. The shared designPlot and
 * range12 are built once at namespace scope, and every later expectation is derived from them.
 */
#include "editor/eq/DisplayGeometry.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// Resolves to x 39, y 21, w 954, h 459: the 1032 × 522 design size less 78 px of width and 63 px
// of height for labels.
const auto designPlot = plotAreaFor (1032, 522);
// Shown as ±18 dB, 12 plus half again, so over 459 px each dB is 12.75 px and 0 dB sits at y
// 250.5.
const auto range12 = makeDisplayRange (12);

// Builds an enabled bell band; members not named take their default or zero values.
ResponseBand bell (double freq, double gain, double q)
{
    return { .enabled = true, .freq = freq, .gain = gain, .q = q, .shape = BandShape::bell };
}

TEST (DisplayGeometry, PlotAreaLeavesLabelMarginsAndNeverGoesNegative)
{
    struct Case
    {
        int width, height;
        float x, y, w, h;
    };
    // The margins stay at 39 and 21 for every size, and width and height are the size less 78 and
    // 63, floored at 0, so 60 × 50 and 0 × 0 both give an empty plot.
    const Case cases[] = {
        { 1032, 522, 39, 21, 954, 459 },
        { 1440, 700, 39, 21, 1362, 637 },
        { 60, 50, 39, 21, 0, 0 },
        { 0, 0, 39, 21, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto plot = plotAreaFor (c.width, c.height);
        EXPECT_EQ (plot, juce::Rectangle<float> (c.x, c.y, c.w, c.h));
    }
}

TEST (DisplayGeometry, StoredRangeIsClampedAndLeavesHalfAsHeadroom)
{
    struct Case
    {
        int stored, shown;
        float bottom, top;
    };
    // Stored ranges clamp to 6..30, and the axis spans ±1.5 times the shown range: 3 shows 6 (±9),
    // and 50 shows 30 (±45).
    const Case cases[] = { { 3, 6, -9, 9 }, { 6, 6, -9, 9 }, { 12, 12, -18, 18 }, { 30, 30, -45, 45 }, { 50, 30, -45, 45 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto r = makeDisplayRange (c.stored);
        EXPECT_EQ (r.rangeDb, c.shown);
        EXPECT_FLOAT_EQ (r.bottomDb, c.bottom);
        EXPECT_FLOAT_EQ (r.topDb, c.top);
        // The range's ±N lines sit a sixth of the plot height inside the edges.
        EXPECT_NEAR (dbToY ((float) c.shown, designPlot, r), 21.0f + 459.0f / 6.0f, 1.0e-3f);
    }
}

TEST (DisplayGeometry, FrequencyAxisIsLogarithmicFrom20HzTo20kHzAndClampsOutside)
{
    struct Case
    {
        double hz;
        float x;
    };
    // The axis spans three decades over 954 px, 318 px each: 632.455532 Hz is 20·√1000, the
    // geometric middle, at 39 + 477, and 2000 Hz is two decades in, at two thirds of the width.
    const Case cases[] = {
        { 20.0, 39.0f }, { 632.455532, 39.0f + 477.0f }, { 2000.0, 39.0f + 954.0f * 2.0f / 3.0f }, { 20000.0, 993.0f }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_NEAR (frequencyToX (c.hz, designPlot), c.x, 1.0e-3f);
        EXPECT_NEAR (xToFrequency (c.x, designPlot), c.hz, c.hz * 1.0e-5);
    }
    // Positions outside the plot clamp to the axis ends: x 0 gives 20 Hz, and x 1030, past the
    // right edge at 993, gives 20 kHz; a zero-width plot also gives 20 Hz.
    EXPECT_DOUBLE_EQ (xToFrequency (0.0f, designPlot), 20.0);
    EXPECT_NEAR (xToFrequency (1030.0f, designPlot), 20000.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (xToFrequency (50.0f, juce::Rectangle<float> (39.0f, 21.0f, 0.0f, 0.0f)), 20.0);
}

TEST (DisplayGeometry, GainAxisMapsBothWaysWithoutClamping)
{
    struct Case
    {
        float db, y;
    };
    // With ±18 dB over 459 px, 27 dB is 9 dB past the top, 9 × 12.75 = 114.75 px above y 21, and
    // -36 dB is 229.5 px below the bottom edge at 480; both round-trip through yToDb, so neither
    // direction clamps.
    const Case cases[] = {
        { 18.0f, 21.0f }, { 0.0f, 250.5f }, { -18.0f, 480.0f }, { 27.0f, 21.0f - 114.75f }, { -36.0f, 480.0f + 229.5f }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_NEAR (dbToY (c.db, designPlot, range12), c.y, 1.0e-3f);
        EXPECT_NEAR (yToDb (c.y, designPlot, range12), c.db, 1.0e-4f);
    }
}

TEST (DisplayGeometry, TimeShiftReachesFurtherForLargerRanges)
{
    struct Case
    {
        float time, range, pixels;
    };
    // A time is taken as a fraction of its range and scaled by a reach of 105 px for ranges up to
    // 5, growing above that: 122.70 px at 20 and 143.25 px at 100, about 8.85 px per doubling.
    // Times past the range give the full reach (12 of 5 gives 105), and -50 of 100 gives half of
    // -143.25.
    const Case cases[] = {
        { 5.0f, 5.0f, 105.0f },      { -5.0f, 5.0f, -105.0f },     { 2.5f, 5.0f, 52.5f },
        { 12.0f, 5.0f, 105.0f }, // beyond the range: a full move
        { 5.0f, 0.0f, 105.0f }, // no range counts as 5
        { 1.0f, 2.0f, 52.5f }, // ranges below 5 reach no further than 5
        { 100.0f, 100.0f, 143.25f }, { -50.0f, 100.0f, -71.625f }, { 20.0f, 20.0f, 122.70f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.time) + " of " + juce::String (c.range));
        EXPECT_NEAR (veskShiftPixels (c.time, c.range), c.pixels, 0.02f);
    }
}

TEST (DisplayGeometry, NodeFollowsRawValuesShiftsWithTimeAndStaysInside)
{
    struct Case
    {
        const char* name;
        float freq, gain, time, range;
        int displayRange;
        float dx, dy; // expected offset from (frequencyToX (freq), dbToY (gain)) unless pinned below
        float pinnedX, pinnedY; // 0 when not pinned
    };
    // A shifted node is also lifted by 12% of its horizontal move in either direction: 105 px
    // gives 12.6 px up, and half of range 20's 122.7 px reach, 61.35 px, gives 7.362. Pinned cases
    // hold the node 10 px inside the plot: x 49 and 983, y 31 under the top edge and 470 above the
    // bottom edge at 480.
    const Case cases[] = {
        { "AtRest", 1000, 6, 0, 5, 12, 0, 0, 0, 0 },
        { "FullyLateAtRange5", 1000, 6, 5, 5, 12, 105, -12.6f, 0, 0 },
        { "FullyEarlyAtRange5", 1000, -6, -5, 5, 12, -105, -12.6f, 0, 0 },
        { "HalfLateAtRange20", 1000, 0, 10, 20, 12, 61.35f, -7.362f, 0, 0 },
        { "At20HzTenInsideLeftEdge", 20, 0, 0, 5, 12, 0, 0, 49, 0 },
        { "At20kHzTenInsideRightEdge", 20000, 0, 0, 5, 12, 0, 0, 983, 0 },
        { "Plus30AtRange6TenBelowTop", 1000, 30, 0, 5, 6, 0, 0, 0, 31 },
        { "Minus30TenAboveBottom", 1000, -30, 0, 5, 12, 0, 0, 0, 470 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The node is placed by the raw values: modulation must not move it.
        const BandSnapshot band { .used = true,
                                  .freq = c.freq,
                                  .gain = c.gain,
                                  .time = c.time,
                                  .effectiveTime = 0.0f,
                                  .rangeValue = c.range,
                                  .modFreq = 5000.0f,
                                  .modGain = -12.0f };
        const auto r = makeDisplayRange (c.displayRange);
        // effectiveTime and the mod fields all differ from the raw values, so a node placed by
        // them would miss the expected x and y.
        const auto node = getNodePosition (band, designPlot, r);
        EXPECT_NEAR (node.x, c.pinnedX != 0 ? c.pinnedX : frequencyToX (c.freq, designPlot) + c.dx, 0.01f);
        EXPECT_NEAR (node.y, c.pinnedY != 0 ? c.pinnedY : dbToY (c.gain, designPlot, r) + c.dy, 0.01f);
    }
}

/** The curve point with the smallest y, i.e. the top of a boost. */
template <size_t N>
juce::Point<float> highestPoint (const std::array<juce::Point<float>, N>& points)
{
    // min_element returns the first of equal minima; it needs N > 0, since an empty array would
    // dereference end().
    return *std::min_element (points.begin(), points.end(), [] (auto a, auto b) { return a.y < b.y; });
}

TEST (DisplayGeometry, SummedCurvePeaksAtTheBandAndTimeMovesBendItWithFixedEnds)
{
    // A +6 dB Bell at 1 kHz and a +4 dB Bell at 25 Hz, each drawn at rest and fully late at range 5.
    const ResponseBand bands[] = { bell (1000, 6, 1), bell (25, 4, 1) };
    std::array<juce::Point<float>, summedCurveSize> rest, moved;
    const float noShift[] = { 0.0f, 0.0f };
    // Both bands get the same full late shift; the return value says whether the shifts bent the
    // curve, so the unshifted build must return false.
    const float late[] = { curveShiftPixels (5.0f, 5.0f), curveShiftPixels (5.0f, 5.0f) };
    EXPECT_FALSE (buildResponsePoints (bands, noShift, 2, designPlot, range12, rest));
    EXPECT_TRUE (buildResponsePoints (bands, late, 2, designPlot, range12, moved));

    const auto top = highestPoint (rest);
    EXPECT_NEAR (top.y, dbToY (6.0f, designPlot, range12), 0.05f);
    EXPECT_NEAR (top.x, frequencyToX (1000.0, designPlot), 1.0f);

    // The band's centre moves with its node: 105 px right and 12.6 px up.
    const auto movedTop = highestPoint (moved);
    EXPECT_NEAR (movedTop.x - top.x, 105.0f, 1.0f);
    EXPECT_NEAR (top.y - movedTop.y, 12.6f, 0.05f);

    // The ends stay where they were although the 25 Hz band is moved too.
    EXPECT_EQ (moved.front(), rest.front());
    EXPECT_EQ (moved.back(), rest.back());
    EXPECT_FLOAT_EQ (rest.front().x, designPlot.getX());
    EXPECT_FLOAT_EQ (rest.back().x, designPlot.getRight());

    // Far from both bands the curve is neither moved nor lifted.
    EXPECT_NEAR (moved[450].x, rest[450].x, 0.01f);
    EXPECT_NEAR (moved[450].y, rest[450].y, 0.01f);
}

TEST (DisplayGeometry, TinyTimesAndDisabledBandsDoNotBendTheCurve)
{
    ResponseBand bands[] = { bell (1000, 6, 1), bell (300, 6, 1) };
    bands[1].enabled = false;
    // The first band's shift of 0.04 of range 5 is too small to bend the curve and the second band
    // is disabled, so the call returns false and the top stays at 1 kHz.
    const float shifts[] = { curveShiftPixels (0.04f, 5.0f), curveShiftPixels (5.0f, 5.0f) };
    std::array<juce::Point<float>, summedCurveSize> points;
    EXPECT_FALSE (buildResponsePoints (bands, shifts, 2, designPlot, range12, points));
    EXPECT_NEAR (highestPoint (points).x, frequencyToX (1000.0, designPlot), 1.0f);
}

TEST (DisplayGeometry, BandCurveClampsIntoThePlotOnlyWhenAsked)
{
    const auto band = bell (1000, 30, 1); // above the +9 dB top of the 6 dB range
    const auto r = makeDisplayRange (6);
    std::array<juce::Point<float>, bandCurveSize> clamped, free;
    buildBandCurvePoints (band, 0.0f, true, designPlot, r, clamped);
    buildBandCurvePoints (band, 0.0f, false, designPlot, r, free);

    // Clamping pins the 30 dB top to the plot's top edge at y 21; unclamped, it lands near dbToY
    // (30), well above the plot.
    EXPECT_FLOAT_EQ (highestPoint (clamped).y, designPlot.getY());
    EXPECT_NEAR (highestPoint (free).y, dbToY (30.0f, designPlot, r), 0.5f);
    for (size_t k = 0; k < bandCurveSize; ++k)
    {
        // Point k sits at 20·1000^(k/256) Hz, evenly spaced on the log axis with k = 256 at 20
        // kHz; clamping changes only y.
        EXPECT_NEAR (free[k].x, frequencyToX (20.0 * std::pow (1000.0, k / 256.0), designPlot), 1.0e-3f);
        EXPECT_EQ (clamped[k].x, free[k].x);
    }

    // A bent bump keeps its ends and moves its top by the full shift.
    std::array<juce::Point<float>, bandCurveSize> bent;
    // A -105 px shift moves the bump's top 105 px left, while its first point stays at the left
    // edge on 0 dB.
    buildBandCurvePoints (bell (1000, 6, 1), -105.0f, true, designPlot, range12, bent);
    EXPECT_FLOAT_EQ (bent.front().x, designPlot.getX());
    EXPECT_NEAR (bent.front().y, dbToY (0.0f, designPlot, range12), 1.0e-3f);
    EXPECT_NEAR (highestPoint (bent).x, frequencyToX (1000.0, designPlot) - 105.0f, 2.0f);
}

TEST (DisplayGeometry, GridLinesSnapDownToPhysicalPixels)
{
    struct Case
    {
        float x, scale, snapped;
    };
    // For scales of 1 and above, the expected values equal floor(x·scale)/scale; for example, 10.7
    // at 2 gives floor(21.4)/2 = 10.5. At 0.25, both 10.3 and 11.3 must give 10.
    const Case cases[] = {
        { 10.3f, 1.0f, 10.0f }, { 10.7f, 2.0f, 10.5f }, { 10.3f, 1.5f, 10.0f }, { 10.3f, 0.25f, 10.0f }, { 11.3f, 0.25f, 10.0f }
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (snapToPhysicalPixel (c.x, c.scale), c.snapped) << c.x << " at " << c.scale;
}
} // namespace
} // namespace vesk
