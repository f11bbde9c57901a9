/*
 * Renders single popup-menu items through VeskLNF at twice their size and checks the pixels. One
 * test checks which item texts put a glyph in the icon box, under both look styles 0 and 1. The
 * other checks how look 1 fills a highlighted row and colours ticked text. Each test applies a
 * skin first because the SkinPalette colours it compares against come from the applied skin, and
 * the second test puts zeribMidnight back when it ends.
 */
#include "GuiTestSupport.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/VeskLNF.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
// Every image is rendered at this factor, so each rectangle given in item coordinates is
// multiplied by it before pixels are counted.
constexpr int scale = 2;

// One item to draw, and whether a glyph is expected in its icon box.
struct ItemCase
{
    const char* text;
    bool ticked;
    bool hasSubMenu;
    bool glyph;
};

TEST (MenuDrawing, ShapeAndModeItemsGetAGlyphInTheirIconBox)
{
    applySkin (Skin::zeribMidnight);
    // Only these plain texts expect a glyph. The same "Bell" with a submenu and the lower-case
    // "bell" expect none, so the choice depends on the exact text and on the item having no
    // submenu.
    const ItemCase cases[] = {
        { "Bell", false, false, true },      { "Low Cut", true, false, true },
        { "Notch", false, false, true },     { "Time", false, false, true },
        { "Freq Shift", true, false, true }, { "FFT", false, false, true },
        { "Transient", false, false, true }, { "Shep", false, false, false },
        { "Bell", false, true, false },      { "Initialize preset", false, false, false },
        { "bell", false, false, false },
    };

    VeskLNF main (0), bar (1);
    // Both look styles must give the same answer for every case.
    for (auto* look : { &main, &bar })
    {
        for (const auto& c : cases)
        {
            const auto image = test::renderImage (200, 30, scale,
                                                  [&] (juce::Graphics& g) {
                look->drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, c.ticked, c.hasSubMenu, c.text, {}, nullptr,
                                         nullptr);
            });
            // Icon box: x 7 to 31, y 6 to 24. The base look starts its text at x 23, so only the
            // box's left part tells a glyph from text.
            const juce::Rectangle<int> box (7 * scale, 6 * scale, 14 * scale, 18 * scale);
            // The glyph colour is expected to be the accent on a ticked item and the hint colour
            // otherwise.
            const auto glyphColour = c.ticked ? SkinPalette::accent : SkinPalette::textHint;
            // Only near-opaque pixels within 10 of that colour count, and more than 4 of them is
            // taken as a glyph.
            const int glyphPixels =
                test::countPixels (image, box, [&] (auto p) { return p.getAlpha() > 200 && test::closeTo (p, glyphColour, 10); });
            // Any pixel with alpha counts here, so an item without a glyph must leave the left
            // part of the box wholly clear.
            const int anyInk = test::countPixels (image, box, [] (auto p) { return p.getAlpha() > 0; });
            if (c.glyph)
                EXPECT_GT (glyphPixels, 4) << c.text << " look " << look->barStyle;
            else
                EXPECT_EQ (anyInk, 0) << c.text << " look " << look->barStyle;
        }
    }
}

TEST (MenuDrawing, HighlightedGlyphItemsFillTheLooksHighlightAndTickedTextIsAccent)
{
    applySkin (Skin::classic);
    VeskLNF bar (1);
    const auto highlighted = test::renderImage (200, 30, scale,
                                                [&] (juce::Graphics& g) {
        bar.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, false, false, "Tilt", {}, nullptr, nullptr);
    });
    // Point (190, 3) is near the right and top edges, away from any text, so it can show only the
    // highlight fill.
    EXPECT_TRUE (test::closeTo (test::pixelAt (highlighted, scale, { 190.0f, 3.0f }), SkinPalette::barMenuHighlight));
    EXPECT_EQ (test::pixelAt (highlighted, scale, { 0.5f, 0.5f }).getAlpha(), 0); // reduced by 1 on each side

    const auto inactive = test::renderImage (200, 30, scale,
                                             [&] (juce::Graphics& g) {
        // The same highlighted row with its active flag false must get no fill at all.
        bar.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, false, true, false, false, "Tilt", {}, nullptr, nullptr);
    });
    EXPECT_EQ (test::pixelAt (inactive, scale, { 190.0f, 3.0f }).getAlpha(), 0);

    const auto ticked = test::renderImage (200, 30, scale,
                                           [&] (juce::Graphics& g) {
        bar.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, true, false, "High Shelf", {}, nullptr, nullptr);
    });
    // The text area runs from x 40 to 190, to the right of the icon box.
    const juce::Rectangle<int> textArea (40 * scale, 0, 150 * scale, 30 * scale);
    EXPECT_GT (test::countPixels (ticked, textArea, [] (auto p) { return test::closeTo (p, SkinPalette::accent, 10); }), 40);
    // A ticked item's text must be drawn entirely in the accent, with no pixel near the ordinary
    // bar text colour.
    EXPECT_EQ (test::countPixels (ticked, textArea, [] (auto p) { return test::closeTo (p, SkinPalette::barMenuText, 10); }), 0);
    // Restores the default skin so later tests see its palette.
    applySkin (Skin::zeribMidnight);
}
} // namespace
} // namespace vesk
