/*
 * Checks how the interface font is picked and built. A case-insensitive search of installed family
 * names favours a medium-weight Futura, the embedded plain and bold faces are used when the search
 * finds nothing, and the embedded face actually renders glyphs. Each test calls the free functions
 * directly, with no window.
 */
#include "editor/look/UiFont.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
struct TypefaceCase
{
    const char* label;
    juce::StringArray installed;
    juce::String chosen;
};

TEST (UiFont, TheSearchPrefersAMediumFuturaAndIgnoresCase)
{
    // Only names containing Futura qualify. A medium one, spelt Md or Medium, wins in either list
    // order, and with no medium the first Futura listed is taken; Medium Sans shows that medium
    // alone is not enough.
    const TypefaceCase cases[] = {
        { "none installed", {}, "" },
        { "no Futura", { "DejaVu Sans", "League Spartan", "Medium Sans" }, "" },
        { "Book before Md", { "Futura Book", "Futura Md BT" }, "Futura Md BT" },
        { "Md before Book", { "Futura Md BT", "Futura Book" }, "Futura Md BT" },
        { "Medium spelt out", { "Arial", "Futura Book", "Futura PT Medium" }, "Futura PT Medium" },
        { "only plain Futura", { "Arial", "Futura Book", "Futura Heavy" }, "Futura Book" },
        { "mixed case", { "futura book", "FUTURA MEDIUM" }, "FUTURA MEDIUM" },
        { "mixed case, no medium", { "Helvetica", "fUtUrA" }, "fUtUrA" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseUiTypefaceName (c.installed), c.chosen) << c.label;
}

TEST (UiFont, WithoutAMatchTheEmbeddedFacesAreUsed)
{
    // An empty list gives an empty name, which makeUiFontIn turns into the embedded faces at the
    // requested height.
    const auto name = chooseUiTypefaceName ({});
    const auto plain = makeUiFontIn (name, 15.0f, false);
    const auto bold = makeUiFontIn (name, 14.0f, true);

    ASSERT_NE (embeddedUiTypeface (false), nullptr);
    ASSERT_NE (embeddedUiTypeface (true), nullptr);
    EXPECT_EQ (plain.getTypefacePtr(), embeddedUiTypeface (false));
    EXPECT_EQ (bold.getTypefacePtr(), embeddedUiTypeface (true));
    EXPECT_FLOAT_EQ (plain.getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 14.0f);

    // The bold face is a face of its own, not a synthetic emboldening: wider at the same height.
    const auto sameHeightBold = makeUiFontIn (name, 15.0f, true);
    EXPECT_GT (sameHeightBold.getStringWidthFloat ("MACRO 1"), plain.getStringWidthFloat ("MACRO 1") * 1.03f);

    // makeUiFont and makeUiBoldFont fall back to the embedded faces only when the machine has no
    // match, so that part is checked just then.
    if (findUiTypefaceName().isEmpty())
    {
        EXPECT_EQ (makeUiFont (12.0f).getTypefacePtr(), embeddedUiTypeface (false));
        EXPECT_EQ (makeUiBoldFont (12.0f).getTypefacePtr(), embeddedUiTypeface (true));
    }
}

TEST (UiFont, TheEmbeddedFaceDrawsText)
{
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (makeUiFontIn ({}, 20.0f, false));
        g.drawText ("VESK", 0, 0, 120, 30, juce::Justification::centred);
    }
    // Counts pixels more than half opaque; the image started fully transparent, so each of them is
    // ink from the white text.
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT (inked, 60);
}
} // namespace
} // namespace vesk
