/*
 * Checks the response model against fixed decibel values. The small builders return a
 * ResponseBand, and withSlope, withFlatness and withRings copy one and set a single field, so
 * calls chain. Each row of the case table is one band measured alone with totalResponseDb at one
 * frequency. The plain tests cover summing several bands, the per-band floor, the normalised
 * shapeResponse and the aux-to-cut-slope table.
 */
#include "processor/ParameterLayout.h"
#include "processor/dsp/ResponseModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
// Returns an enabled band; slope, flatness and rings keep ResponseBand's own defaults unless a
// with* helper sets them.
ResponseBand band (int shape, double freq, double gain, double q)
{
    ResponseBand b;
    b.enabled = true;
    b.shape = shape;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    return b;
}

// Takes the band by value and returns the changed copy, so it wraps band (...) directly, as in
// withSlope (band (...), 12).
ResponseBand withSlope (ResponseBand b, double slope)
{
    b.slope = slope;
    return b;
}

ResponseBand withFlatness (ResponseBand b, double flatness)
{
    b.flatness = flatness;
    return b;
}

ResponseBand withRings (ResponseBand b, double rings)
{
    b.rings = rings;
    return b;
}

// One table row: the band is evaluated alone at frequency and must land within 1e-4 dB of
// expectedDb.
struct ResponseCase
{
    const char* name;
    ResponseBand band;
    double frequency;
    double expectedDb;
};

// 1000 × √2 ≈ 1414.2 Hz, half an octave above the 1 kHz centre most rows use.
const double halfOctaveAbove1k = 1000.0 * std::sqrt (2.0);
const double sqrtHalf = std::sqrt (0.5);

// A bell of +6 dB and a brownian of −6 dB give +3.639184 and −3.639184 at the same offset, so the
// two shapes differ only in the sign of the gain here.
const ResponseCase responseCases[] = {
    { "BellAtCentre", band (BandShape::bell, 1000, 6, 1), 1000, 6.0 },
    { "BellHalfOctaveAbove", band (BandShape::bell, 1000, 6, 1), halfOctaveAbove1k, 3.639184 },
    { "BellBelowOneHzCountsAsOneHz", band (BandShape::bell, 2, 6, 1), 0.0, 0.812012 },
    { "BrownianIsAGaussianBell", band (BandShape::brownian, 1000, -6, 1), halfOctaveAbove1k, -3.639184 },
    { "FlatBellTopFlattens", withFlatness (band (BandShape::flatBell, 1000, 6, 1), 1.0), 1366.040257, 5.469069 },
    { "FlatBellQuarterFlatness", withFlatness (band (BandShape::flatBell, 1000, 6, 1), 0.25), halfOctaveAbove1k, 3.639184 },
    { "RippleOneRing", withRings (band (BandShape::ripple, 1000, 6, 1), 1.0), halfOctaveAbove1k, -2.141664 },
    { "RippleThreeRings", withRings (band (BandShape::ripple, 1000, 6, 1), 3.0), halfOctaveAbove1k, 5.031464 },
    { "LowShelfHalfAtCorner", band (BandShape::lowShelf, 1000, 6, 1), 1000, 3.0 },
    { "HighShelfWideQ", band (BandShape::highShelf, 1000, 6, 0.5), 500, 0.499036 },
    { "TiltFarBelow", band (BandShape::tilt, 1000, 6, 1), 20, -6.0 },
    { "TiltFarAbove", band (BandShape::tilt, 1000, 6, 1), 20000, 6.0 },
    { "LowCut6AtCornerAnyQ", withSlope (band (BandShape::lowCut, 100, 0, 3), 6), 100, -3.010300 },
    { "LowCut12ButterworthCorner", withSlope (band (BandShape::lowCut, 100, 0, sqrtHalf), 12), 100, -3.010300 },
    { "LowCut24OctaveBelow", withSlope (band (BandShape::lowCut, 100, 0, sqrtHalf), 24), 50, -24.608978 },
    { "LowCut36ResonantBump", withSlope (band (BandShape::lowCut, 100, 0, 2), 36), 200, 2.024268 },
    { "HighCut12OctaveAbove", withSlope (band (BandShape::highCut, 1000, 0, sqrtHalf), 12), 2000, -12.304489 },
    { "CutHeldAt120", withSlope (band (BandShape::lowCut, 10000, 0, 1), 96), 1, -120.0 },
    // At its exact centre a notch of Q 1 follows its formula to −88.4 dB; only lower Qs reach the
    // −90 dB floor.
    { "NotchCentreQ1", band (BandShape::notch, 1000, 0, 1), 1000, -88.416375 },
    { "NotchCentreLowQFloor", band (BandShape::notch, 1000, 0, 0.3), 1000, -90.0 },
    { "NotchOctaveAbove", band (BandShape::notch, 1000, 0, 1), 2000, -1.168208 },
};

// Lets gtest print a failing case by its name instead of the struct's raw bytes.
void PrintTo (const ResponseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResponseModelCase : public ::testing::TestWithParam<ResponseCase>
{};

TEST_P (ResponseModelCase, GivesExpectedDb)
{
    const auto& c = GetParam();
    EXPECT_NEAR (totalResponseDb (c.frequency, &c.band, 1), c.expectedDb, 1e-4);
}

// Each row's test is named after its name field, e.g.
// Shapes/ResponseModelCase.GivesExpectedDb/BellAtCentre.
INSTANTIATE_TEST_SUITE_P (Shapes, ResponseModelCase, ::testing::ValuesIn (responseCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

TEST (ResponseModel, SumsEnabledBandsOnly)
{
    std::vector<ResponseBand> bands { band (BandShape::bell, 1000, 6, 1),
                                      withSlope (band (BandShape::highCut, 1000, 0, sqrtHalf), 12),
                                      band (BandShape::bell, 1000, 12, 1) };
    bands[2].enabled = false;
    // +6 dB from the bell plus −3.0103 dB from the high cut at its corner; the disabled 12 dB bell
    // adds nothing.
    EXPECT_NEAR (totalResponseDb (1000, bands.data(), 3), 6.0 - 3.010300, 1e-4);
    // With a count of zero no band is read, and the result is exactly 0 dB.
    EXPECT_EQ (totalResponseDb (1000, bands.data(), 0), 0.0);
}

TEST (ResponseModel, SeveralCutsSumBelowTheFloorOfOne)
{
    const auto cut = withSlope (band (BandShape::lowCut, 10000, 0, 1), 96);
    const ResponseBand bands[] = { cut, cut };
    // Each cut alone stops at −120 dB (see CutHeldAt120), and the two add to −240, so the floor
    // holds per band, not for the total.
    EXPECT_NEAR (totalResponseDb (1, bands, 2), -240.0, 1e-9);
}

TEST (ResponseModel, ShapeIsNormalisedAndIgnoresGain)
{
    auto bell = band (BandShape::bell, 1000, -18, 1);
    // The shape is 1 at the bell's centre even with −18 dB gain, so gain stays out of
    // shapeResponse.
    EXPECT_NEAR (shapeResponse (1000, bell), 1.0, 1e-12);
    auto tilt = band (BandShape::tilt, 1000, 6, 1);
    EXPECT_NEAR (shapeResponse (20, tilt), -1.0, 1e-6);
}

TEST (ResponseModel, CutSlopeTableFollowsAux2)
{
    const std::pair<double, double> rows[] = { { 0.0, 6 },  { 0.3, 18 }, { 0.5, 30 }, { 0.75, 48 },
                                               { 1.0, 96 }, { -1.0, 6 }, { 2.0, 96 } };
    for (const auto& [aux, slope] : rows)
        EXPECT_EQ (cutSlopeForAux (aux), slope) << "aux2 " << aux;
}
} // namespace vesk
