/*
 * Computes where a knob's modulation is drawn and hit: an arc on a ring around rotary knobs, or a
 * bar near the bottom for cell sliders, stacked upward per assignment. Proportions from 0 to 1 map
 * onto the angle range from start to end, or across the width inside a 10 px margin. Angles are
 * measured clockwise from the top.
 */
#include "editor/modulation/ModRingGeometry.h"

#include "processor/ModulationModel.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr float ringMargin = 10.0f; // the ring is the knob's bounds grown by this much
constexpr float cellStackStep = 5.0f;

float onTravel (float angle, float start, float end) noexcept
{
    // Clamps to the knob's travel, assuming start is not after end.
    return angle < start ? start : std::min (end, angle);
}

float barX (int width, float proportion) noexcept
{
    // Width 100 and proportion 0.5 give 0.5 * 80 + 10 = 50.
    return std::clamp (proportion, 0.0f, 1.0f) * ((float) width - 2.0f * ringMargin) + ringMargin;
}
} // namespace

juce::Point<float> modRingCentre (int width, int height) noexcept
{
    return { (float) (width / 2), (float) (height / 2) };
}

float modRingRadius (int width, int height) noexcept
{
    return (float) std::min (width, height) * 0.5f - ringMargin;
}

juce::Point<float> modRingPointAt (int width, int height, float angle) noexcept
{
    const auto c = modRingCentre (width, height);
    const float r = modRingRadius (width, height);
    return { c.x + r * std::sin (angle), c.y - r * std::cos (angle) };
}

float modRingDotValue (int source, float displayValue) noexcept
{
    // LFO values from -1 to 1 become 0 to 1, so -1 puts the dot at the arc's start.
    return isLfoSource (source) ? displayValue * 0.5f + 0.5f : displayValue;
}

ModRingArc activeModRingArc (float start, float end, float proportion, float depth, float dotValue) noexcept
{
    const float sweep = end - start;
    const float a0 = proportion * sweep + start;
    const float a1 = onTravel (depth * sweep + a0, start, end);
    // A negative depth runs the arc backwards from the knob's angle; the dot sits at the dotValue
    // share of the depth.
    return { std::min (a0, a1), std::max (a0, a1), onTravel (depth * sweep * dotValue + a0, start, end) };
}

float passiveModRingAngle (float start, float end, float proportion, float modNorm) noexcept
{
    return std::clamp (proportion + modNorm, 0.0f, 1.0f) * (end - start) + start;
}

ModRingBar activeModRingBar (int width, float proportion, float depth, float dotValue) noexcept
{
    const float x0 = barX (width, proportion), x1 = barX (width, proportion + depth);
    return { std::min (x0, x1), std::max (x0, x1), barX (width, depth * dotValue + proportion) };
}

float passiveModRingBarX (int width, float proportion, float modNorm) noexcept
{
    return barX (width, proportion + modNorm);
}

float modRingBarY (int height, int stackPosition) noexcept
{
    return (float) height - 8.0f - cellStackStep * (float) stackPosition;
}

bool modRingHit (int width, int height, bool cell, int stackPosition, float x, float y) noexcept
{
    if (cell)
        return y > (float) height - 14.0f - cellStackStep * (float) stackPosition;
    const float r = modRingRadius (width, height);
    const float d = modRingCentre (width, height).getDistanceFrom ({ x, y });
    // The hit band runs from 6 px inside the ring to 6.5 px outside it.
    return r - 6.0f < d && d <= r + 6.5f;
}
} // namespace vesk
