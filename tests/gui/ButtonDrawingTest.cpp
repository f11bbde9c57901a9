/*
 * Renders VeskLNF's button drawing at twice the size and checks single pixels and pixel counts for
 * each style property a button can carry: danger, flat, segment tab, foot arrow, and undo or redo
 * icon. Most cases are drawn with both looks, main (0) and bar (1). The fixture applies a skin
 * first so the palette colours being compared are known, and the skin test puts that skin back.
 */
#include "GuiTestSupport.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/VeskLNF.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using SP = StyleProperties;
// Images are drawn at twice the size; pixelAt takes logical coordinates and this scale.
constexpr int scale = 2;

struct ButtonState
{
    bool highlighted = false;
    bool down = false;
};

class ButtonDrawingTest : public ::testing::Test
{
protected:
    // The skin sets the palette colours the expectations compare against, so it must be applied
    // before any look is built.
    ButtonDrawingTest() { applySkin (Skin::zeribMidnight); }

    // Only drawButtonBackground and, unless withText is false, drawButtonText are called, so
    // nothing else the button might paint enters the image.
    juce::Image draw (juce::TextButton& button, VeskLNF& look, ButtonState state, bool withText = true)
    {
        button.setLookAndFeel (&look);
        return test::renderImage (button.getWidth(), button.getHeight(), scale,
                                  [&] (juce::Graphics& g)
                                  {
            look.drawButtonBackground (g, button, {}, state.highlighted, state.down);
            if (withText)
                look.drawButtonText (g, button, state.highlighted, state.down);
        });
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        // The bounds are compared after the pixels, so two images of different sizes never count
        // as the same.
        return a.getBounds() == b.getBounds();
    }

    // Counts the pixels with any alpha, over the whole image when no area is given.
    static int inked (const juce::Image& image, juce::Rectangle<int> area = {})
    {
        return test::countPixels (image, area.isEmpty() ? image.getBounds() : area, [] (auto p) { return p.getAlpha() > 0; });
    }

    VeskLNF main { 0 };
    VeskLNF bar { 1 };
};

// At rest a danger button must match a plain one pixel for pixel. When hovered or pressed, the
// body at (6, 13) takes the danger colour and more than 30 near-white text pixels appear, while a
// plain button in the same state stays clear of the danger colour.
TEST_F (ButtonDrawingTest, DangerLooksPlainAtRestAndTurnsDangerWhenHovered)
{
    for (auto* look : { &main, &bar })
    {
        juce::TextButton plain ("DELETE"), danger ("DELETE");
        plain.setSize (80, 26);
        danger.setSize (80, 26);
        danger.getProperties().set (SP::danger, true);

        EXPECT_TRUE (samePixels (draw (plain, *look, {}), draw (danger, *look, {}))) << look->barStyle;

        for (auto state : { ButtonState { true, false }, ButtonState { false, true } })
        {
            const auto image = draw (danger, *look, state);
            // Body at mid height, left of the text: the danger colour between its shading ends.
            const auto body = test::pixelAt (image, scale, { 6.0f, 13.0f });
            EXPECT_TRUE (test::closeTo (body, SkinPalette::danger, 10)) << look->barStyle << " " << test::describe (body);
            const int white =
                test::countPixels (image, image.getBounds(), [] (auto p) { return test::closeTo (p, juce::Colours::white, 8); });
            EXPECT_GT (white, 30) << look->barStyle;

            const auto plainBody = test::pixelAt (draw (plain, *look, state), scale, { 6.0f, 13.0f });
            EXPECT_FALSE (test::closeTo (plainBody, SkinPalette::danger, 40)) << look->barStyle;
        }
    }
}

// The flat property is given as both true and false, and both are drawn flat, so only its presence
// counts. At rest nothing is inked. Hover lays a white wash at alpha 0.06 and pressing lays one at
// 0.1.
TEST_F (ButtonDrawingTest, FlatCountsByPresenceAndDrawsNoBodyAtRest)
{
    for (const juce::var& value : { juce::var (true), juce::var (false) })
    {
        juce::TextButton flat ("Flat");
        flat.setSize (70, 24);
        flat.getProperties().set (SP::flat, value);
        for (auto* look : { &main, &bar })
        {
            EXPECT_EQ (inked (draw (flat, *look, {}, false)), 0) << (bool) value << " " << look->barStyle;
            const auto hovered = draw (flat, *look, { true, false }, false);
            const auto wash = test::pixelAt (hovered, scale, { 35.0f, 12.0f });
            EXPECT_TRUE (test::closeTo (wash, juce::Colours::white.withAlpha (0.06f), 2)) << test::describe (wash);
            const auto pressed = test::pixelAt (draw (flat, *look, { false, true }, false), scale, { 35.0f, 12.0f });
            EXPECT_TRUE (test::closeTo (pressed, juce::Colours::white.withAlpha (0.1f), 2)) << test::describe (pressed);
        }
    }
}

// Segment 1 has no left separator and, when on, a rounded left corner. Segment 3 rounds its right
// corner. Segments 2 and 7 are square on both sides. When off, only the separator column may be
// inked.
TEST_F (ButtonDrawingTest, SegmentTabsHaveSeparatorsExceptTheFirst)
{
    struct Case
    {
        int segment;
        bool separator;
        bool roundLeft, roundRight;
    };
    const Case cases[] = {
        { 1, false, true, false }, { 2, true, false, false }, { 3, true, false, true }, { 7, true, false, false }
    };
    for (const auto& c : cases)
    {
        juce::TextButton tab ("LFO");
        tab.setSize (50, 24);
        tab.getProperties().set (SP::segTab, c.segment);

        const auto off = draw (tab, main, {}, false);
        const auto edge = test::pixelAt (off, scale, { 0.5f, 12.0f });
        // A separator shows as a faint line at x 0.5 whose alpha falls between 50 and 80.
        EXPECT_EQ (edge.getAlpha() > 50 && edge.getAlpha() < 80, c.separator) << c.segment << " " << test::describe (edge);
        EXPECT_EQ (inked (off, { 2 * scale, 0, 48 * scale, 24 * scale }), 0) << c.segment; // nothing else when off

        tab.setToggleState (true, juce::dontSendNotification);
        const auto on = draw (tab, main, {}, false);
        // A corner pixel below half alpha means the on body was rounded away there.
        EXPECT_EQ (test::pixelAt (on, scale, { 0.2f, 0.2f }).getAlpha() < 128, c.roundLeft) << c.segment;
        EXPECT_EQ (test::pixelAt (on, scale, { 49.8f, 23.8f }).getAlpha() < 128, c.roundRight) << c.segment;
    }
}

// Only the exact text "^" points up. "^^", "v", "V" and "" all draw the arrow pointing down.
TEST_F (ButtonDrawingTest, FootArrowPointsUpOnlyForACaret)
{
    struct Case
    {
        const char* text;
        bool up;
    };
    const Case cases[] = { { "^", true }, { "v", false }, { "", false }, { "^^", false }, { "V", false } };
    for (const auto& c : cases)
    {
        juce::TextButton arrow (c.text);
        arrow.setSize (30, 30);
        arrow.getProperties().set (SP::footArrow, true);
        // Only drawButtonText is called, on a transparent image scaled by hand, so the arrow is
        // checked without any body.
        juce::Image image (juce::Image::ARGB, 30 * scale, 30 * scale, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            arrow.setLookAndFeel (&main);
            main.drawButtonText (g, arrow, false, false);
        }
        // The apex sits at x 15, at y 13 pointing up or y 17 pointing down; the other spot is empty.
        const auto upApex = test::pixelAt (image, scale, { 15.0f, 13.0f });
        const auto downApex = test::pixelAt (image, scale, { 15.0f, 17.0f });
        EXPECT_EQ (upApex.getAlpha() > 150, c.up) << '"' << c.text << '"';
        EXPECT_EQ (downApex.getAlpha() > 150, ! c.up) << '"' << c.text << '"';
    }
}

TEST_F (ButtonDrawingTest, TheFootArrowStandsWithoutABodyInEverySkin)
{
    // Checked in the bar look for three skins: at rest nothing is inked for "x" or "^", and hover
    // adds only the faint white wash.
    for (const int skin : { (int) Skin::zeribMidnight, (int) Skin::bloodwood, (int) Skin::classic })
    {
        applySkin (skin);
        VeskLNF barLook (1);
        for (const char* text : { "x", "^" })
        {
            juce::TextButton arrow (text);
            arrow.setSize (18, 15);
            arrow.getProperties().set (SP::footArrow, true);
            const auto rest = draw (arrow, barLook, {}, false);
            EXPECT_EQ (inked (rest), 0) << "skin " << skin << ", \"" << text << '"';
            const auto wash = test::pixelAt (draw (arrow, barLook, { true, false }, false), scale, { 9.0f, 7.5f });
            EXPECT_TRUE (test::closeTo (wash, juce::Colours::white.withAlpha (0.06f), 2)) << test::describe (wash);
        }
    }
    // The default skin is restored so that later tests see the palette the fixture expects.
    applySkin (Skin::zeribMidnight);
}

TEST_F (ButtonDrawingTest, UndoAndRedoArrowsAreFaintWhenDisabled)
{
    struct Case
    {
        const juce::Identifier* icon;
        bool enabled;
        // Enabled ink at 0.8 of 255 gives 204. The disabled value of 76 is about 0.3 of 255.
        int alpha; // ink is drawn at 0.8 at rest
    };
    const Case cases[] = {
        { &SP::undoIcon, false, 76 }, { &SP::undoIcon, true, 204 }, { &SP::redoIcon, false, 76 }, { &SP::redoIcon, true, 204 }
    };
    for (const auto& c : cases)
    {
        juce::TextButton button ("UNDO");
        button.setSize (34, 28);
        button.getProperties().set (*c.icon, true);
        button.setEnabled (c.enabled);
        const auto image = test::renderImage (34, 28, scale,
                                              [&] (juce::Graphics& g)
                                              {
            button.setLookAndFeel (&main);
            main.drawButtonText (g, button, false, false);
        });
        // Both arcs pass twelve o'clock: radius 0.48 x min(34 - 14, 28 - 12) around (17, 15.5).
        const auto top = test::pixelAt (image, scale, { 17.0f, 15.5f - 0.48f * 16.0f });
        EXPECT_NEAR (top.getAlpha(), c.alpha, 2) << c.icon->toString() << " enabled " << c.enabled;
        EXPECT_TRUE (test::closeTo (top.withAlpha (1.0f), SkinPalette::text)) << test::describe (top);
        // An icon replaces the text: the button's middle, where the text would be centred, is empty.
        EXPECT_EQ (test::pixelAt (image, scale, { 17.0f, 15.5f }).getAlpha(), 0);
    }
}
} // namespace
} // namespace vesk
