#include "editor/modulation/CurveMath.h"
#include "processor/ModulationSources.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk
{
namespace
{
constexpr float xyStep = 0.00005f; // half of the fourth decimal
constexpr float curveStep = 0.0005f; // half of the third decimal

void expectPoints (const CurvePoints& actual, const CurvePoints& expected, const juce::String& context)
{
    ASSERT_EQ (actual.size(), expected.size()) << context;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_FLOAT_EQ (actual[i].x, expected[i].x) << context << " point " << i;
        EXPECT_FLOAT_EQ (actual[i].y, expected[i].y) << context << " point " << i;
        EXPECT_FLOAT_EQ (actual[i].curve, expected[i].curve) << context << " point " << i;
    }
}

//==============================================================================
TEST (CurveText, DefaultShapeReadsAndWritesAsItsText)
{
    const juce::String text = "0.0000,0.5000,0.000;0.2500,1.0000,0.000;0.7500,0.0000,0.000;1.0000,0.5000,0.000";
    EXPECT_EQ (formatCurvePoints (defaultCurvePoints()), text);
    expectPoints (parseCurvePoints (text), defaultCurvePoints(), text);
}

TEST (CurveText, WritesFixedDecimals)
{
    const std::pair<CurvePoints, juce::String> cases[] = {
        { {}, "" },
        { { { 0.12346f, 0.99996f, -0.25f } }, "0.1235,1.0000,-0.250" },
        { { { 1.0f, 0.0f, 1.0f }, { 0.5f, 0.25f, -1.0f } }, "1.0000,0.0000,1.000;0.5000,0.2500,-1.000" },
        // Exact halves round up, away from zero for negative values.
        { { { 0.03125f, 0.96875f, 0.0625f } }, "0.0313,0.9688,0.063" },
        { { { 0.5f, 0.5f, -0.0625f } }, "0.5000,0.5000,-0.063" },
        // A negative value keeps its sign even when it rounds to zero (and reads back as minus zero).
        { { { 0.5f, 0.5f, -0.0001f } }, "0.5000,0.5000,-0.000" },
        { { { 0.00004f, 0.2f, 0.0004f } }, "0.0000,0.2000,0.000" },
        { { { 0.3f, 0.7f, -0.9996f } }, "0.3000,0.7000,-1.000" },
    };
    for (const auto& [points, text] : cases)
        EXPECT_EQ (formatCurvePoints (points), text);
}

TEST (CurveText, ReadsMalformedItemsAsDefined)
{
    const std::pair<juce::String, CurvePoints> cases[] = {
        // Values are limited; a third field is the curvature; text order is kept, not sorted.
        { "1.5,-2;0.2,0.4,7", { { 1.0f, 0.0f, 0.0f }, { 0.2f, 0.4f, 1.0f } } },
        // An item with a single field and an empty item are skipped.
        { "0.3;;0,0.5;1,0.5", { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } } },
        // Text that is not a number reads 0, before the limits apply.
        { "abc,0.5;1,xyz,-5", { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.0f, -1.0f } } },
        { "nan,NaN,nan;inf,-inf,1e999", { { 0.0f, 0.0f, 0.0f }, { 1.0f, 0.0f, 1.0f } } },
        // Fields past the third are ignored; a number followed by junk reads as the number.
        { "0,0.1,0.2,9,9;1,1", { { 0.0f, 0.1f, 0.2f }, { 1.0f, 1.0f, 0.0f } } },
        { " 0.25 , 0.75 ;1e-1,2e-1,-3e-1x", { { 0.25f, 0.75f, 0.0f }, { 0.1f, 0.2f, -0.3f } } },
        // Two empty fields are still two fields.
        { ",;1,1", { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } } },
        // Fewer than two points: the default shape.
        { "", defaultCurvePoints() },
        { "0.3", defaultCurvePoints() },
        { "0.5,0.5", defaultCurvePoints() },
        { "0,1;", defaultCurvePoints() },
        { "1.5,-2;0.3;;", defaultCurvePoints() },
        { ";;;", defaultCurvePoints() },
        // Quotes group nothing: they are junk around the numbers.
        { "\"0,1\";\"1,0\"", { { 0.0f, 1.0f, 0.0f }, { 0.0f, 0.0f, 0.0f } } },
    };
    for (const auto& [text, points] : cases)
        expectPoints (parseCurvePoints (text), points, text);
}

TEST (CurveText, HostileTextsAlwaysGiveAUsableCurve)
{
    // Saved states and presets are outside input: whatever they hold, the editor gets at least two
    // finite points in range.
    const juce::String alphabet = "0123456789.,;-+eEnaifx \"'\t";
    juce::Random random (20261213);
    for (int n = 0; n < 3000; ++n)
    {
        juce::String text;
        for (int c = random.nextInt (60); --c >= 0;)
            text += alphabet[random.nextInt (alphabet.length())];
        const auto points = parseCurvePoints (text);
        ASSERT_GE (points.size(), 2u) << text;
        for (const auto& p : points)
        {
            ASSERT_TRUE (p.x >= 0.0f && p.x <= 1.0f) << text;
            ASSERT_TRUE (p.y >= 0.0f && p.y <= 1.0f) << text;
            ASSERT_TRUE (p.curve >= -1.0f && p.curve <= 1.0f) << text;
        }
    }
}

TEST (CurveText, RoundTripKeepsPointsToTheWrittenDecimals)
{
    juce::Random random (7);
    for (int n = 0; n < 200; ++n)
    {
        CurvePoints points;
        for (int i = 2 + random.nextInt (12); --i >= 0;)
            points.push_back ({ random.nextFloat(), random.nextFloat(), random.nextFloat() * 2.0f - 1.0f });

        const auto text = formatCurvePoints (points);
        const auto read = parseCurvePoints (text);
        ASSERT_EQ (read.size(), points.size()) << text;
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR (read[i].x, points[i].x, xyStep * 1.001f) << text;
            EXPECT_NEAR (read[i].y, points[i].y, xyStep * 1.001f) << text;
            EXPECT_NEAR (read[i].curve, points[i].curve, curveStep * 1.001f) << text;
        }
        // What was read once is written back character for character.
        EXPECT_EQ (formatCurvePoints (read), text);
    }
}

//==============================================================================
TEST (CurveSegment, CurvatureBendsTheSegmentBetweenItsEnds)
{
    struct Case
    {
        float curve;
        float atHalf; // value of a rise from 0 to 1 at its middle
    };
    const Case cases[] = {
        { 1.0f, 0.00390625f }, // t^8: stays low, rises late
        { 1.0f / 3.0f, 0.25f }, // t^2
        { 0.0f, 0.5f }, // straight
        { -1.0f / 3.0f, 0.70710678f }, // t^(1/2)
        { -1.0f, 0.91700404f }, // t^(1/8): leaves fast, flattens
    };
    for (const auto& c : cases)
    {
        const CurvePoint rise { 0.0f, 0.0f, c.curve }, top { 1.0f, 1.0f, 0.0f };
        EXPECT_NEAR (curveSegmentValue (rise, top, 0.5f), c.atHalf, 1.0e-5f) << c.curve;

        // The same bend on a falling segment mirrors it, on a shifted and narrower one too.
        const CurvePoint fall { 0.0f, 1.0f, c.curve }, bottom { 1.0f, 0.0f, 0.0f };
        EXPECT_NEAR (curveSegmentValue (fall, bottom, 0.5f), 1.0f - c.atHalf, 1.0e-5f) << c.curve;
        const CurvePoint a { 0.2f, 0.8f, c.curve }, b { 0.6f, 0.4f, 0.0f };
        EXPECT_NEAR (curveSegmentValue (a, b, 0.4f), 0.8f - 0.4f * c.atHalf, 1.0e-5f) << c.curve;

        // Ends are exact, beyond the ends the segment holds them, and it never turns back.
        EXPECT_FLOAT_EQ (curveSegmentValue (a, b, 0.2f), 0.8f);
        EXPECT_FLOAT_EQ (curveSegmentValue (a, b, 0.6f), 0.4f);
        EXPECT_FLOAT_EQ (curveSegmentValue (a, b, -3.0f), 0.8f);
        EXPECT_FLOAT_EQ (curveSegmentValue (a, b, 0.9f), 0.4f);
        float previous = 0.0f;
        for (int k = 0; k <= 100; ++k)
        {
            const float v = curveSegmentValue (rise, top, (float) k / 100.0f);
            EXPECT_GE (v, previous) << c.curve << " at " << k;
            previous = v;
        }
    }
}

//==============================================================================
TEST (CurveValue, PicksTheFirstSegmentThatSpansX)
{
    struct Case
    {
        const char* name;
        CurvePoints points;
        float x, expected;
    };
    const CurvePoints unsorted { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.5f, 0.2f } };
    const CurvePoints duplicate { { 0.0f, 0.0f }, { 0.5f, 0.2f }, { 0.5f, 0.8f }, { 1.0f, 1.0f } };
    const CurvePoints late { { 0.2f, 0.3f }, { 0.6f, 0.7f } };
    const Case cases[] = {
        { "single point, before", { { 0.5f, 0.3f } }, 0.0f, 0.3f },
        { "single point, after", { { 0.5f, 0.3f } }, 1.0f, 0.3f },
        { "before the first point", late, 0.1f, 0.3f },
        { "past the last point", late, 0.9f, 0.7f },
        { "inside", late, 0.4f, 0.5f },
        // A loaded text keeps its order: past the last point's x its y wins over any segment.
        { "unsorted, first segment", unsorted, 0.3f, 0.3f },
        { "unsorted, at the last x", unsorted, 0.5f, 0.5f },
        { "unsorted, past the last x", unsorted, 0.7f, 0.2f },
        // Two points at one x make a vertical edge: the earlier segment owns the edge itself.
        { "duplicate, on the edge", duplicate, 0.5f, 0.2f },
        { "duplicate, just past the edge", duplicate, 0.5001f, 0.80004f },
        { "square edge, top", presetShapePoints (LfoWave::square), 0.495f, 1.0f },
        { "square edge, middle", presetShapePoints (LfoWave::square), 0.5f, 0.5f },
        { "square edge, bottom", presetShapePoints (LfoWave::square), 0.505f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (curveValueAt (c.points, c.x), c.expected, 1.0e-5f) << c.name;

    // A segment narrower than 0.00001 is its end point, whichever way round it lies.
    EXPECT_FLOAT_EQ (curveSegmentValue ({ 0.5f, 0.2f }, { 0.500005f, 0.8f }, 0.5f), 0.8f);
    EXPECT_FLOAT_EQ (curveSegmentValue ({ 0.5f, 0.2f }, { 0.4f, 0.8f }, 0.45f), 0.8f);
}

TEST (CurveTable, SamplesBothEndsOfTheCycle)
{
    // A straight rise from 0 to 1: index i is the value at x = i / 63, so 0 at index 0, 1 at 63.
    const auto rise = sampleCurveTable (presetShapePoints (LfoWave::sawUp));
    for (int i = 0; i < customWaveSize; ++i)
        EXPECT_NEAR (rise[(size_t) i], (float) i / 63.0f, 1.0e-6f) << i;
    EXPECT_EQ (rise.front(), 0.0f);
    EXPECT_EQ (rise.back(), 1.0f);

    struct Case
    {
        const char* name;
        CurvePoints points;
        float first, last;
    };
    const Case cases[] = {
        { "single point", { { 0.4f, 0.3f } }, 0.3f, 0.3f },
        { "ends inside the cycle", { { 0.2f, 0.1f }, { 0.8f, 0.9f } }, 0.1f, 0.9f },
        { "values beyond the range are limited", { { 0.0f, -0.5f }, { 1.0f, 1.5f } }, 0.0f, 1.0f },
        { "no points", {}, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto table = sampleCurveTable (c.points);
        EXPECT_FLOAT_EQ (table.front(), c.first) << c.name;
        EXPECT_FLOAT_EQ (table.back(), c.last) << c.name;
        for (const float v : table)
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << c.name;
    }
}

//==============================================================================
TEST (CurveDrag, PointsKeepTheEndsAndTheirDistance)
{
    struct Case
    {
        const char* name;
        CurvePoints points;
        int index;
        float pointerX, expected;
    };
    const CurvePoints chain { { 0.0f, 0.5f }, { 0.3f, 1.0f }, { 0.6f, 0.0f }, { 1.0f, 0.5f } };
    const Case cases[] = {
        { "first point stays at 0", chain, 0, 0.4f, 0.0f },
        { "first point loaded elsewhere goes to 0", { { 0.2f, 0.5f }, { 1.0f, 0.5f } }, 0, 0.3f, 0.0f },
        { "last point stays at 1", chain, 3, 0.5f, 1.0f },
        { "last of two", { { 0.0f, 0.5f }, { 0.7f, 0.5f } }, 1, 0.2f, 1.0f },
        { "inner point follows", chain, 1, 0.2f, 0.2f },
        { "inner point stops before its left neighbour", chain, 1, 0.005f, 0.01f },
        { "inner point left of the chain", chain, 1, -0.4f, 0.01f },
        { "inner point stops before its right neighbour", chain, 1, 0.595f, 0.59f },
        { "inner point cannot pass its right neighbour", chain, 1, 0.9f, 0.59f },
        { "inner point on its left limit", chain, 2, 0.31f, 0.31f },
        { "inner point cannot pass its left neighbour", chain, 2, 0.1f, 0.31f },
        // Loaded neighbours closer than the gaps: the point still stays on the cycle.
        { "crowded near 0", { { 0.0f, 0.5f }, { 0.5f, 0.5f }, { 0.005f, 0.5f }, { 1.0f, 0.5f } }, 1, 0.4f, 0.0f },
        { "crowded near 1", { { 0.0f, 0.5f }, { 0.998f, 0.5f }, { 0.5f, 0.5f }, { 1.0f, 0.5f } }, 2, 0.5f, 1.0f },
        { "no such point", chain, 7, 1.4f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (draggedPointX (c.points, c.index, c.pointerX), c.expected) << c.name;
}

TEST (CurveDrag, SegmentCurvatureFollowsTheVerticalDrag)
{
    struct Case
    {
        float atPress, pressY, pointerY, expected;
    };
    const Case cases[] = {
        { 0.0f, 100.0f, 100.0f, 0.0f },  { 0.0f, 100.0f, 50.0f, 0.6f }, // up raises
        { 0.0f, 100.0f, 150.0f, -0.6f }, // down lowers
        { 0.0f, 100.0f, 17.0f, 0.996f }, // 83 px: not quite the full bend
        { 0.0f, 100.0f, 16.0f, 1.0f }, // 84 px and more: t^8
        { 0.0f, 100.0f, -300.0f, 1.0f }, { 0.0f, 100.0f, 184.0f, -1.0f }, // t^(1/8)
        { 0.5f, 40.0f, 30.0f, 0.62f }, // starts from the curvature at the press
        { -0.9f, 40.0f, 80.0f, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (draggedCurvature (c.atPress, c.pressY, c.pointerY), c.expected, 1.0e-5f)
            << c.atPress << " " << c.pressY << " -> " << c.pointerY;
}

//==============================================================================
TEST (CurvePresets, FollowTheProcessorsOwnWaves)
{
    // The seeded curve stands for the wave the LFO was playing: compare it with the processor's wave
    // (bipolar, mapped to 0..1). Triangle and saws are straight between the knots, so they match at
    // every table index; the sine's polygon matches at its nine knots.
    struct Case
    {
        int wave;
        bool exactBetweenKnots;
    };
    const Case cases[] = {
        { LfoWave::sine, false }, { LfoWave::triangle, true }, { LfoWave::sawUp, true }, { LfoWave::sawDown, true }
    };
    for (const auto& c : cases)
    {
        const auto points = presetShapePoints (c.wave);
        ASSERT_EQ (points.size(), 9u) << c.wave;
        for (int k = 0; k <= 8; ++k)
        {
            EXPECT_FLOAT_EQ (points[(size_t) k].x, (float) k / 8.0f) << c.wave;
            EXPECT_EQ (points[(size_t) k].curve, 0.0f) << c.wave;
            EXPECT_NEAR (points[(size_t) k].y, 0.5f + 0.5f * lfoWaveValue (c.wave, k / 8.0), 1.0e-6f) << c.wave << " knot " << k;
        }
        const auto table = sampleCurveTable (points);
        for (int i = 0; c.exactBetweenKnots && i < customWaveSize; ++i)
            EXPECT_NEAR (table[(size_t) i], 0.5f + 0.5f * lfoWaveValue (c.wave, i / 63.0), 1.0e-5f) << c.wave << " index " << i;
    }

    // The square holds high, then low, with an edge from 0.495 to 0.505.
    const auto square = presetShapePoints (LfoWave::square);
    ASSERT_EQ (square.size(), 4u);
    EXPECT_FLOAT_EQ (square[1].x, 0.495f);
    EXPECT_FLOAT_EQ (square[2].x, 0.505f);
    const auto table = sampleCurveTable (square);
    for (int i = 0; i < customWaveSize; ++i)
        if (std::abs (i / 63.0 - 0.5) > 0.005)
            EXPECT_FLOAT_EQ (table[(size_t) i], 0.5f + 0.5f * lfoWaveValue (LfoWave::square, i / 63.0)) << i;

    // The custom wave itself and unknown waves are seeded as a sine.
    for (const int other : { (int) LfoWave::custom, -1, 99 })
        expectPoints (presetShapePoints (other), presetShapePoints (LfoWave::sine), juce::String (other));
}
} // namespace
} // namespace vesk
