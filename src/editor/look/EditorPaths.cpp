/*
 * Builds the editor's vector shapes as juce::Path objects: squircle button bodies, a four-pointed
 * star, band-shape icons and the logo. The squircle and most icons are sampled into point lists
 * and joined by the local polyline helper. Band shapes without a hand-drawn icon are traced from
 * shapeResponse over a fixed test band, so those icons follow the response model. The logo is
 * parsed once from SVG path data and kept in a function-local static.
 */
#include "editor/look/EditorPaths.h"

#include "processor/ParameterLayout.h"
#include "processor/dsp/ResponseModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
// Joins the points in order with straight segments into one open subpath; an empty list gives an
// empty path, and callers close the path themselves where they need to.
juce::Path polyline (const std::vector<juce::Point<float>>& points)
{
    juce::Path p;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            p.startNewSubPath (points[i]);
        else
            p.lineTo (points[i]);
    }
    return p;
}
} // namespace

juce::Path makeSquirclePath (juce::Rectangle<float> area, float radius)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The corner size is capped at half of each side so opposite corners never overlap; a 40 × 20
    // box with radius 15 gives e = 10, making the short sides fully round.
    const float e = std::min ({ radius, w * 0.5f, h * 0.5f });

    // Superellipse quarters: the 0.4 power flattens each corner towards its straight edges.
    const auto s = [] (float t) { return std::pow (juce::jlimit (0.0f, 1.0f, std::sin (t)), 0.4f); };
    // The clamp keeps a sin or cos that comes out slightly negative at 0 or halfPi from reaching
    // pow with a fractional power, which would give NaN.
    const auto c = [] (float t) { return std::pow (juce::jlimit (0.0f, 1.0f, std::cos (t)), 0.4f); };

    std::vector<juce::Point<float>> points;
    const auto corner = [&] (auto point)
    {
        // Eleven angles from 0 to halfPi inclusive per corner, 44 points in all; the straight
        // edges are the segments that join one corner's last point to the next corner's first.
        for (int k = 0; k <= 10; ++k)
            points.push_back (point ((float) k * juce::MathConstants<float>::halfPi / 10.0f));
    };
    // Corners run top-right, bottom-right, bottom-left, top-left; this one starts on the top edge
    // at (x + w - e, y) and ends on the right edge at (x + w, y + e).
    corner ([&] (float t) { return juce::Point<float> (x + w - e + e * s (t), y + e - e * c (t)); });
    corner ([&] (float t) { return juce::Point<float> (x + w - e + e * c (t), y + h - e + e * s (t)); });
    corner ([&] (float t) { return juce::Point<float> (x + e - e * s (t), y + h - e + e * c (t)); });
    corner ([&] (float t) { return juce::Point<float> (x + e - e * c (t), y + e - e * s (t)); });

    auto p = polyline (points);
    // Closing joins the top-left corner's last point (x + e, y) back to the first point, which
    // forms the top edge.
    p.closeSubPath();
    return p;
}

juce::Path makeStarPath (float cx, float cy, float r)
{
    // Each side is a quadratic bent towards a control point 0.18 r along the diagonal from the
    // centre, so the sides curve inwards; with r = 10 the top-right control sits at (cx + 1.8, cy
    // - 1.8).
    const float k = 0.18f * r;
    juce::Path p;
    p.startNewSubPath (cx, cy - r);
    p.quadraticTo (cx + k, cy - k, cx + r, cy);
    p.quadraticTo (cx + k, cy + k, cx, cy + r);
    p.quadraticTo (cx - k, cy + k, cx - r, cy);
    p.quadraticTo (cx - k, cy - k, cx, cy - r);
    p.closeSubPath();
    return p;
}

juce::Path makeShapeIconPath (int shape, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The baseline sits at 70% of the height; the hand-drawn icons return early, and every other
    // shape falls through to the response tracing below.
    const float b = y + 0.7f * h;
    const float mid = x + 0.5f * w;

    switch (shape)
    {
        case BandShape::brownian:
        {
            // Nine offsets, one per sample, each scaled by 0.75 h and added to the baseline, so
            // negative values lift the line; the walk starts and ends on the baseline.
            static constexpr float wander[] = { 0.0f, -0.3f, 0.1f, -0.55f, -0.1f, -0.6f, 0.05f, -0.25f, 0.0f };
            std::vector<juce::Point<float>> points;
            for (int k = 0; k <= 8; ++k)
                points.emplace_back (x + (float) k * w / 8.0f, b + 0.75f * h * wander[k]);
            return polyline (points);
        }
        case BandShape::runawayRes:
            return polyline ({ { x, b }, { mid - 0.1f * w, b }, { mid, y }, { mid + 0.1f * w, b }, { x + w, b } });
        case BandShape::notch:
        {
            const float top = y + 0.3f * h;
            return polyline ({ { x, top }, { mid - 0.16f * w, top }, { mid, y + h }, { mid + 0.16f * w, top }, { x + w, top } });
        }
        case BandShape::lowCut: return polyline ({ { x, y + h }, { x + 0.45f * w, y + 0.25f * h }, { x + w, y + 0.25f * h } });
        case BandShape::highCut: return polyline ({ { x, y + 0.25f * h }, { x + 0.55f * w, y + 0.25f * h }, { x + w, y + h } });
        default: break;
    }

    // A fixed test band at 1 kHz whose shape is the requested index; the icon is whatever
    // shapeResponse returns for it.
    ResponseBand band;
    band.enabled = true;
    band.freq = 1000.0;
    band.gain = 1.0;
    band.q = 1.0;
    band.time = 0.0;
    band.shape = shape;
    band.rings = 3.0;
    band.slope = 24.0;
    band.flatness = 0.5;

    std::vector<juce::Point<float>> points;
    for (int k = 0; k <= 24; ++k)
    {
        // 250 Hz to 4 kHz, two octaves either side of the band's centre.
        const double frequency = 1000.0 * std::pow (2.0, 4.0 * k / 24.0 - 2.0);
        // A response of 1 reaches b - 0.7 h, the top edge, and negative responses fall below the
        // baseline; k = 0 samples 250 Hz, k = 12 samples 1 kHz.
        points.emplace_back (x + (float) k * w / 24.0f, b - 0.7f * h * (float) shapeResponse (frequency, band));
    }
    return polyline (points);
}

// The static is built on the first call only, and the returned reference stays valid for the rest
// of the program.
const juce::Path& getLogoPath()
{
    // A V whose arms bow inwards, one closed outline of lines and cubics.
    static const juce::Path logo =
        juce::Drawable::parseSVGPath ("M 414 3.6 L 474 3.6 C 497 78 519 148 540.5 204 C 562 148 584 78 607 3.6 L 667 3.6 "
                                      "C 634 92 596 182 561 258.5 L 520 258.5 C 485 182 447 92 414 3.6 Z");
    return logo;
}
} // namespace vesk
