/*
 * Checks that VeskLNF look 0 and look 1 take their colours from the SkinPalette values in force
 * when they are built, for every skin, and that their fonts come from UiFont. Colour cases hold
 * functions, so each case reads the palette again after every applySkin. One check switches the
 * skin after a look is built, to show that only a new look or setupColours picks up the change.
 * The test ends by applying zeribMidnight again, so later tests start from that skin.
 */
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"
#include "editor/look/VeskLNF.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
struct ColourCase
{
    int colourId;
    juce::Colour (*mainLook)();
    juce::Colour (*barLook)();
};

TEST (LookColours, EachLookMapsThePaletteItWasBuiltWith)
{
    using P = SkinPalette;
    const ColourCase cases[] = {
        { juce::ComboBox::backgroundColourId, [] { return P::controlFill; }, [] { return P::buttonFill; } },
        { juce::ComboBox::arrowColourId, [] { return P::textHint; }, [] { return P::barTextDim; } },
        { juce::PopupMenu::backgroundColourId, [] { return P::panelFill; }, [] { return P::barMenuFill; } },
        { juce::PopupMenu::highlightedTextColourId, [] { return juce::Colour (0xffffffff); },
          [] { return P::barMenuHighlightText; } },
        { juce::TextEditor::highlightColourId, [] { return P::track; }, [] { return P::barBottom; } },
        { juce::Label::textColourId, [] { return P::textDim; }, [] { return P::barTextDim; } },
        { juce::TextButton::textColourOffId, [] { return P::textHint; },
          [] { return P::barText.interpolatedWith (P::barTextDim, 0.35f); } },
        { juce::Slider::backgroundColourId, [] { return P::controlFill; }, [] { return P::buttonFill; } },
    };

    // Both looks are rebuilt after each applySkin, since a look keeps the colours it was built
    // with.
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        applySkin (skin);
        VeskLNF main (0), bar (1);
        for (const auto& c : cases)
        {
            EXPECT_EQ (main.findColour (c.colourId), c.mainLook()) << skin << " id " << std::hex << c.colourId;
            EXPECT_EQ (bar.findColour (c.colourId), c.barLook()) << skin << " id " << std::hex << c.colourId;
        }
    }

    // A look keeps its colours when the palette changes; only a new look (or setupColours) follows.
    applySkin (Skin::bloodwood);
    VeskLNF built (0);
    applySkin (Skin::classic);
    // The colour taken from bloodwood when the look was built, still there after switching to
    // classic. After setupColours the look has classic's.
    EXPECT_EQ (built.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff190d09u);
    built.setupColours();
    EXPECT_EQ (built.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff17181du);
    applySkin (Skin::zeribMidnight);
}

TEST (LookColours, FontsAreTheUiFontAtTheirSizes)
{
    VeskLNF look (0);
    juce::TextButton button;
    juce::ComboBox combo;
    juce::Label label;
    // Fonts count as the same when they share a typeface object and height. The button's height of
    // 40 does not change its 14 px font.
    const auto same = [] (const juce::Font& got, const juce::Font& want)
    { return got.getTypefacePtr() == want.getTypefacePtr() && got.getHeight() == want.getHeight(); };
    EXPECT_TRUE (same (look.getTextButtonFont (button, 40), makeUiBoldFont (14.0f)));
    EXPECT_TRUE (same (look.getPopupMenuFont(), makeUiFont (16.0f)));
    EXPECT_TRUE (same (look.getComboBoxFont (combo), makeUiFont (16.0f)));
    EXPECT_TRUE (same (look.getLabelFont (label), makeUiFont (15.0f)));
}
} // namespace
} // namespace vesk
