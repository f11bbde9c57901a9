/*
 * Paints the macro chip: a disc inset 1.5 px, with a warm-accent gradient that lightens toward the
 * lower right, a thin dark outline and the shared plus mark at about a quarter of its width.
 */
#include "editor/modulation/MacroChip.h"

#include "editor/look/SkinPalette.h"
#include "editor/modulation/ModTarget.h"

namespace vesk
{
MacroChip::MacroChip() = default;

void MacroChip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // jmax keeps the area from going negative on a chip smaller than 3 px.
    const juce::Rectangle<float> area (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f));
    const auto warm = SkinPalette::accentWarm;
    g.setGradientFill (juce::ColourGradient (warm, 1.5f, 1.5f, liftedTowardWhite (warm, 0.6451613f), w - 1.5f, h - 1.5f, false));
    g.fillEllipse (area);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.drawEllipse (area, 1.0f);
    drawSourcePlus (g, area.getCentre(), (w - 3.0f) * 0.26f);
}
} // namespace vesk
