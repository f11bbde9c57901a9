/*
 * Spreads one knob edit of the primary band over the other selected bands and writes band
 * parameters to the host. applyToSelectedBands takes the span from the primary band's parameter
 * row and one snapshot of every band, then hands each selected band to writeBandParameter.
 * followingValue computes a follower's value from its own snapshot, by the mode. Values go out
 * normalised, after being snapped to the parameter's range.
 */
#include "editor/eq/BandApply.h"

#include "processor/VeskEQProcessor.h"

#include <algorithm>

namespace vesk
{
namespace
{
// Floor for the previous value in Ratio mode. A previous value of zero or below then yields a very
// large factor, which the span clips, instead of a division by zero.
constexpr double smallestPrevious = 0.000001;

/** The value a selected band other than the primary one takes, from its own snapshot. A following
    band keeps the whole span of its parameter: holding it to a narrower span would throw a band
    already beyond it back the moment the primary band is nudged. */
double followingValue (const BandSnapshot& band, const BandSnapshot& primary, const juce::String& suffix, BandApplyMode mode,
                       double newValue, double previousValue, juce::Range<double> span)
{
    switch (mode)
    {
        // Example: the primary goes from 2 to 5 dB, so a follower at −1 dB becomes 2 dB, clipped
        // to the span.
        case BandApplyMode::Additive: return span.clipValue ((double) band.gain + (newValue - previousValue));
        case BandApplyMode::Ratio:
        {
            // Example: frequency 1000 → 1200 gives a factor of 1.2, so a follower at 500 Hz
            // becomes 600 Hz.
            const double factor = newValue / std::max (previousValue, smallestPrevious);
            return span.clipValue ((suffix == "q" ? (double) band.q : (double) band.freq) * factor);
        }
        case BandApplyMode::RangeRelative:
        {
            // A primary range of zero or less counts as 5, so the division below stays finite.
            const double primaryRange = primary.rangeValue > 0.0f ? (double) primary.rangeValue : 5.0;
            const double range = band.rangeValue;
            // The move is a share of the primary's range, applied to the follower's range. With a
            // primary range of 10, +2 and a follower range of 5, the follower moves +1. It is
            // clamped to its own ±range, not to the span.
            return std::clamp ((double) band.time + (newValue - previousValue) / primaryRange * range, -range, range);
        }
        case BandApplyMode::Absolute:
        default: return newValue;
    }
}
} // namespace

void applyToSelectedBands (VeskEQProcessor& processor, const Selection& selection, const juce::String& suffix, BandApplyMode mode,
                           double newValue, double previousValue, bool withPrimary)
{
    // A primary index outside 0…numBands−1 means no primary, so nothing is written.
    if (selection.primary < 0 || selection.primary >= numBands)
        return;
    const auto* row = processor.getParameterState().getParameter (bandParamId (selection.primary, suffix));
    if (row == nullptr)
        return;
    const auto& range = row->getNormalisableRange();
    const juce::Range<double> span (range.start, range.end);

    std::array<BandSnapshot, numBands> bands {};
    processor.getBandSnapshots (bands);
    const auto& primary = bands[(size_t) selection.primary];

    for (int b = 0; b < numBands; ++b)
    {
        if (! selection.selected[(size_t) b] || (b == selection.primary && ! withPrimary))
            continue;
        // The primary takes newValue unclipped here; writeBandParameter snaps it to the range.
        const double value = b == selection.primary
                                 ? newValue
                                 : followingValue (bands[(size_t) b], primary, suffix, mode, newValue, previousValue, span);
        writeBandParameter (processor, b, suffix, (float) value);
    }
}

void writeBandParameter (VeskEQProcessor& processor, int band, const juce::String& suffix, float value)
{
    auto* parameter = processor.getParameterState().getParameter (bandParamId (band, suffix));
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    // Snapped first, so the normalised value handed to the host is a legal step of the range.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
}
} // namespace vesk
