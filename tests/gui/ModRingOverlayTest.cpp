/*
 * Checks ModRingOverlay, the ring drawn over a modulated knob. It covers where the arc, the white
 * dot and the passive marker land for given depths, values and LFO outputs, the bottom bar drawn
 * on cell knobs, which presses the ring takes, how a vertical drag changes the assignment depth,
 * and how modRingEntries pairs assignments with knobs. Pixel positions are computed with the
 * geometry helpers modRingPointAt, passiveModRingBarX and modRingBarY rather than fixed
 * coordinates. Each fixture test builds its ring through makeRing and reads it back from snapshots
 * taken at four times scale.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/modulation/ModRingGeometry.h"
#include "editor/modulation/ModRingOverlay.h"
#include "editor/modulation/ModTarget.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk
{
namespace
{
constexpr int scale = 4;

/** A knob at proportion `value` of 0..1 in a parent, with a ring over it grown by 10 as the
    content places rings, on assignment 0. */
class ModRingOverlayTest : public ::testing::Test
{
protected:
    // The knob's range is 0 to 1, so a knob value is also its proportion of travel. The knob sits
    // at (10, 10, 60, 60) inside a 100 by 100 parent.
    ModRingOverlayTest()
    {
        applySkin (Skin::zeribMidnight);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setRange (0.0, 1.0);
        parent.setSize (100, 100);
        knob.setBounds (10, 10, 60, 60);
        parent.addAndMakeVisible (knob);
    }

    // Adds an assignment from the given source to "outGain" and sets the knob value without
    // notifying listeners. It then builds a new overlay on assignment 0, which replaces any
    // earlier ring. The ring's bounds are the knob grown by 10 on each side, which gives (0, 0,
    // 80, 80).
    ModRingOverlay& makeRing (int source, float depth, float value)
    {
        processor->addAssignment (source, "outGain", depth);
        knob.setValue (value, juce::dontSendNotification);
        ring = std::make_unique<ModRingOverlay> (*processor, &knob, 0);
        ring->setBounds (knob.getBounds().expanded (10));
        parent.addAndMakeVisible (*ring);
        return *ring;
    }

    /** Angle of a proportion of the knob's travel. */
    float angleOf (float proportion) const
    {
        const auto rp = knob.getRotaryParameters();
        // Interpolates linearly between the rotary start and end angles, so proportion 0.5 gives
        // the midpoint of the two.
        return rp.startAngleRadians + proportion * (rp.endAngleRadians - rp.startAngleRadians);
    }

    // Takes a fresh snapshot on every call, so the result reflects changes made after makeRing,
    // such as passive or a knob property.
    juce::Colour ringPixelAt (float proportion)
    {
        const auto image = ring->createComponentSnapshot (ring->getLocalBounds(), true, (float) scale);
        return test::pixelAt (image, scale, modRingPointAt (ring->getWidth(), ring->getHeight(), angleOf (proportion)));
    }

    // Reached with ->, which gives the underlying processor.
    test::ProcessorHarness processor;
    juce::Component parent;
    juce::Slider knob;
    // Reset by every makeRing call.
    std::unique_ptr<ModRingOverlay> ring;
};

bool isWhite (juce::Colour c)
{
    // The white dot: near-opaque, with every channel above 235.
    return c.getAlpha() > 240 && c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235;
}
bool isArc (juce::Colour c)
{
    // Arc ink: near-opaque but not white, which tells it apart from the dot.
    return c.getAlpha() > 200 && ! isWhite (c);
}
bool isEmpty (juce::Colour c)
{
    // Under 20 alpha counts as nothing drawn.
    return c.getAlpha() < 20;
}

struct ArcCase
{
    const char* label;
    float depth, value, lfoOutput;
    std::vector<float> arcAt, emptyAt; // proportions of the knob's travel
    // The proportion where the white dot is expected.
    float dotAt;
};

TEST_F (ModRingOverlayTest, ActiveArcRunsFromTheValueByTheDepthWithTheDotWhereTheSourceIs)
{
    // The cases imply that the arc spans from the value to value + depth, clamped to 0..1, and
    // that the dot sits at value + depth × (lfo + 1) / 2. For example, depth 0.4 at value 0.3 with
    // LFO 0 gives 0.3 + 0.4 × 0.5 = 0.5. Depth 0.8 at value 0.6 gives 1.4, which clamps to 1.
    const ArcCase cases[] = {
        // A negative depth past the start stops at the start angle.
        { "depth -0.5 at 0.2 clamps at the start", -0.5f, 0.2f, 1.0f, { 0.05f, 0.15f }, { 0.3f, 0.5f }, 0.0f },
        { "LFO at -1 puts the dot on the value", 0.5f, 0.2f, -1.0f, { 0.4f, 0.6f }, { 0.85f }, 0.2f },
        { "LFO at +1 puts the dot at value plus depth", 0.5f, 0.2f, 1.0f, { 0.3f, 0.5f }, { 0.85f }, 0.7f },
        { "LFO at 0 puts it halfway", 0.4f, 0.3f, 0.0f, { 0.35f, 0.65f }, { 0.9f }, 0.5f },
        { "depth past the end stops at the end", 0.8f, 0.6f, 1.0f, { 0.7f, 0.9f }, { 0.4f }, 1.0f },
    };
    for (const auto& c : cases)
    {
        // Each case resets the modulation before adding its own assignment.
        processor->resetModulation();
        // The LFO output is stored before the ring is built and snapshotted.
        processor->modulationModel().grandLfo (0).output.store (c.lfoOutput);
        makeRing (0, c.depth, c.value);
        for (float p : c.arcAt)
            EXPECT_TRUE (isArc (ringPixelAt (p))) << c.label << " arc at " << p << " " << test::describe (ringPixelAt (p));
        for (float p : c.emptyAt)
            EXPECT_TRUE (isEmpty (ringPixelAt (p))) << c.label << " empty at " << p << " " << test::describe (ringPixelAt (p));
        EXPECT_TRUE (isWhite (ringPixelAt (c.dotAt))) << c.label << " dot " << test::describe (ringPixelAt (c.dotAt));
    }
}

TEST_F (ModRingOverlayTest, PassiveRingMarksOnlyTheModulatedPosition)
{
    auto& r = makeRing (0, 0.5f, 0.3f);
    r.passive = true;
    // Sets a modulation of 0.25 on top of the knob value of 0.3.
    knob.getProperties().set (StyleProperties::modNorm, 0.25);
    // The marker sits at value + modulation: 0.55, about ±0.12 rad wide; no white dot.
    EXPECT_TRUE (isArc (ringPixelAt (0.55f))) << test::describe (ringPixelAt (0.55f));
    // These points include the span the active arc would cover, 0.3 to 0.8. Finding them empty
    // shows that a passive ring draws no depth arc.
    for (float p : { 0.3f, 0.45f, 0.7f, 0.8f })
        EXPECT_TRUE (isEmpty (ringPixelAt (p))) << p << " " << test::describe (ringPixelAt (p));
}

TEST_F (ModRingOverlayTest, OnACellKnobTheRingIsABarAlongTheBottom)
{
    knob.getProperties().set (StyleProperties::cell, true);
    // With value 0.2 and depth 0.5, the bar should cover 0.2 to 0.7, and the dot should sit at
    // 0.7.
    processor->modulationModel().grandLfo (0).output.store (1.0f); // dot at value + depth
    auto& r = makeRing (0, 0.5f, 0.2f);
    const int w = r.getWidth(), h = r.getHeight();
    const auto barPixel = [&] (float proportion)
    {
        const auto image = r.createComponentSnapshot (r.getLocalBounds(), true, (float) scale);
        // The bar's x comes from passiveModRingBarX and its y from modRingBarY, so the test
        // samples exactly where the helpers place the bar.
        return test::pixelAt (image, scale, { passiveModRingBarX (w, proportion, 0.0f), modRingBarY (h, 0) });
    };
    for (float p : { 0.3f, 0.5f })
        EXPECT_TRUE (isArc (barPixel (p))) << p << " " << test::describe (barPixel (p));
    // Both points lie outside the 0.2 to 0.7 span.
    for (float p : { 0.0f, 0.9f })
        EXPECT_TRUE (isEmpty (barPixel (p))) << p << " " << test::describe (barPixel (p));
    EXPECT_TRUE (isWhite (barPixel (0.7f))) << test::describe (barPixel (0.7f));

    r.passive = true;
    // With value 0.2 and modulation 0.4, the marker should sit at 0.6 and the points around it
    // should stay empty.
    knob.getProperties().set (StyleProperties::modNorm, 0.4);
    EXPECT_FALSE (isEmpty (barPixel (0.6f))) << "the marker at value + modulation";
    for (float p : { 0.2f, 0.45f, 0.75f })
        EXPECT_TRUE (isEmpty (barPixel (p))) << p << " " << test::describe (barPixel (p));
}

struct HitCase
{
    const char* label;
    // Measured from the ring's circle.
    float offset; // distance from the ring's circle, positive outside
    bool taken;
};

TEST_F (ModRingOverlayTest, PressesAreTakenOnlyOnTheActiveRingBand)
{
    auto& r = makeRing (0, 0.5f, 0.5f);
    const int w = r.getWidth(), h = r.getHeight();
    const auto centre = modRingCentre (w, h);
    const float radius = modRingRadius (w, h);
    // The taken band runs from just under 6 px inside the radius to 6.5 px outside it. Exactly 6
    // px inside is excluded.
    const HitCase cases[] = {
        { "7 px inside the radius", -7.0f, false }, { "6 px inside (the band excludes it)", -6.0f, false },
        { "5.9 px inside", -5.9f, true },           { "on the radius", 0.0f, true },
        { "6.5 px outside", 6.5f, true },           { "6.6 px outside", 6.6f, false },
    };
    // Each offset is tried at four angles, so the band must be round and not just correct at one
    // point.
    for (const auto& c : cases)
        for (float angle : { 0.0f, 1.0f, 2.5f, 4.0f })
        {
            // The angle runs clockwise from straight up: sin gives x, and -cos gives y because
            // screen y grows downward.
            const auto at = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (radius + c.offset);
            EXPECT_EQ (modRingHit (w, h, false, 0, at.x, at.y), c.taken) << c.label << " at angle " << angle;
        }

    // The component takes whole pixels: straight above the centre the distances are exact.
    const int cx = (int) centre.x, top = (int) (centre.y - radius);
    EXPECT_FALSE (r.hitTest (cx, top + 7)) << "7 px inside";
    EXPECT_TRUE (r.hitTest (cx, top + 5)) << "5 px inside";
    EXPECT_TRUE (r.hitTest (cx, top - 6)) << "6 px outside";
    EXPECT_FALSE (r.hitTest (cx, top - 7)) << "7 px outside";
    r.passive = true;
    EXPECT_FALSE (r.hitTest (cx, top)) << "a passive ring lets every press through";

    r.passive = false;
    // On a cell knob, the hit area becomes the bottom strip. Row h - 13 is taken and row h - 14 is
    // not.
    knob.getProperties().set (StyleProperties::cell, true);
    EXPECT_TRUE (r.hitTest (3, h - 13)) << "cell: the bottom strip, any x";
    EXPECT_FALSE (r.hitTest (w / 2, h - 14)) << "cell: above the strip";
}

TEST_F (ModRingOverlayTest, DragUpRaisesTheDepthTwoHundredPixelsPerUnitClamped)
{
    struct DragCase
    {
        float startDepth, dy, expected;
    };
    // At 200 px per unit: a drag of -100 px adds 0.5, so 0.1 becomes 0.6. Starting at 0.8, the
    // same drag gives 1.3, which clamps to 1. A drag of +40 px from 0 gives -0.2. A drag of +100
    // px from -0.9 gives -1.4, which clamps to -1.
    const DragCase cases[] = {
        { 0.1f, -100.0f, 0.6f }, { 0.8f, -100.0f, 1.0f }, { 0.0f, 40.0f, -0.2f }, { -0.9f, 100.0f, -1.0f }
    };
    for (const auto& c : cases)
    {
        processor->resetModulation();
        auto& r = makeRing (0, c.startDepth, 0.5f);
        const juce::Point<float> press ((float) r.getWidth() / 2.0f, 10.0f);
        r.mouseDown (test::mouseEventAt (r, press));
        r.mouseDrag (test::mouseEventAt (r, press + juce::Point<float> (0.0f, c.dy)));
        // Reads back assignment 0, the one the ring was built on.
        EXPECT_NEAR (processor->getAssignments()[0].depth, c.expected, 1e-5f) << c.startDepth << " by " << c.dy;
    }
}

TEST_F (ModRingOverlayTest, ARingWhoseAssignmentNoLongerAimsAtItsKnobDrawsNothingAndTakesNoDrag)
{
    auto& r = makeRing (0, 0.5f, 0.2f);
    // The assignment now aims at "mix", not at the knob's "outGain".
    processor->setAssignmentTarget (0, "mix");
    EXPECT_FALSE (r.currentAssignment().has_value());
    EXPECT_FALSE (r.hitTest (r.getWidth() / 2, 10));
    const auto image = r.createComponentSnapshot (r.getLocalBounds(), true, 1.0f);
    // No pixel in the snapshot may have any alpha.
    EXPECT_EQ (test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);

    r.mouseDown (test::mouseEventAt (r, { 40.0f, 10.0f }));
    r.mouseDrag (test::mouseEventAt (r, { 40.0f, -90.0f }));
    // The -100 px drag would have added 0.5 if the ring still took it, but the depth stays at 0.5.
    EXPECT_FLOAT_EQ (processor->getAssignments()[0].depth, 0.5f);
}

// Checks that modRingEntries lists, for each assignment, every showing knob whose target matches
// that assignment's parameter.
TEST (ModRingEntries, EveryShowingKnobOfTheParameterGetsARingPassiveUnlessHighlighted)
{
    juce::Component parent;
    juce::Slider panelFreq, stripFreq, hiddenFreq, gain;
    for (auto* s : { &panelFreq, &stripFreq, &hiddenFreq, &gain })
        parent.addAndMakeVisible (s);
    hiddenFreq.setVisible (false);
    parent.setBounds (0, 0, 200, 100);
    // The parent is put on the desktop so that the visible knobs report themselves as showing.
    // hiddenFreq is set invisible, so it must be left out.
    parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    parent.setVisible (true);

    const std::vector<ModTarget> targets {
        { &panelFreq, "b0_freq" }, { &gain, "b0_gain" }, { &hiddenFreq, "b0_freq" }, { &stripFreq, "b0_freq" }
    };
    const std::vector<ModAssignment> assignments { { 2, "b0_freq", 0.5f, -1, 0.0f },
                                                   { 0, "b0_gain", 0.3f, -1, 0.0f },
                                                   { 0, "b1_freq", 0.3f, -1, 0.0f } };
    // The third argument is 0. The gain assignment, which has 0 as its first field, comes out
    // active, while the freq assignment, which has 2, comes out passive.
    const auto entries = modRingEntries (assignments, targets, 0);
    // The third assignment aims at "b1_freq", which no knob targets, so it adds no entry.
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].assignment, 0);
    // Both freq knobs follow the order they have in the target list.
    EXPECT_EQ (entries[0].knob, &panelFreq);
    EXPECT_TRUE (entries[0].passive);
    EXPECT_EQ (entries[1].assignment, 0);
    EXPECT_EQ (entries[1].knob, &stripFreq);
    EXPECT_EQ (entries[2].assignment, 1);
    EXPECT_EQ (entries[2].knob, &gain);
    EXPECT_FALSE (entries[2].passive);
    parent.removeFromDesktop();
}
} // namespace
} // namespace vesk
