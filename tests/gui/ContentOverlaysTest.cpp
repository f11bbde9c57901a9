/*
 * Draws the about and help overlays headless and checks their pixels against the skin palette: the
 * about sky's stars, the logo, title and close hint, the help box's edges and text. Other tests
 * check that a click anywhere on either overlay closes it without reaching the controls beneath,
 * and that the header, macro and band controls carry their tooltip texts. The fixture builds one
 * content on a processor harness. Because applySkin changes the palette that the expected colours
 * are read from, the fixture restores the default skin when it is destroyed.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/SkinPalette.h"
#include "editor/VeskEQContent.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
// The content's design size; render lays an overlay over exactly this area, so probe coordinates
// are design coordinates.
constexpr int W = VeskEQContent::designWidth, H = VeskEQContent::designHeight;

class ContentOverlays : public ::testing::Test
{
protected:
    // Skins changed by one test would otherwise leave the palette altered for the tests that
    // follow.
    ~ContentOverlays() override { applySkin (Skin::zeribMidnight); }

    /** The overlay alone, laid over the whole content as its opener leaves it, drawn headless. */
    static juce::Image render (VeskEQContent::OverlayPanel& overlay)
    {
        overlay.setBounds (0, 0, W, H);
        return overlay.createComponentSnapshot (overlay.getLocalBounds(), false, 1.0f);
    }

    // Sized to the content, shown, and brought to the front without taking focus, so hit tests
    // reach the overlay first.
    static void open (VeskEQContent& content, VeskEQContent::OverlayPanel& overlay)
    {
        overlay.setBounds (content.getLocalBounds());
        overlay.setVisible (true);
        overlay.toFront (false);
    }

    // getComponentAt on a hidden component returns nothing, so the content must be visible for the
    // click test.
    ContentOverlays() { content.setVisible (true); }

    test::ProcessorHarness processor;
    VeskEQContent content { *processor };
};

// Sizes are compared first, then every pixel, and the first difference stops the scan.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST_F (ContentOverlays, TheAboutSkyIsTheSameOnEveryPaint)
{
    // Two renders that match pixel for pixel show the star placement does not vary between paints.
    const auto first = render (content.getAboutOverlay());
    const auto second = render (content.getAboutOverlay());
    EXPECT_TRUE (sameImage (first, second));

    // Stars are there at all: pixels lighter than the fill away from the logo and the captions.
    const auto fill = SkinPalette::windowFill.withAlpha ((juce::uint8) 251);
    const int stars = test::countPixels (first, { 0, 0, W, 110 }, [&] (juce::Colour c) { return ! test::closeTo (c, fill, 3); });
    EXPECT_GT (stars, 10);
}

TEST_F (ContentOverlays, TheAboutLogoEndsAtTheCentreWithTheTitleBelowIt)
{
    // Three skins, so the positions hold whichever palette is applied.
    for (int skin : { (int) Skin::zeribMidnight, (int) Skin::bloodwood, (int) Skin::classic })
    {
        applySkin (skin);
        const auto image = render (content.getAboutOverlay());

        // The logo is fitted into a box 366.6 wide and about 227.3 high whose bottom is the
        // vertical centre; probe a point well inside the fitted outline.
        const float s = 0.52f * H, l = s * 0.62f;
        auto logo = getLogoPath();
        // The fit keeps proportions. The bottom check below therefore also shows that the box's
        // height, not its width, limits the logo.
        logo.applyTransform (logo.getTransformToScaleToFit (W / 2.0f - s / 2.0f, H / 2.0f - l, s, l, true));
        EXPECT_NEAR (logo.getBounds().getBottom(), H / 2.0f, 0.5f) << skin;
        juce::Point<float> inside;
        bool found = false;
        // A 2-pixel grid search for a point with 4 pixels of outline on every side, so the probe
        // sits inside the fill rather than on an antialiased edge.
        for (float y = logo.getBounds().getY(); y < logo.getBounds().getBottom() && ! found; y += 2.0f)
            for (float x = logo.getBounds().getX(); x < logo.getBounds().getRight() && ! found; x += 2.0f)
                if (logo.contains (x, y) && logo.contains (x - 4, y) && logo.contains (x + 4, y) && logo.contains (x, y - 4)
                    && logo.contains (x, y + 4))
                {
                    inside = { x, y };
                    found = true;
                }
        ASSERT_TRUE (found);
        const auto probe = image.getPixelAt ((int) inside.x, (int) inside.y);
        EXPECT_EQ (probe.getAlpha(), 255) << skin;
        // An opaque pixel at least 30 away from the window fill shows the logo is painted there,
        // not the sky.
        EXPECT_FALSE (test::closeTo (probe, SkinPalette::windowFill, 30)) << skin << " " << test::describe (probe);

        const auto isText = [] (juce::Colour c) { return test::closeTo (c, SkinPalette::text, 40); };
        // The centre line, truncated; the title band runs from 26 to 68 pixels below it, and rows
        // 3 to 23 below it must hold no text.
        const int bottom = (int) (H / 2.0f);
        EXPECT_GT (test::countPixels (image, { 300, bottom + 26, 480, 42 }, isText), 100) << skin << " title";
        EXPECT_EQ (test::countPixels (image, { 300, bottom + 3, 480, 20 }, isText), 0) << skin << " gap";
        const auto isHint = [] (juce::Colour c) { return test::closeTo (c, SkinPalette::textDim, 40); };
        // The close hint is dimmer text in the 18 rows starting 40 above the bottom edge.
        EXPECT_GT (test::countPixels (image, { 440, H - 40, 200, 18 }, isHint), 30) << skin << " close hint";
    }
}

struct BoxProbe
{
    const char* label;
    juce::Point<int> at;
    bool insideBox;
};

TEST_F (ContentOverlays, TheHelpBoxIsCentredAt230By137AndAHalf)
{
    // Each edge gets a probe just inside and just outside it, so the box's left edge lies between
    // 228 and 232 and its top between 135 and 141; the corner probe must show bare veil.
    const BoxProbe probes[] = {
        { "left inside", { 232, 300 }, true },   { "left outside", { 228, 300 }, false },
        { "top inside", { 540, 141 }, true },    { "top outside", { 540, 135 }, false },
        { "right inside", { 846, 300 }, true },  { "right outside", { 853, 300 }, false },
        { "bottom inside", { 540, 564 }, true }, { "bottom outside", { 540, 570 }, false },
        { "window corner", { 3, 3 }, false },
    };
    for (int skin : { (int) Skin::zeribMidnight, (int) Skin::classic })
    {
        applySkin (skin);
        const auto image = render (content.getHelpOverlay());
        // The expected colours are composed the way the overlay paints them: a veil of window fill
        // at alpha 140, and the box as panel fill at alpha 247 over that veil.
        const auto veil = SkinPalette::windowFill.withAlpha ((juce::uint8) 140);
        const auto box = veil.overlaidWith (SkinPalette::panelFill.withAlpha ((juce::uint8) 247));
        for (const auto& p : probes)
        {
            const auto c = image.getPixelAt (p.at.x, p.at.y);
            EXPECT_TRUE (test::closeTo (c, p.insideBox ? box : veil, 4)) << skin << " " << p.label << " " << test::describe (c);
        }
        // Title and body are drawn inside the box, from its corner plus 24.
        const auto isText = [] (juce::Colour c) { return test::closeTo (c, SkinPalette::text, 40); };
        const auto isHint = [] (juce::Colour c) { return test::closeTo (c, SkinPalette::textHint, 40); };
        EXPECT_GT (test::countPixels (image, { 254, 155, 300, 32 }, isText), 100) << skin;
        EXPECT_GT (test::countPixels (image, { 254, 197, 572, 340 }, isHint), 500) << skin;
        // The 23 columns from the box's left edge must be free of body text, so the text starts at
        // the 24-pixel inset.
        EXPECT_EQ (test::countPixels (image, { 230, 137, 23, 430 }, isHint), 0) << skin << " left margin";
    }
}

TEST_F (ContentOverlays, AClickAnywhereOnAnOverlayClosesItAndReachesNothingBeneath)
{
    // Two header buttons, a point on the help text, the spot where a press opens the about
    // overlay, and the far corner of the content.
    const juce::Point<int> points[] = {
        content.getHeader().getButton (HeaderBar::help).getBounds().getCentre(),
        content.getHeader().getButton (HeaderBar::settings).getBounds().getCentre(),
        { 540, 300 }, // on the help text
        { 100, 20 }, // where a press on the content opens the about overlay
        { 1079, 704 },
    };
    for (auto* overlay : { &content.getHelpOverlay(), &content.getAboutOverlay() })
    {
        for (const auto at : points)
        {
            // Reopened before each point, because the previous click hid it.
            open (content, *overlay);
            // The overlay being the hit target at each point means nothing beneath can take the
            // click.
            EXPECT_EQ (content.getComponentAt (at), overlay) << at.toString();
            overlay->mouseDown (test::mouseEventAt (*overlay, at.toFloat()));
            EXPECT_FALSE (overlay->isVisible()) << at.toString();
        }
    }
}

TEST_F (ContentOverlays, EveryHeaderAndBandControlCarriesItsTooltip)
{
    const std::pair<juce::SettableTooltipClient*, const char*> cases[] = {
        { &content.getMacroStrip().getKnob (0), "Macro: drag the + chip onto a knob to assign" },
        { &content.getMacroStrip().getKnob (3), "Macro: drag the + chip onto a knob to assign" },
        { &content.getHeader().getButton (HeaderBar::undo), "Undo" },
        { &content.getHeader().getButton (HeaderBar::redo), "Redo" },
        { &content.getDrawButton(), "Draw a curve, loops vesk" },
        { &content.getHeader().getButton (HeaderBar::previousPreset), "Previous preset" },
        { &content.getHeader().getButton (HeaderBar::nextPreset), "Next preset" },
        { &content.getHeader().getButton (HeaderBar::presetName), "Preset browser" },
        { &content.getHeader().getButton (HeaderBar::save), "Save preset" },
        { &content.getHeader().getButton (HeaderBar::settings), "Settings" },
        { &content.getHeader().getButton (HeaderBar::help), "Help" },
        { &content.getFooterButton(), "Collapse footer" },
        { &content.getStripKnobs().getKnob (StripKnobs::freq), "Band frequency" },
        { &content.getStripKnobs().getKnob (StripKnobs::gain), "Band gain" },
        { &content.getStripKnobs().getKnob (StripKnobs::q), "Band width (Q)" },
        { &content.getStripKnobs().getKnob (StripKnobs::time), "Vesk: early / late arrival" },
    };
    for (const auto& [control, tip] : cases)
        EXPECT_EQ (control->getTooltip(), tip);
    // After the footer is toggled the tooltip is still expected to read "Collapse footer".
    content.toggleFooter();
    EXPECT_EQ (content.getFooterButton().getTooltip(), "Collapse footer");
}
} // namespace
} // namespace vesk
