/*
 * Paints sliders: horizontal bars, value cells and round knobs, chosen by slider style and the
 * "cell" property. Colours come from the global SkinPalette at paint time and from the slider's
 * own track and fill colour ids. Knobs combine the set value, a modulation offset and a pointer
 * glow read from the slider's properties; barLook only swaps some palette entries and the shadow
 * strength.
 */
#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/SliderPainter.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "editor/look/WidgetGeometry.h"

namespace vesk
{
namespace
{
using P = SkinPalette;
using SP = StyleProperties;

/** True while any mouse input source holds a button down over the slider (or its text box). */
bool isHeldByAMouse (const juce::Slider& slider)
{
    // Every mouse source is checked, not just the main one, and a drag over a child such as the
    // text box counts as well.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        const auto* under = source.getComponentUnderMouse();
        if (source.isDragging() && under != nullptr && (under == &slider || slider.isParentOf (under)))
            return true;
    }
    return false;
}

// A stroke-only arc between two angles in radians, as JUCE's addCentredArc takes them, begun as a
// new sub-path.
juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}
} // namespace

bool SliderPainter::drawLinear (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                juce::Slider::SliderStyle style, juce::Slider& slider) const
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
        return false;

    // Here sliderPos arrives in pixels: with x 10, width 100 and sliderPos 60 the fill fraction is
    // 0.5, and a zero width yields 0 rather than a division by zero.
    const float fx = (float) x, fy = (float) y, w = (float) width, h = (float) height;
    g.setColour (P::controlFill);
    g.fillRoundedRectangle (fx, fy, w, h, 3.0f);

    // Never narrower than 3 px, so a slider at its minimum still shows where its value sits.
    const float p = juce::jlimit (0.0f, 1.0f, w > 0.0f ? (sliderPos - fx) / w : 0.0f);
    g.setColour (slider.findColour (juce::Slider::trackColourId).withAlpha ((juce::uint8) 71));
    g.fillRoundedRectangle (fx, fy, std::max (w * p, 3.0f), h, 3.0f);

    g.setColour (P::panelBorder);
    g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 3.0f, 1.0f);

    g.setColour (P::text);
    g.setFont (makeUiFont (10.5f));
    g.drawText (slider.getTextFromValue (slider.getValue()),
                juce::Rectangle<float> (fx + 7.0f, fy, std::max (w - 14.0f, 0.0f), h), juce::Justification::centredRight, true);
    return true;
}

void SliderPainter::drawRotary (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                float rotaryEndAngle, juce::Slider& slider) const
{
    // The presence of the "cell" flag alone picks the cell drawing; its value is not read.
    if (SP::has (slider, SP::cell))
        drawCell (g, x, y, width, height, sliderPos, slider);
    else
        drawRoundKnob (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
}

// Unlike in drawLinear, sliderPos here is a 0..1 fraction, used for the length of the bar under
// the text.
void SliderPainter::drawCell (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, juce::Slider& slider) const
{
    const float fx = (float) x, fy = (float) y, w = (float) width, h = (float) height;
    const bool hover = slider.isMouseOverOrDragging();
    auto base = slider.findColour (juce::Slider::backgroundColourId);
    if (hover)
        base = base.brighter (0.1f);

    look::fillShaded (g, look::roundedRect (fx, fy, w, h, 5.0f), base, fy, fy + h, 0.09f, 0.1f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 11));
    g.fillRoundedRectangle (fx + 3.0f, fy, std::max (w - 6.0f, 0.0f), 2.0f, 1.0f);

    g.setColour (hover ? P::textDim : P::panelBorder);
    g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 5.0f, 1.0f);

    g.setColour (slider.findColour (juce::Slider::trackColourId).withAlpha ((juce::uint8) 217));
    // The value bar runs along the bottom, 4.5 px in from each side and at least 3 px long, so a
    // minimum value still shows.
    g.fillRoundedRectangle (fx + 4.5f, fy + h - 3.8f, std::max ((w - 9.0f) * sliderPos, 3.0f), 2.2f, 1.1f);

    g.setColour (SP::warnTextOn (slider) ? P::danger : P::text);
    // The widest values ("-100.00 ms") need the room up to the step chevrons, in a size that fits it.
    g.setFont (makeUiFont (14.0f));
    g.drawText (slider.getTextFromValue (slider.getValue()),
                juce::Rectangle<float> (fx + 6.0f, fy, std::max (w - 24.0f, 0.0f), h), juce::Justification::centred, true);

    // Up and down chevrons centred 12 px from the right edge; they brighten while the cell is
    // hovered.
    const float ax = fx + w - 12.0f, cy = fy + h * 0.5f;
    g.setColour (hover ? P::textHint : P::textDim);
    g.strokePath (look::chevron ({ ax - 4.0f, cy - 4.0f }, { ax, cy - 7.5f }, { ax + 4.0f, cy - 4.0f }),
                  look::roundedStroke (1.6f));
    g.strokePath (look::chevron ({ ax - 4.0f, cy + 4.0f }, { ax, cy + 7.5f }, { ax + 4.0f, cy + 4.0f }),
                  look::roundedStroke (1.6f));
}

void SliderPainter::drawRoundKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                                   float endAngle, juce::Slider& slider) const
{
    const auto knob = knobGeometry ((float) x, (float) y, (float) width, (float) height);
    const float r = knob.radius;
    const auto c = knob.centre;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const float span = endAngle - startAngle;
    // The arc shows where modulation takes the value; the pointer shows the value that is set.
    const float m = juce::jlimit (0.0f, 1.0f, sliderPos + (float) SP::modulationOffset (slider));

    // The shadow, offset 1.6 px down and lighter in the bar look, is drawn before the body, so the
    // body covers all of it but the lower rim.
    g.setColour (juce::Colours::black.withAlpha (barLook ? 0.12f : 0.3f));
    g.fillEllipse (c.x - r, c.y - r + 1.6f, 2.0f * r, 2.0f * r);
    g.setColour (P::knobBody);
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    const juce::PathStrokeType arcStroke (3.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour (barLook ? P::barLine : P::track);
    g.strokePath (arc (c, knob.arcRadius, startAngle, endAngle), arcStroke);

    // The modulated value is drawn as n segments shading from a dimmed fill to the full fill: with
    // n 4 they sit 1/4, 2/4, 3/4 and 4/4 of the way, brightening towards the end.
    const int n = valueArcSegmentCount (m);
    const auto dim = fill.darker (0.65f);
    for (int i = 0; i < n; ++i)
    {
        const auto segment = valueArcSegment (i, n, m, startAngle, endAngle);
        g.setColour (dim.interpolatedWith (fill, (float) (i + 1) / (float) n));
        g.strokePath (arc (c, knob.arcRadius, segment.getStart(), segment.getEnd()), arcStroke);
    }

    // The pointer follows the set value, not the modulated one: with sliderPos 0.5 it sits halfway
    // between the start and end angles.
    const float angle = startAngle + sliderPos * span;
    // A stored "ptrGlow" wins; otherwise the glow is 1 while a mouse holds the knob and 0
    // otherwise, clamped to 0..1 before it mixes the pointer colour towards white.
    const float glow = (float) juce::jlimit (0.0, 1.0, SP::pointerGlow (slider).value_or (isHeldByAMouse (slider) ? 1.0 : 0.0));
    g.setColour ((barLook ? P::barPointer : P::textHint).interpolatedWith (juce::Colours::white, glow));
    g.drawLine (juce::Line<float> (pointOnCircle (c, 0.55f * r, angle), pointOnCircle (c, 0.94f * r, angle)), 2.2f);

    if (const auto caption = SP::centreCaption (slider))
    {
        g.setColour (barLook ? P::barTextDim : P::textDim.withAlpha ((juce::uint8) 217));
        // The caption scales with the knob, 0.62 of the radius but never below 10 px: radius 20
        // gives 12.4 px, radius 12 gives 10 px.
        g.setFont (makeUiBoldFont (std::max (0.62f * r, 10.0f)));
        g.drawText (*caption, juce::Rectangle<int> (x, y, width, height), juce::Justification::centred, true);
    }
}
} // namespace vesk
