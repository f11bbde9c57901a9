#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vesk
{
/** Where a round knob sits in a slider's drawing area: 3 px margin, the face 4 px inside it, the
    arcs 1.8 px outside the face. A 40 x 40 knob has radius 13 and its arcs at 14.8. */
struct KnobGeometry
{
    juce::Point<float> centre;
    float radius = 0.0f;
    float arcRadius = 0.0f;
};

KnobGeometry knobGeometry (float x, float y, float width, float height);

/** The point at an angle (radians, 0 at twelve o'clock, clockwise) and a radius around a centre. */
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle);

/** The value arc of a knob at modulated position m (0..1), drawn in max(trunc(24 m), 2) segments
    so it can brighten towards its end. Segment i of n spans these angles; each overlaps the next
    by 0.015 rad so no seam shows, and at m = 0 they shrink to stubs at the start. */
int valueArcSegmentCount (float modulatedPos);
juce::Range<float> valueArcSegment (int index, int count, float modulatedPos, float startAngle, float endAngle);

/** A tooltip box for a text of a width: centred under the mouse 18 px below it, or, when the
    mouse is over a component, centred under that component 5 px below its bottom edge; then kept
    inside the parent area. anchorFromMouse is the component's bottom centre minus the mouse
    position, in screen pixels, so it holds whatever coordinates screenPos and the parent area use. */
juce::Rectangle<int> tooltipBoxBounds (float textWidth, juce::Point<int> screenPos,
                                       std::optional<juce::Point<int>> anchorFromMouse, juce::Rectangle<int> parentArea);
} // namespace vesk
