// The full-window overlays: the help text box and the about starfield.
#include "editor/OverlayPanel.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"

namespace vesk
{
namespace
{
// The same seed on every paint: the stars must not jump when the overlay repaints.
constexpr juce::int64 starfieldSeed = 24301;
// Stars per paint; changing this or the order of the random draws below changes the whole sky.
constexpr int starCount = 120;

// Draws the about screen: a near-opaque fill, the seeded starfield, the centred logo with a faint
// accent outline under its gradient fill, the title and a closing hint.
void paintAbout (juce::Graphics& g, float W, float H)
{
    g.fillAll (SkinPalette::windowFill.withAlpha ((juce::uint8) 251));

    juce::Random random (starfieldSeed);
    for (int i = 0; i < starCount; ++i)
    {
        // Drawn one value at a time, in this order, so the sequence decides the same sky each time.
        const float x = random.nextFloat() * W;
        const float y = random.nextFloat() * H;
        const float size = random.nextFloat() * 1.5f + 0.6f;
        const auto colour = random.nextInt (7) == 0 ? SkinPalette::accent : juce::Colours::white;
        const float alpha = random.nextFloat() * 0.2f + 0.05f;
        g.setColour (colour.withAlpha (alpha));
        g.fillEllipse (x, y, size, size);
    }

    // The logo box is as wide as the smaller of 52% of the height and 34% of the width, and 62% of
    // that tall: 1000 by 600 gives 312 by about 193.
    const float s = juce::jmin (H * 0.52f, W * 0.34f), l = s * 0.62f;
    auto logo = getLogoPath();
    // The fit box runs from l above the vertical centre down to it, proportions kept.
    logo.applyTransform (logo.getTransformToScaleToFit (W / 2.0f - s / 2.0f, H / 2.0f - l, s, l, true));
    const auto logoBounds = logo.getBounds();
    // The title follows the logo's drawn bottom, not the box's, staying 26 px under it.
    const int bottom = (int) logoBounds.getBottom();

    g.setColour (SkinPalette::accent.withAlpha ((juce::uint8) 56));
    g.strokePath (logo, look::roundedStroke (7.0f));
    g.setGradientFill (juce::ColourGradient::vertical (SkinPalette::accent.brighter (0.85f), logoBounds.getY(),
                                                       SkinPalette::accent.darker (0.05f), logoBounds.getBottom()));
    g.fillPath (logo);

    // The extra 34 px balance the kerning that trails the last letter, so the title sits centred.
    g.setColour (SkinPalette::text);
    g.setFont (makeUiBoldFont (36.0f).withExtraKerningFactor (0.95f));
    g.drawText ("VESK EQ", juce::Rectangle<int> (0, bottom + 26, (int) W + 34, 42), juce::Justification::centred, false);

    g.setColour (SkinPalette::textDim);
    g.setFont (makeUiFont (14.0f));
    g.drawText ("click anywhere to close", juce::Rectangle<int> (0, (int) H - 40, (int) W, 18), juce::Justification::centred,
                false);
}

// Draws the help screen: a dim over the window and a rounded panel centred on it with the title
// and wrapped body.
void paintHelp (juce::Graphics& g, float W, float H, const juce::String& title, const juce::String& body)
{
    g.fillAll (SkinPalette::windowFill.withAlpha ((juce::uint8) 140));

    // The panel is at most 620 by 430 and keeps 20 px margins in a smaller window: width 500 gives
    // 460 px at x 20.
    const float w = juce::jmin (620.0f, W - 40.0f), h = juce::jmin (430.0f, H - 40.0f);
    const float x = (W - w) / 2.0f, y = (H - h) / 2.0f;
    g.setColour (SkinPalette::panelFill.withAlpha ((juce::uint8) 247));
    g.fillRoundedRectangle (x, y, w, h, 12.0f);
    g.setColour (SkinPalette::panelBorder);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 12.0f, 1.2f);

    g.setOrigin ((int) x, (int) y);
    const int bw = (int) w, bh = (int) h;
    g.setColour (SkinPalette::text);
    g.setFont (makeUiBoldFont (24.0f).withExtraKerningFactor (0.2f));
    g.drawText (title, juce::Rectangle<int> (24, 18, bw - 48, 32), juce::Justification::centredLeft, true);

    g.setColour (SkinPalette::textHint);
    g.setFont (makeUiFont (15.0f));
    // The body wraps over at most 40 lines and is not squeezed narrower; what still does not fit
    // is cut short.
    g.drawFittedText (body, juce::Rectangle<int> (24, 60, bw - 48, bh - 80), juce::Justification::topLeft, 40, 1.0f);
}
} // namespace

OverlayPanel::OverlayPanel() = default;

void OverlayPanel::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    if (aboutMode)
        paintAbout (g, W, H);
    else
        paintHelp (g, W, H, title, body);
}

// Any press hides the overlay; it is only hidden, so it can be shown again.
void OverlayPanel::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

} // namespace vesk
