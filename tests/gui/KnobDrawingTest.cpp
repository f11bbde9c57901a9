/*
 * Draws knobs, value cells and a linear slider with VeskLNF into images and checks the colours of
 * single pixels at known points. Each image is rendered at four times its logical size, and probe
 * points are given in logical units and scaled on lookup. The fixture applies one skin first, so
 * the SkinPalette colours the checks compare against are that skin's. Most tests run a table of
 * cases through one draw-and-probe body, and the case label goes on every failure message.
 */
#include "GuiTestSupport.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/VeskLNF.h"
#include "editor/look/WidgetGeometry.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using SP = StyleProperties;
// The factor that logical sizes and probe points are multiplied by, so thin strokes cover whole
// pixels where they are probed.
constexpr int scale = 4;

// One knob drawing: the set position, optional modNorm and ptrGlow properties, and what the pixels
// must then show.
struct KnobCase
{
    const char* label;
    float pos;
    std::optional<double> modNorm;
    std::optional<double> ptrGlow;
    // The cases expect pos plus modNorm, clamped to 0..1: 0.9 + 0.3 gives 1.0, and 0.2 − 0.5 gives
    // 0.
    float litUpTo; // proportion of the span the value arc reaches
    bool pointerIsWhite;
};

class KnobDrawingTest : public ::testing::Test
{
protected:
    // The palette is global, so every test starts from the same skin whatever ran before.
    KnobDrawingTest() { applySkin (Skin::zeribMidnight); }

    // Renders a 40 x 40 knob at the slider's own rotary start and end angles, so the probes can
    // use the same angles.
    juce::Image drawKnob (juce::Slider& knob, float pos, VeskLNF& look)
    {
        const auto rp = knob.getRotaryParameters();
        return test::renderImage (40, 40, scale,
                                  [&] (juce::Graphics& g) {
            look.drawRotarySlider (g, 0, 0, 40, 40, pos, rp.startAngleRadians, rp.endAngleRadians, knob);
        });
    }

    // The knob's fill colour, and the colour the lit arc must come close to near its end.
    juce::Colour fill { 0xff3fe08a };
};

TEST_F (KnobDrawingTest, ArcShowsTheModulatedValueAndThePointerTheSetOne)
{
    const KnobCase cases[] = {
        { "no modulation", 0.5f, std::nullopt, std::nullopt, 0.5f, false },
        { "modulation past the end clamps to a full arc", 0.9f, 0.3, std::nullopt, 1.0f, false },
        { "modulation below zero leaves only stubs", 0.2f, -0.5, std::nullopt, 0.0f, false },
        { "glow 1 turns the pointer white", 0.4f, std::nullopt, 1.0, 0.4f, true },
        { "glow above 1 counts as 1", 0.4f, std::nullopt, 3.0, 0.4f, true },
    };

    VeskLNF look (0);
    for (const auto& c : cases)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setColour (juce::Slider::rotarySliderFillColourId, fill);
        // Properties are set only when the case has them, so the "no modulation" and "no glow"
        // cases test the knob with the property absent, not set to zero.
        if (c.modNorm)
            knob.getProperties().set (SP::modNorm, *c.modNorm);
        if (c.ptrGlow)
            knob.getProperties().set (SP::ptrGlow, *c.ptrGlow);
        const auto image = drawKnob (knob, c.pos, look);

        // A 40 x 40 knob: face radius 13 around (20, 20), arcs at 14.8.
        const auto geometry = knobGeometry (0, 0, 40, 40);
        ASSERT_FLOAT_EQ (geometry.radius, 13.0f);
        ASSERT_FLOAT_EQ (geometry.arcRadius, 14.8f);
        const auto rp = knob.getRotaryParameters();
        const float span = rp.endAngleRadians - rp.startAngleRadians;
        const auto angleAt = [&] (float proportion) { return rp.startAngleRadians + proportion * span; };
        const auto arcPixel = [&] (float proportion)
        { return test::pixelAt (image, scale, pointOnCircle (geometry.centre, 14.8f, angleAt (proportion))); };

        // Lit part: bright near its end; the rest of the span shows the track.
        if (c.litUpTo > 0.1f)
        {
            const auto nearEnd = arcPixel (c.litUpTo - 0.02f);
            EXPECT_TRUE (test::closeTo (nearEnd, fill, 40)) << c.label << " " << test::describe (nearEnd);
            EXPECT_GT (nearEnd.getBrightness(), arcPixel (0.03f).getBrightness() + 0.1f) << c.label;
        }
        // Probes the unlit span every 0.1 from just past the lit end up to 0.97. For litUpTo 0.5
        // that is 0.55 to 0.95. A full arc (1.0) has no probes, and 0 probes from 0.05.
        for (float p = std::max (c.litUpTo + 0.05f, 0.05f); p < 0.97f; p += 0.1f)
            EXPECT_TRUE (test::closeTo (arcPixel (p), SkinPalette::track)) << c.label << " at " << p;

        // Pointer at the set value, 0.55 R to 0.94 R; nowhere else.
        const auto pointerColour = c.pointerIsWhite ? juce::Colours::white : SkinPalette::textHint;
        // 0.75 R is 9.75 px, inside the pointer's 7.15 to 12.22 px stretch for R = 13.
        const auto onPointer = test::pixelAt (image, scale, pointOnCircle (geometry.centre, 0.75f * 13.0f, angleAt (c.pos)));
        EXPECT_TRUE (test::closeTo (onPointer, pointerColour)) << c.label << " " << test::describe (onPointer);
        // A point on the opposite side of the span at the same radius must show the plain knob
        // body.
        const auto elsewhere =
            test::pixelAt (image, scale, pointOnCircle (geometry.centre, 0.75f * 13.0f, angleAt (c.pos > 0.5f ? 0.1f : 0.9f)));
        EXPECT_TRUE (test::closeTo (elsewhere, SkinPalette::knobBody)) << c.label;
    }
}

TEST_F (KnobDrawingTest, BarLookDrawsItsTrackInTheBarLineColour)
{
    // Look 1 maps the bar palette. The knob is at 0, so the middle of the span is unlit track, and
    // the pointer sits at the start angle.
    VeskLNF bar (1);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto image = drawKnob (knob, 0.0f, bar);
    const auto rp = knob.getRotaryParameters();
    const auto mid = pointOnCircle ({ 20.0f, 20.0f }, 14.8f, (rp.startAngleRadians + rp.endAngleRadians) * 0.5f);
    EXPECT_TRUE (test::closeTo (test::pixelAt (image, scale, mid), SkinPalette::barLine));
    const auto pointer = pointOnCircle ({ 20.0f, 20.0f }, 0.75f * 13.0f, rp.startAngleRadians);
    EXPECT_TRUE (test::closeTo (test::pixelAt (image, scale, pointer), SkinPalette::barPointer));
}

struct CellCase
{
    const char* label;
    std::optional<bool> warnText;
    // A function instead of a colour, so the palette is read when the case is checked.
    juce::Colour (*expected)();
};

TEST_F (KnobDrawingTest, CellShowsItsValueBarAtZeroAndWarnsOnlyWhenAskedTo)
{
    const CellCase cases[] = {
        { "no warnText", std::nullopt, [] { return SkinPalette::text; } },
        { "warnText false", false, [] { return SkinPalette::text; } },
        { "warnText true", true, [] { return SkinPalette::danger; } },
    };
    VeskLNF look (0);
    for (const auto& c : cases)
    {
        juce::Slider cell (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // A value of 888 in 0..1000. The position passed to drawRotarySlider is 0, and the value
        // bar must still appear.
        cell.setRange (0.0, 1000.0, 1.0);
        cell.setValue (888.0, juce::dontSendNotification);
        cell.setColour (juce::Slider::trackColourId, juce::Colour (0xff00ff00));
        cell.getProperties().set (SP::cell, true);
        if (c.warnText)
            cell.getProperties().set (SP::warnText, *c.warnText);
        const auto image = test::renderImage (
            90, 28, scale, [&] (juce::Graphics& g) { look.drawRotarySlider (g, 0, 0, 90, 28, 0.0f, 0.0f, 1.0f, cell); });

        // The value bar: 3 px wide from x 4.5, 2.2 px high ending 1.6 px above the bottom.
        const auto bar = test::pixelAt (image, scale, { 6.0f, 28.0f - 2.7f });
        // The bar is drawn in the green trackColourId. x 6 is inside the bar, and x 10 is past its
        // right edge at 7.5.
        EXPECT_GT (bar.getGreen(), 180) << c.label << " " << test::describe (bar);
        const auto pastBar = test::pixelAt (image, scale, { 10.0f, 28.0f - 2.7f });
        EXPECT_LT (pastBar.getGreen(), 60) << c.label;

        // The text is set in the expected colour and in no other strong one.
        const auto expected = c.expected();
        const auto other = expected == SkinPalette::danger ? SkinPalette::text : SkinPalette::danger;
        // x 9 to 60 and the full height, in image pixels, so the bar stays out of the counts.
        const juce::Rectangle<int> textArea (9 * scale, 0, 51 * scale, 28 * scale);
        // At least 40 pixels must be near the expected colour. No pixel may be near the other
        // colour, so a danger tint is caught even on part of the text.
        EXPECT_GT (test::countPixels (image, textArea, [&] (auto p) { return test::closeTo (p, expected, 12); }), 40) << c.label;
        EXPECT_EQ (test::countPixels (image, textArea, [&] (auto p) { return test::closeTo (p, other, 12); }), 0) << c.label;
    }
}

TEST_F (KnobDrawingTest, LinearSliderAtItsMinimumStillShowsItsValue)
{
    VeskLNF look (0);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::white);
    const auto image = test::renderImage (100, 18, scale,
                                          [&] (juce::Graphics& g) {
        // sliderPos 0 with bounds 0 to 100 puts the slider at its minimum.
        look.drawLinearSlider (g, 0, 0, 100, 18, 0.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
    });
    // x 1.5 is where the value sliver must show at the minimum: control fill with white at alpha
    // 71 over it. x 6 must show plain control fill.
    const auto valuePart = test::pixelAt (image, scale, { 1.5f, 9.0f });
    const auto background = test::pixelAt (image, scale, { 6.0f, 9.0f });
    EXPECT_TRUE (test::closeTo (background, SkinPalette::controlFill));
    EXPECT_TRUE (
        test::closeTo (valuePart, SkinPalette::controlFill.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 71))))
        << test::describe (valuePart);
}
} // namespace
} // namespace vesk
