#include "editor/look/ShadowedText.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
const auto background = juce::Colour (0xff808080);

/** Draws "VESK EQ" at a font height; the text itself transparent so only a shadow can show. */
juce::Image draw (float height, juce::Colour textColour)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    g.fillAll (background);
    drawShadowedText (g, "VESK EQ", { 4, 4, 190, 32 }, makeUiBoldFont (height), textColour, juce::Justification::centredLeft);
    return image;
}

/** First row with a pixel off the background, and whether those pixels are lighter. */
std::pair<int, bool> firstInkedRow (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c != background)
                return { y, c.getBrightness() > background.getBrightness() };
    return { -1, false };
}

TEST (ShadowedText, LargeCaptionsGetAShadowOnePixelBelowInTheSkinsShade)
{
    const std::tuple<int, bool> skins[] = { { Skin::zeribMidnight, false }, { Skin::classic, true } };
    for (const auto& [skin, lighter] : skins)
    {
        applySkin (skin);
        const auto text = firstInkedRow (draw (18.0f, juce::Colours::red.withAlpha (0.0f)));
        ASSERT_GE (text.first, 0) << skin;
        EXPECT_EQ (text.second, lighter) << skin;
        const auto withText = firstInkedRow (draw (18.0f, juce::Colours::red));
        EXPECT_EQ (text.first, withText.first + 1) << skin;

        EXPECT_EQ (firstInkedRow (draw (17.0f, juce::Colours::red.withAlpha (0.0f))).first, -1)
            << skin << ": captions under 18 px have no shadow";
    }
    applySkin (Skin::zeribMidnight);
}
} // namespace
} // namespace vesk
