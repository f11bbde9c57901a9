/*
 * Plain layout arithmetic for round knobs, their segmented value arcs and tooltip boxes; each
 * result depends only on the arguments, so it can be checked without drawing.
 */
#include "editor/look/WidgetGeometry.h"

#include <cmath>

namespace vesk
{
KnobGeometry knobGeometry (float x, float y, float width, float height)
{
    // Margins clamp at zero. An 80 x 40 area gives wb 74 and hb 34, so radius 13 and centre (x +
    // 40, y + 20): the smaller side sets the size.
    const float wb = std::max (width - 6.0f, 0.0f), hb = std::max (height - 6.0f, 0.0f);
    KnobGeometry k;
    k.radius = std::min (wb, hb) * 0.5f - 4.0f;
    k.arcRadius = k.radius + 1.8f;
    k.centre = { x + 3.0f + wb * 0.5f, y + 3.0f + hb * 0.5f };
    return k;
}

juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downwards, so -cos puts angle 0 straight above the centre and positive angles
    // turn clockwise.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

int valueArcSegmentCount (float modulatedPos)
{
    // Truncation: m = 0.5 gives 12 segments, and anything below 1/12 still gives 2.
    return std::max ((int) (modulatedPos * 24.0f), 2);
}

juce::Range<float> valueArcSegment (int index, int count, float modulatedPos, float startAngle, float endAngle)
{
    constexpr float overlap = 0.015f;
    // The segments share only the modulated fraction of the sweep, so the last one ends at start +
    // m (end - start), plus the overlap.
    const float step = modulatedPos * (endAngle - startAngle) / (float) count;
    return { startAngle + (float) index * step, startAngle + (float) (index + 1) * step + overlap };
}

juce::Rectangle<int> tooltipBoxBounds (float textWidth, juce::Point<int> screenPos,
                                       std::optional<juce::Point<int>> anchorFromMouse, juce::Rectangle<int> parentArea)
{
    constexpr int boxHeight = 22;
    const int boxWidth = (int) std::ceil (textWidth) + 22;

    int x = screenPos.x - boxWidth / 2;
    int y = screenPos.y + 18;
    if (anchorFromMouse.has_value())
    {
        x = screenPos.x + anchorFromMouse->x - boxWidth / 2;
        y = screenPos.y + anchorFromMouse->y + 5;
    }

    // Clamped so the box stays inside the parent; a box wider than the parent is pinned to its
    // left edge and narrowed at the return.
    x = juce::jlimit (parentArea.getX(), parentArea.getX() + std::max (parentArea.getWidth() - boxWidth, 0), x);
    y = juce::jlimit (parentArea.getY(), parentArea.getY() + std::max (parentArea.getHeight() - boxHeight, 0), y);
    return { x, y, std::min (boxWidth, parentArea.getWidth()), std::min (boxHeight, parentArea.getHeight()) };
}
} // namespace vesk
