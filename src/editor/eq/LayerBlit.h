#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace vesk
{
/** The transform from a context's user space to its device pixels, when the context is JUCE's
    software renderer; nothing for any other. */
std::optional<juce::AffineTransform> softwareDeviceTransform (juce::Graphics&);

/** True when the context is JUCE's software renderer and its clip is a list of rectangles (or
    empty), as every repaint's clip is; false under a path or image clip, or for any other context. */
bool softwareClipIsRectangles (juce::Graphics&);

/** A stretch of one row of an image, [left, right), outside which the row holds no pixel. */
struct PixelRun
{
    int y = 0, left = 0, right = 0;
};

/** The runs of a premultiplied ARGB image's rows that hold any pixel. Runs closer than
    `bridge` pixels join: a few transparent pixels cost less to blend than a run's setup. */
void findPixelRuns (const juce::Image&, int bridge, std::vector<PixelRun>& runs);

/** Blends the runs of a premultiplied ARGB image, its pixel (0, 0) on device pixel `origin`, over
    what the software renderer behind the context draws into, inside the context's clip and at full
    opacity. Only the runs' pixels are touched, where a drawImage call would blend the whole
    rectangle and rebuild its clip at each call. False, with nothing drawn, where the context is not
    one it can write directly (another renderer, a clip that is not a list of rectangles, a target
    that is neither ARGB nor RGB): the caller draws the image some other way. */
bool blendRunsOver (juce::Graphics&, const juce::Image&, const std::vector<PixelRun>&, juce::Point<int> origin);

/** As blendRunsOver, for an ARGB image whose every pixel in the runs is opaque: the pixels are
    copied (a row copy onto an ARGB target), which is what blending them would give. */
bool copyOpaqueRunsOver (juce::Graphics&, const juce::Image&, const std::vector<PixelRun>&, juce::Point<int> origin);
} // namespace vesk
