/*
 * Draws and edits a Grand LFO's curve in a floating panel, converting between plot pixels and
 * curve values with the free functions at the top. Mouse handlers change the working point list
 * and push each change through applyToProcessor, which samples the table, formats the points text
 * and records it as known. A 33 ms timer runs only while the panel is visible. It repaints the
 * playhead and reloads the view when the processor's points text or wave differs from what was
 * last read or written here. showLfo shows a preset shape for a non-custom wave without writing
 * it.
 */
#include "editor/modulation/CurveEditor.h"

#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// These match curvePlotArea's margins: 12 px on each side, 32 px at the top and 12 px at the
// bottom.
constexpr float plotLeft = 12.0f, plotTop = 32.0f;
constexpr float pointHitRadius = 11.0f;
constexpr float segmentHitDistance = 14.0f;
constexpr float segmentReach = 6.0f; // a segment can be grabbed this far outside the plot
// The drawn curve is 161 samples at x = k / 160 joined by straight lines.
constexpr int curveSamples = 160;
} // namespace

juce::Rectangle<float> curvePlotArea (int width, int height)
{
    // A 460 x 260 editor gives a plot at (12, 32) of size 436 x 216.
    return { plotLeft, plotTop, (float) width - 24.0f, (float) height - 44.0f };
}

juce::Point<float> curvePointToPixel (juce::Rectangle<float> plot, const CurvePoint& point)
{
    return { plot.getX() + point.x * plot.getWidth(), plot.getBottom() - point.y * plot.getHeight() };
}

juce::Point<float> curvePixelToValue (juce::Rectangle<float> plot, juce::Point<float> pixel, bool snap)
{
    // Pixels outside the plot clamp to its edges, so a drag past the border pins the value at 0 or
    // 1.
    float x = juce::jlimit (0.0f, 1.0f, (pixel.x - plot.getX()) / plot.getWidth());
    float y = juce::jlimit (0.0f, 1.0f, (plot.getBottom() - pixel.y) / plot.getHeight());
    if (snap)
    {
        // With snap, x 0.53 becomes round(8.48) / 16 = 0.5, and y 0.3 becomes round(2.4) / 8 =
        // 0.25.
        x = std::round (x * 16.0f) / 16.0f;
        y = std::round (y * 8.0f) / 8.0f;
    }
    return { x, y };
}

CurveEditor::CurveEditor (VeskEQProcessor& p) : processor (p)
{
    setSize (460, 260);

    closeButton.getProperties().set (StyleProperties::danger, true);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    snapButton.setClickingTogglesState (true);
    // Snap starts on, matching snapToGrid's default.
    snapButton.setToggleState (true, juce::dontSendNotification);
    snapButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    snapButton.setColour (juce::TextButton::buttonOnColourId, SkinPalette::accentAlt.withAlpha ((juce::uint8) 82));
    snapButton.onClick = [this] { snapToGrid = snapButton.getToggleState(); };

    addAndMakeVisible (closeButton);
    addAndMakeVisible (snapButton);
}

CurveEditor::~CurveEditor()
{
    // Stopped here so no tick reaches paint while the component is being torn down.
    stopTimer();
}

void CurveEditor::resized()
{
    const int w = getWidth();
    // Pinned to the top-right corner: at width 460 the close button sits at x 432 and snap at x
    // 368, ending 6 px before close.
    closeButton.setBounds (w - 28, 6, 22, 19);
    snapButton.setBounds (w - 92, 6, 58, 19);
}

void CurveEditor::visibilityChanged()
{
    // 33 ms gives about 30 playhead frames a second, and no ticks while the panel is hidden.
    if (isVisible())
        startTimer (33);
    else
        stopTimer();
}

void CurveEditor::timerCallback()
{
    // A preset load or state restore may have replaced the points while the editor was open; the
    // next edit must start from those, not write the old curve over them.
    const auto& lfo = processor.getGrandLfo (lfoIndex);
    // Empty points mean nothing has been shown yet. The reload goes through showLfo, so a wave
    // that is no longer Custom shows its preset shape.
    if (! points.empty() && (lfo.wave.load() != knownWave || processor.getLfoPoints (lfoIndex) != knownPointsText))
        showLfo (lfoIndex);
    repaint();
}

//==============================================================================
void CurveEditor::setLfoIndex (int lfo)
{
    // Out-of-range indices clamp to the first or last LFO.
    lfoIndex = juce::jlimit (0, numGrandLfos - 1, lfo);
    loadPoints();
    repaint();
}

void CurveEditor::showLfo (int lfo)
{
    lfoIndex = juce::jlimit (0, numGrandLfos - 1, lfo);
    const int wave = processor.getGrandLfo (lfoIndex).wave.load();
    if (wave == LfoWave::custom)
    {
        loadPoints();
        return;
    }
    // Any curve the LFO keeps stays untouched until the first edit replaces it.
    forgetDrag();
    // The processor's current text and wave are recorded as known, so the timer does not take this
    // preview for an outside change.
    knownPointsText = processor.getLfoPoints (lfoIndex);
    knownWave = wave;
    points = presetShapePoints (wave);
    repaint();
}

void CurveEditor::loadPoints()
{
    forgetDrag();
    knownPointsText = processor.getLfoPoints (lfoIndex);
    knownWave = processor.getGrandLfo (lfoIndex).wave.load();
    points = parseCurvePoints (knownPointsText);
    repaint();
}

void CurveEditor::applyToProcessor()
{
    // The known text and wave are set before the processor call, so the next tick compares equal
    // and does not reload the curve just written.
    const auto table = sampleCurveTable (points);
    knownPointsText = formatCurvePoints (points);
    knownWave = LfoWave::custom;
    processor.setLfoCurve (lfoIndex, table, knownPointsText);
    repaint();
}

void CurveEditor::forgetDrag()
{
    draggedPoint = -1;
    draggedSegment = -1;
}

//==============================================================================
int CurveEditor::findPointAt (juce::Point<float> position) const
{
    const auto plot = plotArea();
    // Where handles overlap, the first in list order wins.
    for (size_t i = 0; i < points.size(); ++i)
        if (curvePointToPixel (plot, points[i]).getDistanceFrom (position) < pointHitRadius)
            return (int) i;
    return -1;
}

int CurveEditor::findSegmentAt (juce::Point<float> position) const
{
    const auto plot = plotArea();
    // This quick reject covers the plot grown by 6 px, so a segment can still be caught just past
    // the border.
    if (! plot.expanded (segmentReach).contains (position))
        return -1;
    const float f = (position.x - plot.getX()) / plot.getWidth();
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        // A segment matches only while the pointer's x lies between its ends; at a shared point
        // the earlier segment wins.
        if (a.x <= f && f <= b.x
            && std::abs (plot.getBottom() - curveSegmentValue (a, b, f) * plot.getHeight() - position.y) < segmentHitDistance)
            return (int) i;
    }
    return -1;
}

void CurveEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    // A double-click outside the plot or on an existing point does nothing.
    if (! plot.contains (e.position) || findPointAt (e.position) >= 0)
        return;
    const auto at = curvePixelToValue (plot, e.position, snapToGrid);
    // The new point goes before the first with an equal or larger x, which keeps the list sorted
    // by x.
    const auto next = std::find_if (points.begin(), points.end(), [&at] (const CurvePoint& p) { return p.x >= at.x; });
    points.insert (next, { at.x, at.y, 0.0f });
    applyToProcessor();
}

void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The chain's ends stay: the curve always spans the whole cycle.
        const int i = findPointAt (e.position);
        // Indices 0 and size - 1 cannot be deleted, so a two-point curve refuses all deletions.
        if (i >= 1 && i <= (int) points.size() - 2)
        {
            points.erase (points.begin() + i);
            applyToProcessor();
        }
        return;
    }

    // A point under the press takes precedence; only when none is hit is a segment sought.
    draggedPoint = findPointAt (e.position);
    draggedSegment = -1;
    if (draggedPoint < 0)
    {
        draggedSegment = findSegmentAt (e.position);
        if (draggedSegment >= 0)
            curvatureAtPress = points[(size_t) draggedSegment].curve;
    }
    pressPosition = e.position;
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    const int n = (int) points.size();
    // Both indices are checked against the current size before use.
    if (draggedPoint >= 0 && draggedPoint < n)
    {
        const auto at = curvePixelToValue (plotArea(), e.position, snapToGrid);
        auto& point = points[(size_t) draggedPoint];
        // Ends stay at x 0 and 1 and inner points keep 0.01 from their neighbours; y follows the
        // pointer freely.
        point.x = draggedPointX (points, draggedPoint, at.x);
        point.y = at.y;
        applyToProcessor();
    }
    else if (draggedSegment >= 0 && draggedSegment < n)
    {
        // Dragging 50 px up adds 0.6 to the curvature (0.012 per pixel), clamped to ±1.
        points[(size_t) draggedSegment].curve = draggedCurvature (curvatureAtPress, pressPosition.y, e.position.y);
        applyToProcessor();
    }
}

void CurveEditor::mouseUp (const juce::MouseEvent&)
{
    forgetDrag();
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    look::drawFloatingPanelFrame (g, w, h);

    g.setFont (makeUiBoldFont (14.0f));
    g.setColour (SkinPalette::textHint);
    g.drawText ("LFO " + juce::String (lfoIndex + 1) + " CURVE   dbl-click = add   right-click = delete   drag line = shape",
                juce::Rectangle<int> (14, 6, 340, 19), juce::Justification::centredLeft, true);

    const auto plot = plotArea();
    g.setColour (SkinPalette::windowFill);
    g.fillRoundedRectangle (plot, 5.0f);

    g.setColour (SkinPalette::panelBorder.withAlpha ((juce::uint8) 89));
    // The grid of 16 columns and 8 rows matches the snap steps.
    for (int k = 1; k < 16; ++k)
        g.fillRect (plot.getX() + (float) k * plot.getWidth() / 16.0f, plot.getY(), 1.0f, plot.getHeight());
    for (int k = 1; k < 8; ++k)
        g.fillRect (plot.getX(), plot.getY() + (float) k * plot.getHeight() / 8.0f, plot.getWidth(), 1.0f);
    g.setColour (SkinPalette::panelBorder.withAlpha ((juce::uint8) 204));
    // The brighter line marks y = 0.5.
    g.fillRect (plot.getX(), plot.getCentreY() - 0.5f, plot.getWidth(), 1.0f);

    juce::Path curve;
    for (int k = 0; k <= curveSamples; ++k)
    {
        const float x = (float) k / (float) curveSamples;
        const juce::Point<float> at { plot.getX() + plot.getWidth() * x,
                                      plot.getBottom() - plot.getHeight() * juce::jlimit (0.0f, 1.0f, curveValueAt (points, x)) };
        if (k == 0)
            curve.startNewSubPath (at);
        else
            curve.lineTo (at);
    }
    g.setGradientFill (
        juce::ColourGradient::horizontal (SkinPalette::accentAlt, plot.getX(), SkinPalette::accent, plot.getRight()));
    g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The phase is clamped so the playhead stays inside the plot.
    const float playhead =
        plot.getX() + plot.getWidth() * (float) juce::jlimit (0.0, 1.0, processor.getGrandLfo (lfoIndex).phase.load());
    // A faint 4 px band under a sharp 1 px line.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.fillRect (playhead - 2.0f, plot.getY(), 4.0f, plot.getHeight());
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (playhead - 0.5f, plot.getY(), 1.0f, plot.getHeight());

    for (const auto& p : points)
    {
        const auto at = curvePointToPixel (plot, p);
        g.setColour (SkinPalette::windowFill);
        // The fill covers the curve under each handle before the white ring is drawn.
        g.fillEllipse (at.x - 5.5f, at.y - 5.5f, 11.0f, 11.0f);
        g.setColour (juce::Colours::white);
        g.drawEllipse (at.x - 5.0f, at.y - 5.0f, 10.0f, 10.0f, 1.8f);
    }
}
} // namespace vesk
