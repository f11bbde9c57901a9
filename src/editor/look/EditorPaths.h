#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** A closed rounded rectangle whose corners are superellipse quarters (11 points each), the body
    of the editor's buttons. The corner size is limited to half the width and half the height. */
juce::Path makeSquirclePath (juce::Rectangle<float> area, float radius);

/** A closed four-pointed star of radius r with concave sides: FFT-mode nodes and glyphs. */
juce::Path makeStarPath (float cx, float cy, float r);

/** An open polyline icon of a band shape (BandShape index) in a rectangle. Bells, shelves, Tilt
    and Ripple are drawn from the band-response model, so the icon is the shape the band has;
    Tilt and Ripple dip below the rectangle. */
juce::Path makeShapeIconPath (int shape, juce::Rectangle<float> area);

/** The logo outline, in its design space of about x 414..667, y 3.6..258.5; callers scale it
    into their rectangles. Built once. */
const juce::Path& getLogoPath();
} // namespace vesk
