/*
 * Paints a small preview of the current modulation source: a level bar for an envelope follower,
 * otherwise a sampled waveform with a phase marker. showSource picks the mode, and the callbacks
 * getEnvLevel, getWaveValue and getPhase supply the data at paint time; each is skipped when
 * unset. Clicks reach onClick only in waveform mode.
 */
#include "editor/modulation/SourceMiniMap.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"

#include <algorithm>

namespace vesk
{
namespace
{
// The waveform is drawn from this many points, one getWaveValue call each per paint.
constexpr int previewSamples = 64;
} // namespace

SourceMiniMap::SourceMiniMap() = default;

// This stores the mode only; it does not repaint.
void SourceMiniMap::showSource (bool followerShown, int followerIndex)
{
    envMode = followerShown;
    envIndex = followerIndex;
}

void SourceMiniMap::mouseUp (const juce::MouseEvent& e)
{
    if (envMode)
        return;
    // Released elsewhere, the press was not meant as a click.
    const auto at = e.getPosition();
    if (at.x >= 0 && at.x < getWidth() && at.y >= 0 && at.y < getHeight() && onClick)
        onClick();
}

void SourceMiniMap::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (SkinPalette::controlFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (SkinPalette::panelBorder);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 4.0f, 1.0f);

    if (envMode)
    {
        // The level is clamped to 0..1, so the bar never exceeds the inner width.
        const float level = getEnvLevel ? std::clamp (getEnvLevel(), 0.0f, 1.0f) : 0.0f;
        const float inner = std::max (w - 6.0f, 0.0f);
        const float bar = inner * level;
        // A bar under half a pixel wide is not drawn.
        if (bar > 0.5f)
        {
            const auto c = envFollowerColour (envIndex);
            // The gradient spans the full inner width, not the bar, so a low level shows only the
            // darker end.
            g.setGradientFill (juce::ColourGradient::horizontal (c.darker (0.25f), 3.0f, c.brighter (0.45f), inner + 3.0f));
            g.fillRoundedRectangle (3.0f, 3.0f, bar, std::max (h - 6.0f, 0.0f), 3.0f);
        }
        g.setFont (makeUiFont (10.0f));
        g.setColour (SkinPalette::textDim);
        g.drawText ("ENV " + juce::String (envIndex + 1),
                    juce::Rectangle<float> (5.0f, 2.0f, std::max (w - 10.0f, 0.0f), std::max (h - 4.0f, 0.0f)),
                    juce::Justification::topLeft, true);
        return;
    }

    if (! getWaveValue)
        return;
    juce::Path wave;
    for (int i = 0; i < previewSamples; ++i)
    {
        // Points run from x = 3 for i = 0 to x = w − 3 for i = 63.
        const float x = 3.0f + (float) i * (w - 6.0f) / (float) (previewSamples - 1);
        // A value of 0 sits at y = h − 3 and 1 at y = 3; values outside are clamped.
        const float y = h - 3.0f - (h - 6.0f) * std::clamp (getWaveValue (i), 0.0f, 1.0f);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    const auto gradient = juce::ColourGradient::horizontal (SkinPalette::accentAlt, 0.0f, SkinPalette::accent, w);
    const juce::PathStrokeType wide (5.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setGradientFill (gradient);
    g.strokePath (wave, wide);
    // Dims the wide stroke into a soft glow under the line.
    g.setColour (SkinPalette::controlFill.withAlpha ((juce::uint8) 89));
    g.strokePath (wave, wide);
    // The thin line is drawn last, at full gradient, on top of the dimmed wide stroke.
    g.setGradientFill (gradient);
    g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (getPhase)
    {
        // The phase uses the same 3..w − 3 mapping as the waveform, so the marker sits over the
        // sample at that fraction.
        const float x = 3.0f + (w - 6.0f) * (float) std::clamp (getPhase(), 0.0, 1.0);
        // A faint 3 px band behind a brighter 1 px line marks the phase.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
        g.fillRect (x - 1.5f, 2.0f, 3.0f, h - 4.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 191));
        g.fillRect (x - 0.5f, 2.0f, 1.0f, h - 4.0f);
    }
}
} // namespace vesk
