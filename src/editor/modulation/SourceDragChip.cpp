/*
 * Draws the draggable source chip and gives it a short scale pop after each press. pressed, called
 * from the base class's mouseDown, resets popAge and starts a 16 ms timer. Each tick advances
 * popAge and repaints until it passes 0.7 s, and paint scales the chip by dragChipScale of popAge.
 */
#include "editor/modulation/SourceDragChip.h"

#include "editor/look/SkinPalette.h"

#include <cmath>

namespace vesk
{
namespace
{
constexpr float popSeconds = 0.7f;
} // namespace

float dragChipScale (float popAge)
{
    // The negated test also returns 1 for a NaN age.
    if (! (popAge < popSeconds))
        return 1.0f;
    // The sine is 0 at age 0, so the pop starts at scale 1 and swells as the decay term shrinks
    // the wobble.
    return 1.0f + 0.45f * std::exp (-5.0f * popAge / popSeconds) * std::sin (12.0f * popAge / popSeconds);
}

SourceDragChip::SourceDragChip() = default;

void SourceDragChip::pressed()
{
    // A press restarts the pop, also while one is still running.
    popAge = 0.0f;
    startTimer (16);
}

void SourceDragChip::timerCallback()
{
    // Each tick adds 1/60 s whatever the timer's real interval, so popAge counts ticks.
    popAge += 1.0f / 60.0f;
    if (popAge > popSeconds)
        stopTimer();
    // The tick that stops the timer still repaints, so the last frame drawn has scale 1.
    repaint();
}

void SourceDragChip::paint (juce::Graphics& g)
{
    // A 2 px inset, kept non-negative on tiny chips; the pop then grows the chip about its centre
    // and can reach past the inset.
    const auto base = juce::Rectangle<float> (2.0f, 2.0f, std::max ((float) getWidth() - 4.0f, 0.0f),
                                              std::max ((float) getHeight() - 4.0f, 0.0f));
    const float s = dragChipScale (popAge);
    const auto chip = base.withSizeKeepingCentre (base.getWidth() * s, base.getHeight() * s);

    const auto c = getColour ? getColour() : SkinPalette::accentAlt;
    g.setGradientFill (juce::ColourGradient (c, chip.getTopLeft(), c.brighter (0.6f), chip.getBottomRight(), false));
    g.fillEllipse (chip);

    drawSourcePlus (g, chip.getCentre(), 0.26f * chip.getWidth());
}
} // namespace vesk
