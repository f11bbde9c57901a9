/*
 * Tests how VeskEQContent reacts to background presses, macro knob presses, timer ticks, panel
 * layout and live modulation, and how the pointer glow on a component fades. The fixture builds a
 * processor harness and one content bound to it. Each test drives that content directly through
 * mouseDown, timerCallback, resized and its show methods, then reads back child visibility,
 * bounds, z-order and component properties. Mouse events are built by hand and passed straight to
 * content.mouseDown, so no real pointer is involved.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/look/PointerGlow.h"
#include "editor/look/StyleProperties.h"
#include "editor/VeskEQContent.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
class ContentComponentTest : public ::testing::Test
{
protected:
    // Builds a left or right button mouse-down at a point in content coordinates and hands it to
    // content.mouseDown itself, so the content's own press handling runs rather than whichever
    // child lies under the point.
    void press (juce::Point<int> at, bool rightButton)
    {
        const auto mods = rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        content.mouseDown (test::mouseEventAt (content, at.toFloat(), juce::ModifierKeys (mods)));
    }

    // Declared before content so it is constructed first, because content keeps a reference to
    // *processor; content is then destroyed before the processor.
    test::ProcessorHarness processor;
    VeskEQContent content { *processor };
};

// One background press with its expected outcome. drawOn sets the DRAW button before the press,
// and the flags give what the press should open or close.
struct PressCase
{
    const char* label;
    juce::Point<int> at;
    bool rightButton, drawOn;
    bool aboutOpens, bandControlsClose, drawStaysOn;
};

TEST_F (ContentComponentTest, PressesOnTheBackgroundFollowTheHeaderAndFooterRules)
{
    // Column 219 still opens the about overlay while column 220 closes the band controls instead,
    // which pins the right edge of the logo and title area. Footer presses and right-button
    // presses change nothing, and with DRAW on a press only ends drawing.
    const PressCase cases[] = {
        { "logo and title", { 100, 20 }, false, false, true, false, false },
        { "header left edge of the rule", { 219, 47 }, false, false, true, false, false },
        { "header right of the title", { 220, 20 }, false, false, false, true, false },
        { "gap between display and header", { 500, 60 }, false, false, false, true, false },
        { "footer background", { 380, 600 }, false, false, false, false, false },
        { "right button in the header", { 100, 20 }, true, false, false, false, false },
        { "right button above the footer", { 500, 60 }, true, false, false, false, false },
        { "header with DRAW on", { 100, 20 }, false, true, false, false, false },
        { "footer with DRAW on", { 380, 600 }, false, true, false, false, false },
    };
    for (const auto& c : cases)
    {
        // The same content serves every case, so overlay, band panel, strip and DRAW state are
        // reset before each press.
        content.getAboutOverlay().setVisible (false);
        content.getBandPanel().setVisible (true);
        content.getBottomStrip().setVisible (true);
        content.getDrawButton().setToggleState (c.drawOn, juce::sendNotificationSync);
        // A non-empty stroke is shown so that clearing it on the press can be observed.
        content.getDisplay().pointer().showStroke ({ { 10.0f, 10.0f }, { 20.0f, 12.0f } });
        // Toggling DRAW with a synchronous notification must already have switched the pointer's
        // drawing mode before the press happens.
        ASSERT_EQ (content.getDisplay().pointer().isDrawing(), c.drawOn);

        press (c.at, c.rightButton);

        EXPECT_EQ (content.getAboutOverlay().isVisible(), c.aboutOpens) << c.label;
        EXPECT_EQ (! content.getBandPanel().isVisible(), c.bandControlsClose) << c.label;
        EXPECT_EQ (! content.getBottomStrip().isVisible(), c.bandControlsClose) << c.label;
        if (c.drawOn)
        {
            EXPECT_FALSE (content.getDrawButton().getToggleState()) << c.label;
            EXPECT_FALSE (content.getDisplay().pointer().isDrawing()) << c.label;
            EXPECT_TRUE (content.getDisplay().pointer().drawnStroke().empty()) << c.label;
        }
        if (c.aboutOpens)
        {
            // The overlay animates in, so the loop is pumped until its bounds fill the content.
            EXPECT_TRUE (test::pumpUntil ([&] { return content.getAboutOverlay().getBounds() == content.getLocalBounds(); }))
                << c.label;
        }
    }
    // Jumps any running animation to its end so none outlive the fixture's content.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
}

TEST_F (ContentComponentTest, APressOnAMacroKnobHighlightsThatMacro)
{
    // The event is built against knob 2 at its centre rather than against the content. The test
    // expects source 7 to be highlighted and the about overlay to stay closed.
    auto& knob = content.getMacroStrip().getKnob (2);
    const auto at = knob.getLocalBounds().getCentre().toFloat();
    content.mouseDown (test::mouseEventAt (knob, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (content.getHighlightedSource(), 7);
    EXPECT_FALSE (content.getAboutOverlay().isVisible());
}

TEST_F (ContentComponentTest, AfterATickTheFooterButtonIsAboveFloatingPanelsAndBelowOverlays)
{
    // Index among the content's children, where a higher index is drawn in front.
    const auto order = [this] (const juce::Component& c) { return content.getIndexOfChildComponent (&c); };
    content.getCurveEditor().setVisible (true);
    content.getMatrixPanel().setVisible (true);
    content.getSerialPanel().setVisible (true);
    content.getNamePrompt().setVisible (true);
    // The serial panel is raised first, so the tick has to raise the footer button back above it.
    content.getSerialPanel().toFront (false);
    content.timerCallback();
    for (const juce::Component* panel : std::initializer_list<const juce::Component*> {
             &content.getCurveEditor(), &content.getMatrixPanel(), &content.getSerialPanel(), &content.getNamePrompt() })
        EXPECT_GT (order (content.getFooterButton()), order (*panel));

    content.getHelpOverlay().setVisible (true);
    content.getAboutOverlay().setVisible (true);
    content.timerCallback();
    EXPECT_GT (order (content.getHelpOverlay()), order (content.getFooterButton()));
    EXPECT_GT (order (content.getAboutOverlay()), order (content.getHelpOverlay()));
    // Only the tooltip window, which must show over everything, stays above the overlays.
    ASSERT_NE (content.getTooltipWindow(), nullptr);
    // The tooltip window is the last child and the about overlay the one just below it.
    EXPECT_EQ (order (*content.getTooltipWindow()), content.getNumChildComponents() - 1);
    EXPECT_EQ (order (content.getAboutOverlay()), content.getNumChildComponents() - 2);
}

TEST_F (ContentComponentTest, MatrixHeightFollowsTheNumberOfAssignments)
{
    // Pairs of assignment count and expected matrix height. The height grows with the count and
    // stays at 420 from 13 assignments upward.
    const std::pair<int, int> cases[] = { { 0, 150 }, { 3, 162 }, { 12, 396 }, { 13, 420 }, { 16, 420 } };
    for (const auto& [count, height] : cases)
    {
        // Cleared on every case so the assignment count is exact.
        processor->resetModulation();
        for (int i = 0; i < count; ++i)
            processor->addAssignment (i % 5, bandParamId (i, "gain"), 0.5f);
        ASSERT_EQ ((int) processor->getAssignments().size(), count);
        content.showMatrixPanel();
        // Showing the panel may animate it, so animations are finished before its bounds are read.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        EXPECT_EQ (content.getMatrixPanel().getBounds(), juce::Rectangle<int> (220, 140, 640, height)) << count;
    }
}

TEST_F (ContentComponentTest, FloatingPanelsArePulledBackInsideAtTheNextLayout)
{
    content.getSerialPanel().setVisible (true);
    content.getSerialPanel().setBounds (900, -30, 400, 200);
    content.getMatrixPanel().setVisible (true);
    content.getMatrixPanel().setBounds (-50, 600, 1200, 200);
    content.resized();
    // The content is 1080 by 705. The serial panel at (900, -30) is moved to x 680 so its right
    // edge sits at 1080, and to y 0. The too-wide matrix panel is cut to 1080 wide at x 0, and
    // lifted to y 505 so its bottom meets 705.
    EXPECT_EQ (content.getSerialPanel().getBounds(), juce::Rectangle<int> (680, 0, 400, 200));
    EXPECT_EQ (content.getMatrixPanel().getBounds(), juce::Rectangle<int> (0, 505, 1080, 200));
}

TEST_F (ContentComponentTest, TargetKnobsCarryTheirLiveModulation)
{
    // The tick rebuilds the target list, so the knob is a real target: the output gain knob.
    auto& knob = content.getMasterSection().outKnob;
    // A stale modNorm is planted so the first tick must overwrite it with zero when nothing is
    // assigned.
    knob.getProperties().set (StyleProperties::modNorm, 0.3);

    content.timerCallback();
    EXPECT_EQ (StyleProperties::modulationOffset (knob), 0.0) << "no assignments: no modulation";

    processor.set ("macro1", 0.8f);
    processor->addAssignment (5, "outGain", 0.5f);
    // The expected offset is taken from the processor rather than written out, and must be large
    // enough to tell apart from zero.
    const double expected = processor->getModulationFor ("outGain");
    ASSERT_GT (expected, 0.1);
    content.timerCallback();
    EXPECT_NEAR (StyleProperties::modulationOffset (knob), expected, 1e-6);

    // Removing the only assignment must return the offset to zero on the next tick.
    processor->removeAssignment (0);
    content.timerCallback();
    EXPECT_EQ (StyleProperties::modulationOffset (knob), 0.0);
}

TEST (PointerGlow, AReleasedGlowFadesAndThenStopsChanging)
{
    juce::Component knob;
    knob.getProperties().set (StyleProperties::ptrGlow, 1.0);
    std::vector<double> steps;
    // Records the glow after each update until an update reports no change, capped at 100 steps.
    while (updatePointerGlow (knob) && steps.size() < 100)
        steps.push_back (*StyleProperties::pointerGlow (knob));
    ASSERT_GE (steps.size(), 3u);
    // From 1.0 each step multiplies the glow by 0.55, giving 0.55 and then 0.3025.
    EXPECT_NEAR (steps[0], 0.55, 1e-9);
    EXPECT_NEAR (steps[1], 0.3025, 1e-9);
    const double last = steps.back();
    // The fade stops at a small positive value, at most 0.0111, without reaching zero.
    EXPECT_GT (last, 0.0);
    EXPECT_LE (last, 0.0111);
    EXPECT_FALSE (updatePointerGlow (knob)) << "an idle knob is left alone";
    EXPECT_EQ (*StyleProperties::pointerGlow (knob), last);

    // A component that never had a glow is not changed, and no glow property is added to it.
    juce::Component fresh;
    EXPECT_FALSE (updatePointerGlow (fresh));
    EXPECT_FALSE (StyleProperties::pointerGlow (fresh).has_value());
}
} // namespace
} // namespace vesk
