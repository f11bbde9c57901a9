#pragma once

#include "editor/eq/DrawStroke.h"

#include <array>
#include <vector>

namespace vesk
{
/** One band a fitted drawing writes: a Bell with these values, everything else at its defaults. */
struct DrawnBandSetting
{
    double freq = 1000.0;
    double gain = 0.0;
    double q = 1.0;
    double time = 0.0; // non-zero only for bands made from loops
};

/** What a drawing turns into. When `replacesBands` is false the stroke was too short to read and
    the existing bands stay; otherwise every used band is deleted and `bands` written in order into
    the first free slots. */
struct DrawFitResult
{
    bool replacesBands = false;
    int numBands = 0;
    std::array<DrawnBandSetting, 20> bands {};
};

/** Reads a stroke drawn over the plot (component pixels) as a target response and fits Bell bands
    to it: loops in the stroke become bands moved in time (early when the loop's tip lies left of
    its base), the rest is followed by up to 20 bands placed on the largest errors, their gains
    solved together and their Q values refined by trial. Bands below 0.5 dB are left out, except
    loop bands; a loop standing alone gets ±2 dB by the side of 0 dB its far point lies on. */
DrawFitResult fitBandsToDrawing (const std::vector<juce::Point<float>>& stroke, const juce::Rectangle<float>& plot,
                                 const DisplayRange& range);
} // namespace vesk
