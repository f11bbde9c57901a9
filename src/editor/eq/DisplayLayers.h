#pragma once

#include "editor/eq/DisplayGeometry.h"
#include "editor/eq/LayerBlit.h"
#include "processor/ParameterLayout.h"
#include "processor/dsp/ResponseModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace vesk
{
/** The EQ display's cached pictures: the curves as fill-ready outlines, the band layer (curves,
    pointer marks, nodes) as an image at device resolution and the backdrop (background and grid)
    as an opaque one. Each is rebuilt only when what it is drawn from changed; the display gathers
    those inputs and paints the pictures' contents. */
class DisplayLayers
{
public:
    /** Everything the cached curves are drawn from; when none of it changed they are reused. */
    struct CurveInputs
    {
        std::array<ResponseBand, numBands> response {};
        std::array<float, numBands> effectiveShift {}, requestedShift {}, modGain {};
        std::array<bool, numBands> used {}, earlyClamped {};
        std::array<char, numBands> bump {}; // 0 none, 1 hovered, 2 selected
        juce::Rectangle<float> plot;
        DisplayRange range;
        float accuracy = 1.0f; // the physical pixel scale the outlines are flattened for

        bool operator== (const CurveInputs&) const noexcept;
    };

    /** The curves as fill-ready outlines: stroking and dashing a path is the costly part of a paint,
        so it happens once per change of the bands, the range or the plot, not once per frame. */
    struct CurveCache
    {
        juce::Path curveGlow, curveHalo, curveCore, requested;
        std::vector<int> ghosts; // the band slots whose ghost shows
        std::vector<std::pair<int, juce::Path>> bumps; // band slot, area
    };

    /** Everything else the band layer (curves, pointer marks, nodes) is drawn from, and the sub-pixel
        part of the device transform it was rasterised for. */
    struct LayerInputs
    {
        std::array<juce::Point<float>, numBands> node {};
        std::array<float, numBands> nodeSize {};
        std::array<int, numBands> nodeLook {}; // used, on, selected, hovered, greyed and the glyph, packed
        std::array<juce::uint32, 11> palette {};
        bool lasso = false, addMarker = false;
        juce::Point<float> lassoStart, lassoEnd, addMarkerPos;
        juce::AffineTransform toLayer;

        bool operator== (const LayerInputs&) const = default;
    };

    /** What the backdrop is drawn from; the image's transform and size are filled in here. */
    struct BackdropInputs
    {
        juce::AffineTransform toImage;
        juce::Rectangle<int> size;
        juce::Rectangle<float> plot;
        int rangeDb = 0;
        int frequencyLabelTop = 0; // the labels stand above the band strip while it covers the display
        std::array<juce::uint32, 5> palette {};
        bool operator== (const BackdropInputs&) const = default;
    };

    using Painter = std::function<void (juce::Graphics&)>;

    /** The summed curve of the inputs (mode 0 bent by each band's effective time, 1 by the time it
        asked for), through columns kept by the caller. Returns whether any band bent it. */
    static bool tracePath (SummedCurveColumns&, const CurveInputs&, int mode, juce::Path&);

    /** Rebuilds the curves where the inputs differ from those they were built for. */
    void updateCurves (const CurveInputs&);
    const CurveCache& curves() const noexcept { return curveCache; }
    /** A band's ghost outline, as last stroked. */
    const juce::Path& ghostOutline (int band) const noexcept { return ghostOutlines[(size_t) band].outline; }
    /** Drops the cached curves and band layer, so the next paint rebuilds them whatever the bands say. */
    void invalidateCurves() noexcept;

    /** Copies the backdrop of a component of the given bounds from its cached opaque image, drawn by
        the painter when the inputs changed, and paints the thin frame around it directly; false where
        the context's device transform cannot be known (nothing drawn). */
    bool paintBackdrop (juce::Graphics&, juce::Rectangle<int> bounds, float cornerRadius, BackdropInputs, const Painter&);
    /** Blits the band layer from its cached image, re-rasterised by the painter only when its inputs
        (gathered for the layer's transform) changed, so its pixels land on the device pixels a direct
        paint would cover. False (nothing drawn) where the context's device transform cannot be known,
        and while the layer changes on every frame (a band dragged, a modulated gain), where the image
        would only add its rasterising and blending to a direct paint. */
    bool paintBandLayer (juce::Graphics&, juce::Rectangle<int> bounds,
                         const std::function<LayerInputs (const juce::AffineTransform&)>& gather, const Painter&);

private:
    /** A band's ghost (its own curve, dashed, where its shift bends the sum) as last stroked, and
        what it was stroked for: a band that did not change keeps its outline while others move. */
    struct GhostOutline
    {
        ResponseBand band;
        juce::Rectangle<float> plot;
        int rangeDb = 0;
        float accuracy = 0.0f;
        bool valid = false;
        juce::Path outline;
    };

    void rebuildCurves (const CurveInputs&);

    CurveInputs curveInputs;
    SummedCurveColumns summedColumns;
    CurveCache curveCache;
    std::array<GhostOutline, numBands> ghostOutlines;
    bool curvesValid = false;
    LayerInputs layerInputs;
    juce::Image layer; // the band layer at device resolution, over transparent black
    std::vector<PixelRun> layerRuns; // the stretches of its rows holding any pixel
    bool layerValid = false; // the image shows what layerInputs and the curves describe
    bool layerChanged = true; // the curves changed since the last frame: the image is stale
    static constexpr int changesCloseTogether = 4, restBeforeCaching = 8; // in frames
    int framesSinceLayerChange = restBeforeCaching + 1;
    bool layerKeepsChanging = false; // painted directly, not through the image

    BackdropInputs backdropInputs;
    juce::Image backdrop; // opaque, at device resolution, inside the rounded corners
    std::vector<PixelRun> backdropRows;
};
} // namespace vesk
