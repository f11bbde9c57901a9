#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** Where a modulation ring draws and takes the mouse, as plain functions of the ring's size and
    the knob's state, so the ring's paint and hitTest agree and tests can check them without a
    window. Angles are radians clockwise from twelve o'clock, as the knob's rotary parameters. */

/** The ring's centre: the integer halves of its size. */
juce::Point<float> modRingCentre (int width, int height) noexcept;

/** The radius of the arc: 10 inside the smaller side's half (the ring is the knob grown by 10). */
float modRingRadius (int width, int height) noexcept;

/** The point of the ring's circle at an angle. */
juce::Point<float> modRingPointAt (int width, int height, float angle) noexcept;

/** The position of the dot on the source's travel: an LFO's display value runs −1..1 and is
    mapped to 0..1; macros and followers are 0..1 already. */
float modRingDotValue (int source, float displayValue) noexcept;

/** An active ring's arc (from ≤ to) and the dot's angle, on a knob at proportion t with rotary
    angles start..end, for an effective depth and the dot value. Arc end and dot stay on the
    knob's travel. */
struct ModRingArc
{
    float from = 0.0f, to = 0.0f, dot = 0.0f;
};
ModRingArc activeModRingArc (float start, float end, float proportion, float depth, float dotValue) noexcept;

/** A passive ring's angle: the modulated position proportion + modNorm on the knob's travel. */
float passiveModRingAngle (float start, float end, float proportion, float modNorm) noexcept;

/** The same two on a cell knob's bottom bar, as x positions in a ring of the given width. */
struct ModRingBar
{
    float from = 0.0f, to = 0.0f, dot = 0.0f;
};
ModRingBar activeModRingBar (int width, float proportion, float depth, float dotValue) noexcept;
float passiveModRingBarX (int width, float proportion, float modNorm) noexcept;

/** The y of the cell bar, raised 5 px per stack step. */
float modRingBarY (int height, int stackPosition) noexcept;

/** Whether an active ring takes a press at (x, y): the bottom strip of a cell knob, else a band
    from 6 px inside to 6.5 px outside the radius. */
bool modRingHit (int width, int height, bool cell, int stackPosition, float x, float y) noexcept;
} // namespace vesk
