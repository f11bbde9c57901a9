/*
 * Checks how applySkin selects and writes the skin palette. An out-of-range index is clamped,
 * currentSkin and skinIsDark follow the skin applied, and each SkinPalette member takes that
 * skin's value. The derived LFO colours are checked as well. The fixture's destructor applies
 * Skin::zeribMidnight after each test, because applySkin changes shared state that later tests
 * read.
 */
#include "editor/look/SkinPalette.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
struct SkinCase
{
    int requested;
    int applied;
    bool dark;
    juce::uint32 windowFill; // one member per skin, to see which row was written
};

class SkinPaletteTest : public ::testing::Test
{
protected:
    ~SkinPaletteTest() override { applySkin (Skin::zeribMidnight); }
};

TEST_F (SkinPaletteTest, ApplyClampsTheIndexAndWritesThatSkin)
{
    // -3 clamps to skin 0 and 7 clamps to skin 2. The window fill shows which skin's row was
    // written.
    const SkinCase cases[] = {
        { -3, 0, true, 0xff0a0e14 }, { 0, 0, true, 0xff0a0e14 },  { 1, 1, true, 0xff120906 },
        { 2, 2, false, 0xff121317 }, { 7, 2, false, 0xff121317 },
    };
    for (const auto& c : cases)
    {
        // Skin 0 expected starts from 1, and skin 1 or 2 starts from 0, so the expected skin is
        // never already current.
        applySkin (1 - std::min (c.applied, 1)); // start from another skin
        applySkin (c.requested);
        EXPECT_EQ (currentSkin, c.applied) << c.requested;
        EXPECT_EQ (skinIsDark, c.dark) << c.requested;
        EXPECT_EQ (SkinPalette::windowFill.getARGB(), c.windowFill) << c.requested;
    }
}

TEST_F (SkinPaletteTest, EveryMemberOfASkinIsWritten)
{
    applySkin (2);
    EXPECT_EQ (SkinPalette::barMenuHighlightText.getARGB(), 0xff000000u);
    EXPECT_EQ (SkinPalette::barTop.getARGB(), 0xfff2f4f7u);
    EXPECT_EQ (SkinPalette::curveCore.getARGB(), 0xffeceef2u);
    applySkin (1);
    EXPECT_EQ (SkinPalette::bandColours[1].getARGB(), 0xffffc9b4u);
    EXPECT_EQ (SkinPalette::danger.getARGB(), 0xffe24b4au);
    EXPECT_EQ (SkinPalette::barMenuHighlightText.getARGB(), 0xffffc9b4u);
    // initSkinPalette must reset the palette to skin 0, whatever skin was applied before.
    initSkinPalette();
    EXPECT_EQ (currentSkin, 0);
    EXPECT_EQ (SkinPalette::bandColours[4].getARGB(), 0xff3fa9f5u);
    EXPECT_EQ (SkinPalette::knobBody.getARGB(), 0xff1c2733u);
}

TEST_F (SkinPaletteTest, ClearStaysTransparentWhateverSkinsWereApplied)
{
    // Covers the clamped indices -1 and 5 as well as repeats.
    for (int skin : { 2, 0, 1, 2, -1, 5 })
    {
        applySkin (skin);
        EXPECT_EQ (SkinPalette::clear.getARGB(), 0x00000000u) << skin;
    }
}

TEST_F (SkinPaletteTest, LfoColoursShadeTheSecondAccentChannelByChannel)
{
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        applySkin (skin);
        const auto base = SkinPalette::accentAlt;
        // Shades 0 and 1 move each channel towards white, 2 keeps it and 3 and above darken it.
        // For example, a channel of 100 gives 255 - 155 × 0.64516133 = 155 for shade 0, 131 for
        // shade 1, 80 for shade 3 and 68 for shade 4.
        const auto shade = [&] (int n)
        {
            const auto channel = [&] (juce::uint8 c)
            {
                switch (n)
                {
                    case 0: return (int) (255.0 - (255.0 - c) * 0.64516133);
                    case 1: return (int) (255.0 - (255.0 - c) * 0.8);
                    case 2: return (int) c;
                    case 3: return (int) (c * 0.8);
                    default: return (int) (c * 0.6896551);
                }
            };
            return juce::Colour ((juce::uint8) channel (base.getRed()), (juce::uint8) channel (base.getGreen()),
                                 (juce::uint8) channel (base.getBlue()), base.getAlpha());
        };
        for (int n = 0; n < 6; ++n)
        {
            const auto got = lfoColour (n), want = shade (n);
            // JUCE's brighter/darker work in float; allow one step of rounding per channel.
            EXPECT_NEAR (got.getRed(), want.getRed(), 1) << skin << " lfo " << n;
            EXPECT_NEAR (got.getGreen(), want.getGreen(), 1) << skin << " lfo " << n;
            EXPECT_NEAR (got.getBlue(), want.getBlue(), 1) << skin << " lfo " << n;
            EXPECT_EQ (got.getAlpha(), 0xff);
        }
        // Shade 2 is the accent itself, and indices past 4 or below 0 fall back to shade 4, which
        // differs from shade 3.
        EXPECT_EQ (lfoColour (2), SkinPalette::accentAlt);
        EXPECT_EQ (lfoColour (5), lfoColour (4));
        EXPECT_EQ (lfoColour (-1), lfoColour (4));
        EXPECT_NE (lfoColour (3), lfoColour (4));
    }
}
} // namespace
} // namespace vesk
