#pragma once

#include "editor/eq/Selection.h"

#include <juce_core/juce_core.h>

namespace vesk
{
class VeskEQProcessor;

/** How a selected band other than the primary one follows a knob edit of the primary band. */
enum class BandApplyMode : int
{
    Absolute = 0, ///< takes the new value itself
    Additive = 1, ///< its own gain plus the change
    Ratio = 2, ///< its own value times new ÷ previous
    RangeRelative = 3 ///< its own time plus the change scaled to its own vesk range
};

/** Spreads one knob edit over every selected band: the primary band takes `newValue` (unless
    withPrimary is false, where its knob writes it itself), the others follow by `mode` from their
    own values, within their parameter's range. Writes host parameters; begins and ends no gesture.
    Nothing is written without a primary band. */
void applyToSelectedBands (VeskEQProcessor&, const Selection&, const juce::String& suffix, BandApplyMode mode, double newValue,
                           double previousValue, bool withPrimary = true);

/** Writes one band parameter by its suffix, snapped to the parameter's range and notifying the
    host; an unknown parameter is skipped. */
void writeBandParameter (VeskEQProcessor&, int band, const juce::String& suffix, float value);
} // namespace vesk
