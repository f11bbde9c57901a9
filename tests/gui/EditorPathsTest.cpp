#include "editor/eq/CurveBands.h"
#include "editor/look/EditorPaths.h"

#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk
{
namespace
{
std::vector<juce::Point<float>> vertices (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

TEST (EditorPaths, SquircleCornersAreLimitedByTheShortSide)
{
    // Radius 9 on a 20 x 10 box: the corner size is 5, so the top edge is straight from x 5 to 15
    // and the left and right sides come to a point at half height.
    const auto path = makeSquirclePath ({ 0.0f, 0.0f, 20.0f, 10.0f }, 9.0f);
    const auto points = vertices (path);
    ASSERT_EQ (points.size(), 44u);
    EXPECT_EQ (points.front(), juce::Point<float> (15.0f, 0.0f));
    EXPECT_EQ (points[10], juce::Point<float> (20.0f, 5.0f));
    EXPECT_EQ (points[33], juce::Point<float> (0.0f, 5.0f));
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 10.0f));
    EXPECT_TRUE (path.contains (10.0f, 0.3f));
    EXPECT_TRUE (path.contains (0.3f, 5.0f));
    EXPECT_FALSE (path.contains (0.4f, 0.4f));
}

TEST (EditorPaths, ShapeIconsReachThePointsThatMakeThemReadable)
{
    const juce::Rectangle<float> box { 10.0f, 20.0f, 48.0f, 20.0f };
    const float baseline = 20.0f + 14.0f;
    struct Case
    {
        int shape;
        juce::Point<float> vertex;
    };
    const Case cases[] = {
        { BandShape::bell, { 34.0f, baseline - 14.0f } }, // full response at the centre: the box top
        { BandShape::runawayRes, { 34.0f, 20.0f } }, // spike to the top
        { BandShape::notch, { 34.0f, 40.0f } }, // spike to the bottom
        { BandShape::lowCut, { 10.0f, 40.0f } }, // starts at the bottom left
        { BandShape::highCut, { 58.0f, 40.0f } }, // ends at the bottom right
        { BandShape::brownian, { 10.0f + 5.0f * 6.0f, baseline - 0.6f * 15.0f } },
    };
    for (const auto& c : cases)
    {
        const auto points = vertices (makeShapeIconPath (c.shape, box));
        const bool found =
            std::any_of (points.begin(), points.end(), [&] (auto p) { return p.getDistanceFrom (c.vertex) < 0.01f; });
        EXPECT_TRUE (found) << BandShape::names[c.shape];
        EXPECT_FLOAT_EQ (points.front().x, box.getX()) << BandShape::names[c.shape];
        EXPECT_FLOAT_EQ (points.back().x, box.getRight()) << BandShape::names[c.shape];
    }

    // Tilt swings negative, so its icon leaves the box at the bottom.
    EXPECT_GT (makeShapeIconPath (BandShape::tilt, box).getBounds().getBottom(), box.getBottom());
}

TEST (EditorPaths, LogoIsOneClosedOutlineInItsDesignSpace)
{
    const auto& logo = getLogoPath();
    int subPaths = 0, closes = 0;
    for (juce::Path::Iterator it (logo); it.next();)
    {
        subPaths += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        closes += it.elementType == juce::Path::Iterator::closePath ? 1 : 0;
    }
    EXPECT_EQ (subPaths, 1);
    EXPECT_EQ (closes, 1);
    const auto bounds = logo.getBounds();
    EXPECT_NEAR (bounds.getX(), 414.0f, 1.0f);
    EXPECT_NEAR (bounds.getRight(), 667.0f, 1.0f);
    EXPECT_NEAR (bounds.getY(), 3.6f, 0.5f);
    EXPECT_NEAR (bounds.getBottom(), 258.5f, 0.5f);
    EXPECT_EQ (&getLogoPath(), &logo);
}

TEST (CurveBands, DrawnBandsFollowModulationButCutSlopesFollowTheRawAux2)
{
    BandSnapshot cut;
    cut.used = true;
    cut.shape = BandShape::lowCut;
    cut.aux2 = 0.5f; // raw: step 4, 30 dB/oct
    cut.modAux2 = 0.9f; // modulated: would be step 7
    cut.modFreq = 120.0f;
    cut.freq = 80.0f;
    auto band = toResponseBand (cut);
    EXPECT_TRUE (band.enabled);
    EXPECT_DOUBLE_EQ (band.slope, 30.0);
    EXPECT_DOUBLE_EQ (band.flatness, 0.9f);
    EXPECT_DOUBLE_EQ (band.freq, 120.0);

    // So the drawn cut response is the raw slope's: one octave below the corner the two differ.
    auto rawSlopeBand = band;
    rawSlopeBand.slope = cutSlopeForAux (cut.aux2);
    EXPECT_DOUBLE_EQ (shapeResponse (60.0, band), shapeResponse (60.0, rawSlopeBand));

    BandSnapshot brownian = cut;
    brownian.shape = BandShape::brownian;
    brownian.drawnFreq = 333.0f;
    EXPECT_DOUBLE_EQ (toResponseBand (brownian).freq, 333.0);

    BandSnapshot runaway = cut;
    runaway.shape = BandShape::runawayRes;
    runaway.modGain = 10.0f;
    runaway.runawayLevel = 0.5f;
    EXPECT_NEAR (toResponseBand (runaway).gain, 10.0 * (0.35 + 0.65 * 0.5), 1e-6);

    BandSnapshot off = cut;
    off.on = false;
    EXPECT_FALSE (toResponseBand (off).enabled);
    BandSnapshot unused = cut;
    unused.used = false;
    EXPECT_FALSE (toResponseBand (unused).enabled);

    BandSnapshot ripple = cut;
    ripple.shape = BandShape::ripple;
    ripple.aux1 = 0.0f;
    ripple.modAux1 = 0.4f;
    ripple.modQ = 2.5f;
    ripple.effectiveTime = -3.0f;
    band = toResponseBand (ripple);
    EXPECT_NEAR (band.rings, 3.0, 1e-6);
    EXPECT_NEAR (band.q, 2.5, 1e-6);
    EXPECT_NEAR (band.time, -3.0, 1e-6);
}
} // namespace
} // namespace vesk
