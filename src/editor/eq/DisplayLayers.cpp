#include "editor/eq/DisplayLayers.h"

#include "editor/eq/CurveBands.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
template <size_t N>
juce::Path pathThrough (const std::array<juce::Point<float>, N>& points)
{
    juce::Path path;
    path.preallocateSpace ((int) (3 * N + 3));
    path.startNewSubPath (points[0]);
    for (size_t i = 1; i < N; ++i)
        path.lineTo (points[i]);
    return path;
}

/** The outline of a curve stroked with curved joints and rounded ends. */
juce::Path roundStrokeOutline (const juce::Path& centre, float width, float accuracy)
{
    juce::Path outline;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, centre, {}, accuracy);
    return outline;
}

juce::Path dashedOutline (const juce::Path& centre, const juce::PathStrokeType& type, float dash, float gap, float accuracy)
{
    const float lengths[] = { dash, gap };
    juce::Path outline;
    type.createDashedStroke (outline, centre, lengths, 2, {}, accuracy);
    return outline;
}
} // namespace

bool DisplayLayers::CurveInputs::operator== (const CurveInputs& o) const noexcept
{
    return std::equal (response.begin(), response.end(), o.response.begin(), sameResponse) && effectiveShift == o.effectiveShift
           && requestedShift == o.requestedShift && modGain == o.modGain && used == o.used && earlyClamped == o.earlyClamped
           && bump == o.bump && plot == o.plot && range.rangeDb == o.range.rangeDb && accuracy == o.accuracy;
}

bool DisplayLayers::tracePath (SummedCurveColumns& columns, const CurveInputs& in, int mode, juce::Path& path)
{
    std::array<juce::Point<float>, summedCurveSize> points;
    const auto& shifts = mode == 0 ? in.effectiveShift : in.requestedShift;
    columns.update (in.response.data(), numBands);
    const bool bent = columns.buildPoints (shifts.data(), in.plot, in.range, points);
    path = pathThrough (points);
    return bent;
}

void DisplayLayers::updateCurves (const CurveInputs& in)
{
    if (! curvesValid || ! (in == curveInputs))
        rebuildCurves (in);
}

void DisplayLayers::invalidateCurves() noexcept
{
    curvesValid = false;
    layerChanged = true;
    for (auto& ghost : ghostOutlines)
        ghost.valid = false;
}

void DisplayLayers::rebuildCurves (const CurveInputs& in)
{
    curveInputs = in;
    curvesValid = true;
    layerChanged = true;
    const float accuracy = in.accuracy;

    juce::Path summed;
    const bool bent = tracePath (summedColumns, in, 0, summed);
    curveCache.curveGlow = roundStrokeOutline (summed, 5.0f, accuracy);
    curveCache.curveHalo = roundStrokeOutline (summed, 3.2f, accuracy);
    curveCache.curveCore = roundStrokeOutline (summed, 2.2f, accuracy);

    curveCache.ghosts.clear();
    curveCache.bumps.clear();
    curveCache.requested.clear();
    std::array<juce::Point<float>, bandCurveSize> points;
    const float zeroY = vesk::dbToY (0.0f, in.plot, in.range);
    bool anyClamped = false;
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        const auto& band = in.response[i];
        anyClamped = anyClamped || (band.enabled && in.earlyClamped[i]);
        if (bent && band.enabled && in.effectiveShift[i] != 0.0f)
        {
            auto& ghost = ghostOutlines[i];
            if (! (ghost.valid && sameResponse (ghost.band, band) && ghost.plot == in.plot && ghost.rangeDb == in.range.rangeDb
                   && ghost.accuracy == accuracy))
            {
                buildBandCurvePoints (band, 0.0f, false, in.plot, in.range, points);
                ghost.outline = dashedOutline (pathThrough (points), juce::PathStrokeType (1.5f), 6.0f, 6.0f, accuracy);
                ghost.band = band;
                ghost.plot = in.plot;
                ghost.rangeDb = in.range.rangeDb;
                ghost.accuracy = accuracy;
                ghost.valid = true;
            }
            curveCache.ghosts.push_back (b);
        }
        if (in.bump[i] != 0)
        {
            buildBandCurvePoints (band, in.effectiveShift[i], true, in.plot, in.range, points);
            juce::Path area;
            area.preallocateSpace (3 * (bandCurveSize + 4));
            area.startNewSubPath (in.plot.getX(), zeroY);
            for (const auto& p : points)
                area.lineTo (p);
            area.lineTo (in.plot.getRight(), zeroY);
            area.closeSubPath();
            curveCache.bumps.push_back ({ b, std::move (area) });
        }
    }
    if (anyClamped)
    {
        juce::Path requested;
        tracePath (summedColumns, in, 1, requested);
        curveCache.requested = dashedOutline (requested, juce::PathStrokeType (1.8f), 4.5f, 7.5f, accuracy);
    }
}

bool DisplayLayers::paintBackdrop (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerRadius, BackdropInputs in,
                                   const Painter& paint)
{
    // Under a shaped clip a copied image and layered fills blend their edges differently.
    const auto device = softwareDeviceTransform (g);
    if (! device.has_value() || device->mat01 != 0.0f || device->mat10 != 0.0f || ! softwareClipIsRectangles (g))
        return false;
    const auto outer = bounds.toFloat().transformedBy (*device);
    if (outer.getWidth() > 8192.0f || outer.getHeight() > 8192.0f)
        return false;
    // The whole device pixels the background covers fully, clear of its rounded corners: there the
    // backdrop is opaque and can be kept as a plain copy.
    const float inset = std::ceil (cornerRadius * std::max (std::abs (device->mat00), std::abs (device->mat11)));
    const auto clear = outer.reduced (inset);
    const auto inner =
        juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (clear.getX()), (int) std::ceil (clear.getY()),
                                                  (int) std::floor (clear.getRight()), (int) std::floor (clear.getBottom()));
    if (inner.isEmpty())
        return false;

    in.toImage = device->translated ((float) -inner.getX(), (float) -inner.getY());
    in.size = inner.withZeroOrigin();
    if (! (in == backdropInputs) || ! backdrop.isValid())
    {
        // Drawn once per size, range or skin into an opaque image at device resolution, then only
        // copied: its gradients, grid and labels cost a fill of the whole display at every frame.
        backdrop = juce::Image (juce::Image::ARGB, inner.getWidth(), inner.getHeight(), false);
        {
            juce::Graphics image (backdrop);
            image.addTransform (in.toImage);
            paint (image);
        }
        findPixelRuns (backdrop, 1, backdropRows); // every row whole: the image is opaque
        backdropInputs = in;
    }
    // Opaque pixels on whole device pixels: copied row by row into the target.
    copyOpaqueRunsOver (g, backdrop, backdropRows, inner.getPosition());
    const auto back = device->inverted();
    // The thin frame around it (corners, anti-aliased edges) is painted as ever. Its clip follows
    // whole device pixels, so it adds no coverage of its own to the edges.
    juce::Path frame;
    frame.addRectangle (outer.getSmallestIntegerContainer().toFloat());
    frame.addRectangle (inner.toFloat());
    frame.setUsingNonZeroWinding (false);
    frame.applyTransform (back);
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (frame);
    if (! g.isClipEmpty())
        paint (g);
    return true;
}

bool DisplayLayers::paintBandLayer (juce::Graphics& g, juce::Rectangle<int> bounds,
                                    const std::function<LayerInputs (const juce::AffineTransform&)>& gather, const Painter& paint)
{
    const auto device = softwareDeviceTransform (g);
    if (! device.has_value())
        return false;
    const auto area = bounds.toFloat().transformedBy (*device).getSmallestIntegerContainer();
    if (area.isEmpty() || area.getWidth() > 8192 || area.getHeight() > 8192)
        return false;

    // The layer is rasterised with the device transform less its whole-pixel offset, so its pixels
    // are the device pixels a direct paint would cover, shifted by a whole number.
    const auto toLayer = device->translated ((float) -area.getX(), (float) -area.getY());
    const auto inputs = gather (toLayer);
    // A layer that changes again within a few frames of its last change (a band dragged, a gain
    // modulated; the bands are read at the processor's own pace, not every frame) is painted directly
    // until it has rested for a while: rasterising it at each change and blending it at every frame
    // costs more than painting it.
    const bool changed = layerChanged || ! (inputs == layerInputs);
    layerChanged = false;
    if (changed)
    {
        layerKeepsChanging = framesSinceLayerChange <= changesCloseTogether;
        framesSinceLayerChange = 0;
        layerInputs = inputs;
        layerValid = false;
    }
    else if (++framesSinceLayerChange > restBeforeCaching)
    {
        layerKeepsChanging = false;
    }
    if (layerKeepsChanging)
        return false;

    if (! layerValid || layer.getBounds() != area.withZeroOrigin())
    {
        if (layer.getBounds() != area.withZeroOrigin())
            layer = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        else
            layer.clear (layer.getBounds());
        juce::Graphics layerGraphics (layer);
        layerGraphics.addTransform (toLayer);
        paint (layerGraphics);
        // Mostly the layer is thin curves and a few nodes over nothing: only its rows' stretches
        // that hold a pixel are blended at each frame.
        findPixelRuns (layer, 8, layerRuns);
        layerValid = true;
    }

    if (blendRunsOver (g, layer, layerRuns, area.getPosition()))
        return true;
    // A clip the blend cannot follow: the renderer blits the whole image. Back through the device
    // transform it lands on a whole-pixel offset; low quality makes it round a float error instead
    // of resampling.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (layer,
                            juce::AffineTransform::translation (area.getPosition().toFloat()).followedBy (device->inverted()));
    return true;
}

} // namespace vesk
