#include "editor/eq/DrawFit.h"
#include "editor/eq/FitSolver.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
using Point = juce::Point<float>;
using Stroke = std::vector<Point>;

const auto plot = plotAreaFor (1032, 522);
const auto range = makeDisplayRange (12);
const float zeroDbY = dbToY (0.0f, plot, range);

double bellShape (double f, double centre, double q)
{
    const double u = std::log2 (f / centre) * 2.0 * q;
    return std::exp (-0.5 * u * u);
}

/** Sends pen positions through the stroke model, as the display's press and drags do. */
Stroke draw (const std::vector<Point>& pen)
{
    Stroke stroke;
    for (const auto p : pen)
        addDrawPoint (stroke, p, plot);
    return stroke;
}

/** Pen positions tracing dB(f) across the whole plot, `step` px apart, in either direction. */
template <typename Curve>
std::vector<Point> trace (Curve dbAt, float step, bool rightToLeft = false)
{
    std::vector<Point> pen;
    for (float x = plot.getX(); x <= plot.getRight(); x += step)
        pen.push_back ({ x, dbToY ((float) dbAt (xToFrequency (x, plot)), plot, range) });
    if (rightToLeft)
        std::reverse (pen.begin(), pen.end());
    return pen;
}

/** A closed loop from its base to its tip and back, bulging up on the way out and down on the way
    back so that its x runs straight between base and tip; points about 5 px apart. */
std::vector<Point> loop (Point base, Point tip)
{
    const int steps = std::max (4, (int) (base.getDistanceFrom (tip) / 5.0f));
    std::vector<Point> pen;
    for (int s = 0; s <= steps; ++s)
    {
        const float t = (float) s / (float) steps;
        pen.push_back (base + (tip - base) * t + Point (0.0f, -8.0f * std::sin (juce::MathConstants<float>::pi * t)));
    }
    for (int s = steps - 1; s >= 0; --s)
    {
        const float t = (float) s / (float) steps;
        pen.push_back (base + (tip - base) * t + Point (0.0f, 8.0f * std::sin (juce::MathConstants<float>::pi * t)));
    }
    return pen;
}

void append (std::vector<Point>& pen, const std::vector<Point>& more)
{
    pen.insert (pen.end(), more.begin(), more.end());
}

std::vector<ResponseBand> asResponseBands (const DrawFitResult& fit)
{
    std::vector<ResponseBand> bands;
    for (int i = 0; i < fit.numBands; ++i)
    {
        const auto& b = fit.bands[(size_t) i];
        bands.push_back ({ .enabled = true, .freq = b.freq, .gain = b.gain, .q = b.q, .shape = BandShape::bell });
    }
    return bands;
}

TEST (DrawStroke, PenPositionsAreHeldInsideThePlotAndThinnedTo3Px)
{
    struct Step
    {
        Point pen;
        bool appended;
        Point stored;
    };
    const Step steps[] = {
        { { 500, 300 }, true, { 500, 300 } },
        { { 502, 300 }, false, {} },
        { { 503, 300 }, false, {} }, // 3 px is still within reach of the last point
        { { 503.5f, 300 }, true, { 503.5f, 300 } },
        { { 2000, -50 }, true, { 993, 21 } },
        { { 991, 22 }, false, {} },
        { { -10, 900 }, true, { 39, 480 } },
    };
    Stroke stroke;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.pen.toString());
        const auto before = stroke.size();
        EXPECT_EQ (addDrawPoint (stroke, s.pen, plot), s.appended);
        ASSERT_EQ (stroke.size(), before + (s.appended ? 1 : 0));
        if (s.appended)
            EXPECT_EQ (stroke.back(), s.stored);
    }
}

TEST (DrawFit, WrittenBandsFollowTheTracedCurve)
{
    struct Case
    {
        const char* name;
        double (*curve) (double f);
        double worstDb, rmsDb;
    };
    const Case cases[] = {
        { "Bell6dBAt1kQ1", [] (double f) { return 6.0 * bellShape (f, 1000.0, 1.0); }, 1.0, 0.2 },
        { "Wave5dB", [] (double f) { return 5.0 * std::sin (2.0 * std::log2 (f)); }, 0.75, 0.2 },
        // Fitted with one band below 0.5 dB, which is left out.
        { "ThreeBells",
          [] (double f)
          { return 7.0 * bellShape (f, 9852, 0.9) - 4.0 * bellShape (f, 9949, 1.9) + 2.5 * bellShape (f, 390, 3.8); },
          1.0, 0.2 },
        // Steep steps cannot be met by bells; the error spreads thin once the widths are refined.
        { "Plateau6dB200HzTo5kHz", [] (double f) { return f > 200.0 && f < 5000.0 ? 6.0 : 0.0; }, 4.0, 0.6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto stroke = draw (trace (c.curve, 4.0f));
        const auto fit = fitBandsToDrawing (stroke, plot, range);

        ASSERT_TRUE (fit.replacesBands);
        ASSERT_GT (fit.numBands, 0);
        for (int i = 0; i < fit.numBands; ++i)
        {
            EXPECT_EQ (fit.bands[(size_t) i].time, 0.0);
            EXPECT_GE (std::abs (fit.bands[(size_t) i].gain), 0.5);
        }
        const auto bands = asResponseBands (fit);
        double squares = 0.0;
        for (const auto p : stroke)
        {
            const double f = xToFrequency (p.x, plot);
            const double error = totalResponseDb (f, bands.data(), (int) bands.size()) - yToDb (p.y, plot, range);
            EXPECT_LE (std::abs (error), c.worstDb) << f << " Hz";
            squares += error * error;
        }
        EXPECT_LE (std::sqrt (squares / (double) stroke.size()), c.rmsDb);
    }
}

TEST (DrawFit, LoneLoopBecomesOneBandMovedInTimeByItsDepth)
{
    struct Case
    {
        const char* name;
        float tipDx; // tip x minus base x: the depth, and left (early) or right (late)
        float side; // +1 above 0 dB, -1 below
        double gainDb;
        double timeMs;
        bool leadIn = false; // the pen starts 7 px before the loop: too little to be a curve of its own
    };
    const Case cases[] = {
        { "LateShallowAbove", 30, 1, 2, 20.0 * 30 / 105 },
        { "EarlyShallowAbove", -30, 1, 2, -20.0 * 30 / 105 },
        { "LateBelow", 60, -1, -2, 20.0 * 60 / 105 },
        { "EarlyBelow", -60, -1, -2, -20.0 * 60 / 105 },
        { "LateBeyondFullDepth", 150, 1, 2, 20 },
        { "EarlyBeyondFullDepthBelow", -200, -1, -2, -20 },
        { "LateWithLeadIn", 40, 1, 2, 20.0 * 40 / 105, true },
        { "EarlyWithLeadIn", -40, -1, -2, -20.0 * 40 / 105, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Point base { 580.0f, zeroDbY - 4.0f * c.side };
        const Point tip { base.x + c.tipDx, zeroDbY - 70.0f * c.side };
        const float leftEdge = std::min (base.x, tip.x);
        std::vector<Point> pen;
        if (c.leadIn)
            pen = { { leftEdge - 7.0f, base.y }, { leftEdge - 3.5f, base.y } };
        append (pen, loop (base, tip));
        const auto fit = fitBandsToDrawing (draw (pen), plot, range);

        ASSERT_TRUE (fit.replacesBands);
        ASSERT_EQ (fit.numBands, 1);
        const auto& band = fit.bands[0];
        EXPECT_DOUBLE_EQ (band.gain, c.gainDb);
        EXPECT_NEAR (band.time, c.timeMs, 1.0e-3);
        EXPECT_NEAR (band.freq, xToFrequency ((base.x + tip.x) / 2.0f, plot), 0.01);
    }
}

TEST (DrawFit, LoopInsideADrawnLineIsMovedInTimeAndTheLineCarriesOnAcrossIt)
{
    // A +10 dB line, the pen jumping straight into a late loop and out of it again, so that nothing
    // but the loop is drawn over its span: the line's level is bridged across it, and the loop's
    // band is fitted together with the line.
    const float y = dbToY (10.0f, plot, range);
    std::vector<Point> pen;
    for (float x = 200; x <= 400; x += 4)
        pen.push_back ({ x, y });
    append (pen, loop ({ 460, y }, { 520, y - 40 }));
    for (float x = 580; x <= 800; x += 4)
        pen.push_back ({ x, y });
    const auto fit = fitBandsToDrawing (draw (pen), plot, range);

    int moved = 0;
    for (int i = 0; i < fit.numBands; ++i)
        if (fit.bands[(size_t) i].time != 0.0)
        {
            ++moved;
            EXPECT_NEAR (fit.bands[(size_t) i].time, 20.0 * 60 / 105, 1.0e-3);
            // The loop runs up to the pen's first point past its turn, here where it lands at 580.
            EXPECT_NEAR (fit.bands[(size_t) i].freq, xToFrequency ((460 + 580) / 2, plot), 0.01);
        }
    EXPECT_EQ (moved, 1);
    const auto bands = asResponseBands (fit);
    for (const float x : { 300.0f, 430.0f, 490.0f, 550.0f, 700.0f })
        EXPECT_NEAR (totalResponseDb (xToFrequency (x, plot), bands.data(), (int) bands.size()), 10.0, 1.0) << x;
}

TEST (DrawFit, PenGoingBackTwelvePixelsOrLessIsPartOfTheCurve)
{
    struct Case
    {
        float back;
        int timeMovedBands;
    };
    for (const auto c : { Case { 8, 0 }, Case { 12, 0 }, Case { 16, 1 }, Case { 40, 1 } })
    {
        SCOPED_TRACE (c.back);
        // A +5 dB line with the pen going back and forth once at x 400.
        std::vector<Point> pen;
        const float y = dbToY (5.0f, plot, range);
        for (float x = 300; x <= 400; x += 4)
            pen.push_back ({ x, y });
        for (float d = 4; d <= c.back; d += 4)
            pen.push_back ({ 400 - d, y - 2 });
        for (float x = 400 - c.back + 4; x <= 600; x += 4)
            pen.push_back ({ x, y - 4 });
        const auto fit = fitBandsToDrawing (draw (pen), plot, range);

        int moved = 0;
        for (int i = 0; i < fit.numBands; ++i)
            if (fit.bands[(size_t) i].time != 0.0)
            {
                ++moved;
                EXPECT_NEAR (std::abs (fit.bands[(size_t) i].time), 20.0 * c.back / 105.0, 1.0e-3);
            }
        EXPECT_EQ (moved, c.timeMovedBands);
        EXPECT_GT (fit.numBands, moved); // the line itself is fitted
    }
}

TEST (DrawFit, StrokeWithoutLoopsGivesTheSameBandsInEitherDirection)
{
    const auto wave = [] (double f)
    { return 4.0 * bellShape (f, 200, 1.5) - 5.0 * bellShape (f, 3000, 2) + 3.0 * bellShape (f, 12000, 0.8); };
    auto shaky = trace (wave, 5.0f);
    // A hand that slips back 10 px on the way.
    shaky.insert (shaky.begin() + 80, { shaky[79] + Point (-5, 1), shaky[79] + Point (-10, 2) });
    for (const auto& pen : { trace (wave, 5.0f), shaky })
    {
        auto backwards = pen;
        std::reverse (backwards.begin(), backwards.end());
        const auto forward = fitBandsToDrawing (draw (pen), plot, range);
        const auto reverse = fitBandsToDrawing (draw (backwards), plot, range);

        ASSERT_GT (forward.numBands, 1);
        ASSERT_EQ (forward.numBands, reverse.numBands);
        for (int i = 0; i < forward.numBands; ++i)
        {
            SCOPED_TRACE (i);
            const auto& a = forward.bands[(size_t) i];
            const auto& b = reverse.bands[(size_t) i];
            EXPECT_DOUBLE_EQ (a.freq, b.freq);
            EXPECT_NEAR (a.gain, b.gain, 1.0e-9);
            EXPECT_DOUBLE_EQ (a.q, b.q);
            EXPECT_EQ (a.time, 0.0);
            EXPECT_EQ (b.time, 0.0);
        }
    }
}

TEST (DrawFit, LoopsAtMostEightPixelsApartMakeOneBand)
{
    struct Case
    {
        float gap;
        int bands;
    };
    for (const auto c : { Case { 4, 1 }, Case { 8, 1 }, Case { 9, 2 }, Case { 20, 2 } })
    {
        SCOPED_TRACE (c.gap);
        // A late loop, the pen back along the base to the right of its tip, and a second late loop.
        const Point base1 { 500, zeroDbY - 4 }, tip1 { 560, zeroDbY - 60 };
        const Point base2 { tip1.x + c.gap, zeroDbY - 4 }, tip2 { base2.x + 50, zeroDbY - 60 };
        auto pen = loop (base1, tip1);
        for (float x = base1.x + 4; x < tip1.x; x += 4)
            pen.push_back ({ x, base1.y });
        const int hops = std::max (1, (int) (c.gap / 4));
        for (int i = 0; i < hops; ++i)
            pen.push_back ({ tip1.x + c.gap * (float) i / (float) hops, base1.y });
        append (pen, loop (base2, tip2));
        const auto fit = fitBandsToDrawing (draw (pen), plot, range);

        ASSERT_EQ (fit.numBands, c.bands);
        // The deeper first loop decides the time of a merged band.
        EXPECT_NEAR (fit.bands[0].time, 20.0 * 60 / 105, 1.0e-3);
        if (c.bands == 2)
            EXPECT_NEAR (fit.bands[1].time, 20.0 * 50 / 105, 1.0e-3);
        else
            EXPECT_NEAR (fit.bands[0].freq, xToFrequency ((base1.x + tip2.x) / 2.0f, plot), 0.01);
    }
}

TEST (DrawFit, TwentyFiveSharpPeaksGiveTwentyBands)
{
    std::vector<Point> pen;
    const float peakY = dbToY (12.0f, plot, range);
    for (int i = 0; i < 25; ++i)
    {
        const float x = plot.getX() + 10.0f + 37.0f * (float) i;
        pen.push_back ({ x, zeroDbY });
        pen.push_back ({ x + 5, peakY });
        pen.push_back ({ x + 10, zeroDbY });
    }
    const auto fit = fitBandsToDrawing (draw (pen), plot, range);
    ASSERT_EQ (fit.numBands, 20);
    for (int i = 0; i < fit.numBands; ++i)
    {
        EXPECT_GE (fit.bands[(size_t) i].gain, 0.5);
        EXPECT_LE (fit.bands[(size_t) i].gain, 30.0);
    }
}

TEST (DrawFit, StrokeThatCannotBeReadLeavesTheBandsAlone)
{
    struct Case
    {
        const char* name;
        std::vector<Point> pen;
        juce::Rectangle<float> area;
    };
    const Case cases[] = {
        { "NoPoint", {}, plot },
        { "TwoPoints", { { 300, 100 }, { 700, 400 } }, plot },
        { "ThreePointsOnOneSpot", { { 300, 100 }, { 301, 101 }, { 302, 100 } }, plot },
        { "FlatPlot", { { 100, 21 }, { 300, 21 }, { 500, 21 }, { 700, 21 } }, { 39, 21, 954, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stroke stroke;
        for (const auto p : c.pen)
            addDrawPoint (stroke, p, c.area);
        const auto fit = fitBandsToDrawing (stroke, c.area, range);
        EXPECT_FALSE (fit.replacesBands);
        EXPECT_EQ (fit.numBands, 0);
    }
}

TEST (FitSolver, BandsTheSystemCannotTellApartGetFiniteGainsWithinLimits)
{
    struct Case
    {
        const char* name;
        double targetDb; // the target is a bell of this gain where the bands sit
        int maskedColumns; // from column 0
        double freq, q; // every band at the same spot
        int count;
        double expectedSum; // of the gains
    };
    const Case cases[] = {
        { "TwoOnOneSpot", 6, fitPointCount, 1000, 1, 2, 6 },
        { "TwentyOnOneSpotAtFullScale", -30, fitPointCount, 1000, 0.3, 20, -30 },
        { "NothingToFit", 6, 0, 1000, 1, 3, 0 },
        { "AllFarFromTheTarget", 12, 10, 15000, 6, 2, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StrokeTarget target;
        for (int k = 0; k < c.maskedColumns; ++k)
        {
            target.db[(size_t) k] = c.targetDb * bellShape (FitSolver::fitFrequency (k), c.freq, c.q);
            target.mask[(size_t) k] = target.sampled[(size_t) k] = true;
        }
        auto solver = std::make_unique<FitSolver> (target);
        for (int b = 0; b < c.count; ++b)
            solver->addBand ({ c.freq, c.q, 0.0, false });
        const double error = solver->solveFitGains();

        EXPECT_TRUE (std::isfinite (error));
        double sum = 0.0;
        for (int b = 0; b < c.count; ++b)
        {
            const double g = solver->getBand (b).gain;
            ASSERT_TRUE (std::isfinite (g));
            EXPECT_LE (std::abs (g), FitSolver::gainLimitDb);
            EXPECT_NEAR (g, solver->getBand (0).gain, 1.0e-6); // identical bands share alike
            sum += g;
        }
        EXPECT_NEAR (sum, c.expectedSum, 0.05);
    }
}
} // namespace
} // namespace vesk
