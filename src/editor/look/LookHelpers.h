#pragma once

#include "editor/look/SkinPalette.h"

#include <juce_graphics/juce_graphics.h>

namespace vesk::look
{
/** A stroke with curved joints and rounded ends. */
inline juce::PathStrokeType roundedStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

/** Fills a path with the editor's body shading: a little lighter at the top, darker at the bottom. */
inline void fillShaded (juce::Graphics& g, const juce::Path& body, juce::Colour base, float top, float bottom, float lighten,
                        float darken)
{
    g.setGradientFill (juce::ColourGradient (base.brighter (lighten), 0.0f, top, base.darker (darken), 0.0f, bottom, false));
    g.fillPath (body);
}

/** An open polyline through three points, as the editor's chevrons and step arrows are drawn. */
inline juce::Path chevron (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    return p;
}

inline juce::Path roundedRect (float x, float y, float w, float h, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (x, y, w, h, corner);
    return p;
}

/** The body of a floating panel or prompt over the display: the panel fill, nearly opaque unless
    asked otherwise, in a rounded box with a thin border, filling the component. The band controls
    over the curve let more of it show through. */
inline void drawFloatingPanelFrame (juce::Graphics& g, float w, float h, juce::uint8 fillAlpha = 247,
                                    juce::uint8 borderAlpha = 255, float corner = 9.0f)
{
    g.setColour (SkinPalette::panelFill.withAlpha (fillAlpha));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (SkinPalette::panelBorder.withAlpha (borderAlpha));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), corner, 1.2f);
}
} // namespace vesk::look
