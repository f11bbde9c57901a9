#include "editor/eq/BandApply.h"

#include "processor/VeskEQProcessor.h"

#include <algorithm>

namespace vesk
{
namespace
{
// A following band keeps the whole span of the gain parameter: holding it to a narrower span would
// throw a band already beyond it back the moment the primary band is nudged.
constexpr double followGainLimit = 30.0;
constexpr double smallestPrevious = 0.000001;

/** The value a selected band other than the primary one takes, from its own snapshot. */
double followingValue (const BandSnapshot& band, const BandSnapshot& primary, const juce::String& suffix,
                       BandApplyMode mode, double newValue, double previousValue)
{
    switch (mode)
    {
        case BandApplyMode::Additive:
            return std::clamp ((double) band.gain + (newValue - previousValue), -followGainLimit, followGainLimit);
        case BandApplyMode::Ratio:
        {
            const double factor = newValue / std::max (previousValue, smallestPrevious);
            if (suffix == "q")
                return std::clamp ((double) band.q * factor, 0.3, 6.0);
            return std::clamp ((double) band.freq * factor, 20.0, 20000.0);
        }
        case BandApplyMode::RangeRelative:
        {
            const double primaryRange = primary.rangeValue > 0.0f ? (double) primary.rangeValue : 5.0;
            const double range = band.rangeValue;
            return std::clamp ((double) band.time + (newValue - previousValue) / primaryRange * range, -range, range);
        }
        case BandApplyMode::Absolute:
        default:
            return newValue;
    }
}
} // namespace

void applyToSelectedBands (VeskEQProcessor& processor, const Selection& selection, const juce::String& suffix,
                           BandApplyMode mode, double newValue, double previousValue)
{
    if (selection.primary < 0 || selection.primary >= numBands)
        return;

    std::array<BandSnapshot, numBands> bands {};
    processor.getBandSnapshots (bands);
    const auto& primary = bands[(size_t) selection.primary];

    for (int b = 0; b < numBands; ++b)
    {
        if (! selection.selected[(size_t) b])
            continue;
        const double value = b == selection.primary
                                 ? newValue
                                 : followingValue (bands[(size_t) b], primary, suffix, mode, newValue, previousValue);
        writeBandParameter (processor, b, suffix, (float) value);
    }
}

void writeBandParameter (VeskEQProcessor& processor, int band, const juce::String& suffix, float value)
{
    auto* parameter = processor.parameters.getParameter (bandParamId (band, suffix));
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
}
} // namespace vesk
