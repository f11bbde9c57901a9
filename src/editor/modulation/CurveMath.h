#pragma once

#include "processor/ModulationTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vesk
{
/** One point of a Grand LFO's custom curve. */
struct CurvePoint
{
    float x = 0.0f; // 0..1, position in the LFO cycle
    float y = 0.0f; // 0..1, LFO output there (0 bottom, 1 top)
    float curve = 0.0f; // -1..1, bend of the segment this point starts; 0 is straight
};

using CurvePoints = std::vector<CurvePoint>;

/** The curve a points text falls back to: (0, 0.5), (0.25, 1), (0.75, 0), (1, 0.5), all straight. */
CurvePoints defaultCurvePoints();

/** The points text kept in the LFO's record: "x,y,curve" items joined by ";", x and y with four
    decimals, curve with three. */
juce::String formatCurvePoints (const CurvePoints& points);

/** Reads a points text. The text comes from saved states and presets, so nothing in it is trusted:
    items with fewer than two fields are skipped, fields that are not numbers read 0, values are
    limited to their ranges, and fewer than two points give the default curve. Text order is kept. */
CurvePoints parseCurvePoints (const juce::String& text);

/** Value of the segment from a to b at x: a.y + (b.y - a.y) * t^k with t the position between the
    two x values (limited to 0..1) and k = 2^(3 * a.curve); b.y when the segment has no width. */
float curveSegmentValue (const CurvePoint& a, const CurvePoint& b, float x);

/** Value of the whole curve at x: the first segment in list order that spans x; the last point's y
    past the last point, the first point's y where no segment spans x. Not limited to 0..1. */
float curveValueAt (const CurvePoints& points, float x);

/** The 64 values of the LFO's custom wave: index i holds the curve at x = i / 63, limited to 0..1,
    so the first value is the curve at x 0 and the last at x 1. */
std::array<float, customWaveSize> sampleCurveTable (const CurvePoints& points);

/** The x a dragged point takes for a pointer at pointerX: the chain's ends stay at 0 and 1, and an
    inner point keeps 0.01 from its neighbours' x. */
float draggedPointX (const CurvePoints& points, int index, float pointerX);

/** Curvature of a segment whose line is dragged from pressY to pointerY (pixels, y downwards):
    about 83 px upwards raises it by 1; limited to -1..1. */
float draggedCurvature (float curvatureAtPress, float pressY, float pointerY);

/** The curve that stands for a standard LFO wave (LfoWave): four points for Square, otherwise nine
    points at x = k / 8 on the wave (any unknown wave is a Sine). */
CurvePoints presetShapePoints (int wave);
} // namespace vesk
