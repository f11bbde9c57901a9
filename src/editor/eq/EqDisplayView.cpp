/*
 * Paints the display and maps between its pixel axes and frequency and dB on the current plot and
 * range. paint() recomputes the plot, then draws the backdrop from DisplayLayers' cached image or
 * directly. It then draws the live spectrum, refreshes the bands when no model feeds them, and
 * updates the curves at the device's pixel scale. After that it draws the band layer (curves,
 * pointer marks and nodes), cached or direct, and the draw overlay on top. The gather functions
 * pack bands, selection, hover and palette into the inputs DisplayLayers works from. The painters
 * here serve as its fallback and also render its images. Each paint records its cost, which sets
 * the frame rate in EqDisplay.cpp.
 */
#include "editor/eq/EqDisplay.h"

#include "editor/eq/CurveBands.h"
#include "editor/look/EditorPaths.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"
#include "processor/VeskEQProcessor.h"
#include "processor/dsp/BandKinds.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
using P = SkinPalette;

// For example, a 300 px tall display gets 48 px of shading at the top and at the bottom.
constexpr float shadeShare = 0.16f; // the darkened bands at the top and bottom edge
constexpr float cornerRadius = 8.0f;
// Focused bands with a modulation gain below this draw no bump fill.
constexpr float minBumpGainDb = 0.05f;

/** A node glyph's diamond with the given half-width and half-height. */
juce::Path diamond (juce::Point<float> c, float halfWidth, float halfHeight)
{
    juce::Path path;
    path.startNewSubPath (c.x, c.y - halfHeight);
    path.lineTo (c.x + halfWidth, c.y);
    path.lineTo (c.x, c.y + halfHeight);
    path.lineTo (c.x - halfWidth, c.y);
    path.closeSubPath();
    return path;
}

juce::Rectangle<float> circleAround (juce::Point<float> c, float radius)
{
    return { c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius };
}

/** The grid's frequency label: 50, 100, 200, 500, then 1k, 2k, 5k, 10k. */
juce::String frequencyLabel (double hz)
{
    // Values from 1000 up are rounded to whole kilohertz, so 2000 gives "2k" and 500 gives "500".
    return hz >= 1000.0 ? juce::String (juce::roundToInt (hz / 1000.0)) + "k" : juce::String (juce::roundToInt (hz));
}

/** A dB mark's label: the integer part, with "+" before positive values. */
juce::String gainLabel (float db)
{
    // The cast truncates: with rangeDb 15, the half marks of ±7.5 read "+7" and "-7".
    return (db > 0.0f ? "+" : "") + juce::String ((int) db);
}
} // namespace

float EqDisplay::frequencyToX (double frequency) const noexcept
{
    return vesk::frequencyToX (frequency, plotArea);
}

double EqDisplay::xToFrequency (float x) const noexcept
{
    return vesk::xToFrequency (x, plotArea);
}

float EqDisplay::dbToY (float db) const noexcept
{
    return vesk::dbToY (db, plotArea, displayRange());
}

float EqDisplay::yToDb (float y) const noexcept
{
    return vesk::yToDb (y, plotArea, displayRange());
}

juce::Point<float> EqDisplay::getNodePosition (int band) const
{
    // A band index out of range yields the origin point rather than reading past the array.
    if (band < 0 || band >= numBands)
        return {};
    return vesk::getNodePosition (bands[(size_t) band], plotArea, displayRange());
}

DisplayLayers::CurveInputs EqDisplay::gatherCurveInputs (float accuracy) const
{
    CurveInputs in;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& s = bands[b];
        in.response[b] = toResponseBand (s);
        in.effectiveShift[b] = curveShiftPixels (s.effectiveTime, s.rangeValue);
        in.requestedShift[b] = curveShiftPixels (s.requestedTime, s.rangeValue);
        in.modGain[b] = s.modGain;
        in.used[b] = s.used;
        in.earlyClamped[b] = s.earlyClamped;
        // A bump is marked only for used, enabled and focused bands with |modGain| ≥ 0.05 dB: 2
        // when selected, 1 when only hovered.
        const bool focused = selection.selected[b] || pointerControl.hoveredBand() == (int) b;
        if (s.used && s.on && focused && std::abs (s.modGain) >= minBumpGainDb)
            in.bump[b] = selection.selected[b] ? 2 : 1;
    }
    in.plot = plotArea;
    in.range = displayRange();
    in.accuracy = accuracy;
    return in;
}

bool EqDisplay::buildResponsePath (int mode, juce::Path& path) const
{
    SummedCurveColumns columns;
    // The path is traced at accuracy 1 into fresh columns, independent of the cached curves and
    // the screen's scale.
    return DisplayLayers::tracePath (columns, gatherCurveInputs (1.0f), mode, path);
}

void EqDisplay::paint (juce::Graphics& g)
{
    const auto started = juce::Time::getHighResolutionTicks();
    plotArea = plotAreaFor (getWidth(), getHeight());
    if (! paintCachedBackdrop (g))
        paintBackdrop (g);
    liveSpectrum.paint (g, plotArea);

    if (! fedByModel)
        refreshBands();
    // The physical pixel scale is passed as the accuracy, so curves are traced finer on denser
    // screens.
    const auto inputs = gatherCurveInputs (g.getInternalContext().getPhysicalPixelScaleFactor());
    layers.updateCurves (inputs);
    if (! paintCachedBandLayer (g))
        paintBandLayer (g);
    if (pointerControl.isDrawing())
        paintDrawOverlay (g);
    const double cost = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started) * 1000.0;
    // The peak decays by 5% a paint; after one 3 ms paint, cheap paints bring it under 2 ms in
    // about eight frames, returning the display to 60 frames a second.
    frameCostMs = std::max (cost, 0.95 * frameCostMs);
}

void EqDisplay::paintBackdrop (juce::Graphics& g) const
{
    // The display is opaque: its rounded corners show the window's fill, as the content paints it.
    g.setColour (P::windowFill);
    g.fillRect (getLocalBounds());
    paintBackground (g);
    paintGrid (g);
}

bool EqDisplay::paintCachedBackdrop (juce::Graphics& g)
{
    DisplayLayers::BackdropInputs in;
    in.plot = plotArea;
    in.rangeDb = rangeDb;
    in.frequencyLabelTop = frequencyLabelTop();
    size_t c = 0;
    // The palette's colours go in as inputs beside the plot, range and label row, in this fixed
    // order.
    for (const auto& colour : { P::windowFill, P::controlFill, P::panelBorder, P::track, P::textDim })
        in.palette[c++] = colour.getARGB();
    return layers.paintBackdrop (g, getLocalBounds(), cornerRadius, in,
                                 [this] (juce::Graphics& image) { paintBackdrop (image); });
}

bool EqDisplay::paintCachedBandLayer (juce::Graphics& g)
{
    return layers.paintBandLayer (
        g, getLocalBounds(), [this] (const juce::AffineTransform& toLayer) { return gatherLayerInputs (toLayer); },
        [this] (juce::Graphics& layer) { paintBandLayer (layer); });
}

DisplayLayers::LayerInputs EqDisplay::gatherLayerInputs (const juce::AffineTransform& toLayer) const
{
    LayerInputs in;
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        const auto& s = bands[i];
        if (! s.used)
            continue;
        in.node[i] = getNodePosition (b);
        in.nodeSize[i] = nodeSizeNow (b);
        // Bit 0 marks a used band, 1 on, 2 selected, 3 hovered, 4 greyed early, and veskMode sits
        // from bit 5 up; for example, an on, selected band in mode 2 packs 1|2|4|64 = 71.
        in.nodeLook[i] = 1 | (s.on ? 2 : 0) | (selection.selected[i] ? 4 : 0) | (pointerControl.hoveredBand() == b ? 8 : 0)
                         | (s.earlyClamped && s.time < 0.0f ? 16 : 0) | (s.veskMode << 5);
    }
    size_t c = 0;
    // The band colours fill the first entries, then six others follow in this order.
    for (const auto& colour : P::bandColours)
        in.palette[c++] = colour.getARGB();
    for (const auto& colour : { P::controlFill, P::windowFill, P::accent, P::curveCore, P::textDim, P::textHint })
        in.palette[c++] = colour.getARGB();
    in.lasso = pointerControl.showsLasso();
    // This applies the same condition paintPointerMarks uses: no band pressed and no lasso shown.
    in.addMarker = pointerControl.showsAddMarker() && pointerControl.pressedBand() < 0 && ! pointerControl.showsLasso();
    if (in.lasso)
    {
        in.lassoStart = pointerControl.lassoStart();
        in.lassoEnd = pointerControl.lassoEndPosition();
    }
    if (in.addMarker)
        in.addMarkerPos = pointerControl.addMarkerPosition();
    in.toLayer = toLayer;
    return in;
}

void EqDisplay::paintBandLayer (juce::Graphics& g) const
{
    paintCurves (g);
    paintPointerMarks (g);
    paintNodes (g);
}

void EqDisplay::paintBackground (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (P::controlFill);
    g.fillRoundedRectangle (bounds, cornerRadius);

    const float shade = shadeShare * bounds.getHeight();
    const auto dark = juce::Colours::black.withAlpha (0.2f);
    g.setGradientFill (juce::ColourGradient (dark, 0.0f, 0.0f, P::clear, 0.0f, shade, false));
    g.fillRect (0.0f, 0.0f, bounds.getWidth(), shade);
    g.setGradientFill (juce::ColourGradient (P::clear, 0.0f, bounds.getHeight() - shade, dark, 0.0f, bounds.getHeight(), false));
    g.fillRect (0.0f, bounds.getHeight() - shade, bounds.getWidth(), shade);
}

void EqDisplay::paintGrid (juce::Graphics& g) const
{
    const auto& p = plotArea;
    // Flooring the scale at 0.5 keeps a hairline at most 2 logical px wide.
    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.5f);
    const float hairline = 1.0f / scale;

    g.setColour (P::panelBorder);
    for (const double f : gridFrequencies)
        g.fillRect (snapToPhysicalPixel (frequencyToX (f), scale), p.getY(), hairline, p.getHeight());
    // Full-strength lines mark only ±rangeDb; the half marks get fainter lines below.
    for (const float db : { (float) -rangeDb, (float) rangeDb })
        g.fillRect (p.getX(), snapToPhysicalPixel (dbToY (db), scale), p.getWidth(), hairline);
    g.setColour (P::track);
    g.fillRect (p.getX(), snapToPhysicalPixel (dbToY (0.0f), scale), p.getWidth(), hairline);

    g.setColour (P::textDim);
    g.setFont (makeUiFont (14.0f));
    for (const double f : gridFrequencies)
        g.drawText (frequencyLabel (f), (int) frequencyToX (f) - 24, frequencyLabelTop(), 48, frequencyLabelHeight,
                    juce::Justification::centred, false);

    g.setFont (makeUiFont (13.0f));
    const float half = (float) rangeDb / 2.0f;
    // With rangeDb 12, labels stand at +12, +6, 0, -6 and -12.
    for (const float db : { (float) rangeDb, half, 0.0f, -half, (float) -rangeDb })
    {
        const float y = dbToY (db);
        if (db == half || db == -half)
        {
            g.setColour (P::panelBorder.withAlpha (0.45f));
            g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);
        }
        g.setColour (P::textDim);
        g.drawText (gainLabel (db), 0, (int) y - 9, (int) p.getX() - 6, 18, juce::Justification::centredRight, false);
    }
}

void EqDisplay::paintCurves (juce::Graphics& g) const
{
    const float zeroY = dbToY (0.0f);
    for (const auto& [band, area] : layers.curves().bumps)
    {
        // Band colours repeat every five bands, so band index 5 takes band 0's colour.
        const auto colour = P::bandColours[band % 5];
        const float alpha = selection.selected[(size_t) band] ? 0.3f : 0.15f;
        // The fill fades from the band's modulation gain down to transparent at the 0 dB line.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (alpha), 0.0f, dbToY (bands[(size_t) band].modGain),
                                                 colour.withAlpha (0.0f), 0.0f, zeroY, false));
        g.fillPath (area);
    }
    for (int band : layers.curves().ghosts)
    {
        g.setColour (P::bandColours[band % 5].withAlpha (0.35f));
        g.fillPath (layers.ghostOutline (band));
    }
    if (! layers.curves().requested.isEmpty())
    {
        g.setColour (P::textDim.withAlpha (0.45f));
        g.fillPath (layers.curves().requested);
    }
    g.setColour (P::accent.withAlpha (0.1f));
    g.fillPath (layers.curves().curveGlow);
    g.setColour (P::accent.withAlpha (0.15f));
    g.fillPath (layers.curves().curveHalo);
    g.setColour (P::curveCore);
    g.fillPath (layers.curves().curveCore);
}

void EqDisplay::paintPointerMarks (juce::Graphics& g) const
{
    if (pointerControl.showsLasso())
    {
        const auto lasso = juce::Rectangle<float> (pointerControl.lassoStart(), pointerControl.lassoEndPosition());
        g.setColour (P::curveCore.withAlpha (0.06f));
        g.fillRect (lasso);
        g.setColour (P::curveCore.withAlpha (0.45f));
        g.drawRect (lasso, 1.0f);
    }
    if (pointerControl.showsAddMarker() && pointerControl.pressedBand() < 0 && ! pointerControl.showsLasso())
    {
        const auto marker = circleAround (pointerControl.addMarkerPosition(), 9.0f);
        g.setColour (P::textHint.withAlpha (0.2f));
        g.fillEllipse (marker);
        g.setColour (P::textHint.withAlpha (0.4f));
        g.drawEllipse (marker, 1.4f);
    }
}

void EqDisplay::paintNodes (juce::Graphics& g) const
{
    for (int b = 0; b < numBands; ++b)
        if (bands[(size_t) b].used)
            paintNode (g, b);
}

void EqDisplay::paintNode (juce::Graphics& g, int band) const
{
    const auto i = (size_t) band;
    const auto& s = bands[i];
    const auto c = getNodePosition (band);
    const bool selected = selection.selected[i];
    // A band asked to move early where no latency is spent on it shows greyed out.
    const auto colour = s.earlyClamped && s.time < 0.0f ? P::textDim : P::bandColours[band % 5];

    const float z = nodeSizeNow (band);

    // A hovered node gets two faint halos at 2.2 and 3.1 times its radius.
    if (pointerControl.hoveredBand() == band)
    {
        g.setColour (colour.withAlpha (41.0f / 255.0f));
        g.fillEllipse (circleAround (c, 2.2f * z));
        g.setColour (colour.withAlpha (23.0f / 255.0f));
        g.fillEllipse (circleAround (c, 3.1f * z));
    }
    if (selected)
    {
        g.setColour (colour.withAlpha (36.0f / 255.0f));
        g.fillEllipse (circleAround (c, 1.9f * z));
    }
    // A near-opaque disc a little larger than the glyph separates the node from the curves under
    // it.
    g.setColour (P::controlFill.withAlpha (217.0f / 255.0f));
    g.fillEllipse (circleAround (c, z + 2.4f));

    const auto outline = s.on ? colour : colour.withAlpha (0.45f);
    const float width = selected ? 2.8f : 2.2f;
    const auto glyph = [&] (const juce::Path& path, const juce::PathStrokeType& stroke)
    {
        g.setColour (P::windowFill);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, stroke);
    };
    // The glyph depends on the band's mode, and any other mode draws a ring.
    switch (s.veskMode)
    {
        case VeskMode::freqShift: glyph (diamond (c, 1.3f * z, 0.85f * z), juce::PathStrokeType (width)); break;
        case VeskMode::transient: glyph (diamond (c, 0.85f * z, 1.3f * z), juce::PathStrokeType (width)); break;
        case VeskMode::fft:
            glyph (makeStarPath (c.x, c.y, 1.45f * z),
                   juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        default:
            g.setColour (P::windowFill);
            g.fillEllipse (circleAround (c, z));
            g.setColour (outline);
            g.drawEllipse (circleAround (c, z).reduced (1.1f), width);
            break;
    }

    // Only nodes grown past 8.2 px show their number, so resting nodes at 6.9 show none, and
    // easing toward 10.8 brings the number in.
    if (z > 8.2f)
    {
        g.setColour (s.on ? colour : colour.withAlpha (0.5f));
        g.setFont (makeUiBoldFont (z > 9.6f ? 12.0f : 11.0f));
        g.drawText (juce::String (band + 1), (int) (c.x - z), (int) (c.y - z), (int) (2.0f * z), (int) (2.0f * z),
                    juce::Justification::centred, false);
    }
}

float EqDisplay::nodeSizeNow (int band) const noexcept
{
    const auto i = (size_t) band;
    float z = nodeRadius[i];
    if (const float age = nodeAge[i]; age < 0.6f)
        z *= 1.0f + 0.4f * std::exp (-5.0f * age / 0.6f) * std::sin (12.0f * age / 0.6f);
    return z;
}

void EqDisplay::paintDrawOverlay (juce::Graphics& g) const
{
    g.setColour (P::windowFill.withAlpha (89.0f / 255.0f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    g.setColour (P::textHint);
    g.setFont (makeUiBoldFont (16.0f));
    g.drawText ("DRAW anything - loops become vesks - release to fit", 0, 12, getWidth(), 24, juce::Justification::centred,
                false);
    // Before the pen moves, only the veil and the instruction line are drawn.
    if (pointerControl.drawnStroke().empty())
        return;
    juce::Path stroke;
    stroke.startNewSubPath (pointerControl.drawnStroke().front());
    for (size_t i = 1; i < pointerControl.drawnStroke().size(); ++i)
        stroke.lineTo (pointerControl.drawnStroke()[i]);
    g.setGradientFill (juce::ColourGradient (P::accentAlt, plotArea.getX(), 0.0f, P::accent, plotArea.getRight(), 0.0f, false));
    g.strokePath (stroke, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace vesk
