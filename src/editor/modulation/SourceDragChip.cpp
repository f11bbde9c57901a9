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
    if (! (popAge < popSeconds))
        return 1.0f;
    return 1.0f + 0.45f * std::exp (-5.0f * popAge / popSeconds) * std::sin (12.0f * popAge / popSeconds);
}

SourceDragChip::SourceDragChip()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void SourceDragChip::mouseDown (const juce::MouseEvent&)
{
    // A press restarts the pop, also while one is still running.
    popAge = 0.0f;
    startTimer (16);
    gate.press();
    if (onClick)
        onClick();
}

void SourceDragChip::mouseDrag (const juce::MouseEvent& e)
{
    if (! gate.moved (e.getDistanceFromDragStart()))
        return;
    if (onDrag)
        onDrag (e.getScreenPosition(), false);
}

void SourceDragChip::mouseUp (const juce::MouseEvent& e)
{
    if (! gate.release())
        return;
    if (onDrag)
        onDrag (e.getScreenPosition(), true);
}

void SourceDragChip::timerCallback()
{
    popAge += 1.0f / 60.0f;
    if (popAge > popSeconds)
        stopTimer();
    repaint();
}

void SourceDragChip::paint (juce::Graphics& g)
{
    const auto base = juce::Rectangle<float> (2.0f, 2.0f, std::max ((float) getWidth() - 4.0f, 0.0f),
                                              std::max ((float) getHeight() - 4.0f, 0.0f));
    const float s = dragChipScale (popAge);
    const auto chip = base.withSizeKeepingCentre (base.getWidth() * s, base.getHeight() * s);

    const auto c = getColour ? getColour() : SkinPalette::accentAlt;
    g.setGradientFill (juce::ColourGradient (c, chip.getTopLeft(), c.brighter (0.6f), chip.getBottomRight(), false));
    g.fillEllipse (chip);

    const float cx = chip.getCentreX(), cy = chip.getCentreY();
    const float t = 0.26f * chip.getWidth();
    const float shadowLength = std::max (2.0f * t + 1.8f, 0.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (cx - t - 0.9f, cy - 2.1f, shadowLength, 4.2f, 1.6f);
    g.fillRoundedRectangle (cx - 2.1f, cy - t - 0.9f, 4.2f, shadowLength, 1.6f);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (cx - t, cy - 1.2f, 2.0f * t, 2.4f, 1.0f);
    g.fillRoundedRectangle (cx - 1.2f, cy - t, 2.4f, 2.0f * t, 1.0f);
}
} // namespace vesk
