#include "GuiTestSupport.h"

#include "editor/look/PopInAnimation.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
TEST (PopInAnimation, GrowsFromTheStartToTheFinalBoundsAndFadesIn)
{
    juce::Component parent, panel;
    parent.setBounds (0, 0, 1080, 705);
    parent.addChildComponent (panel);
    panel.setBounds (500, 500, 10, 10);

    const juce::Rectangle<int> start (900, 20, 30, 24), final (200, 100, 600, 400);
    animatePopIn (panel, start, final);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getBounds(), start);
    EXPECT_NEAR (panel.getAlpha(), 0.35f, 0.005f); // JUCE keeps alpha as a byte

    // A second pop-in restarts from its own start instead of fighting the running animation.
    animatePopIn (panel, start.translated (0, 10), final);
    EXPECT_EQ (panel.getBounds(), start.translated (0, 10));

    auto& animator = juce::Desktop::getInstance().getAnimator();
    ASSERT_TRUE (animator.isAnimating (&panel));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! animator.isAnimating (&panel); }, 2000));
    EXPECT_EQ (panel.getBounds(), final);
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);
}
} // namespace
} // namespace vesk
