/*
 * Turns a band shape into the band panel's extra rows, their captions and the aux2 tooltip, and
 * decides whether the feedback row shows. The panel combines these two results in bandPanelHeight
 * to size itself. The same file formats the aux and feedback knob texts from raw 0..1 values, so
 * each shape's readout units live next to its rows.
 */
#include "editor/eq/BandPanelRows.h"

#include "processor/ValueText.h"
#include "processor/dsp/BandKinds.h"
#include "processor/dsp/ResponseModel.h"

#include <cmath>

namespace vesk
{
BandPanelRows bandPanelRowsForShape (int shape) noexcept
{
    // A shape with no case here gets the defaults: no extra rows, and empty captions and tooltip.
    switch (shape)
    {
        case BandShape::ripple: return { 1, false, "RINGS", "", "" };
        case BandShape::brownian: return { 2, false, "WANDER", "RATE", "" };
        case BandShape::runawayRes: return { 2, false, "BITE", "PAIN", "PAIN: it actually hurts" };
        case BandShape::lowCut:
        // Both cut shapes share one slope row, and it shows the aux2 knob.
        case BandShape::highCut: return { 1, true, "SLOPE", "", "" };
        case BandShape::flatBell: return { 1, true, "SLOPE", "", "SLOPE: - rounder, + squarer" };
        default: return {};
    }
}

bool bandPanelShowsFeedback (int veskMode, int shape) noexcept
{
    // Even in Time mode, Brownian and Runaway Res have no feedback row.
    return veskMode == VeskMode::time && shape != BandShape::brownian && shape != BandShape::runawayRes;
}

int bandPanelHeight (int extraRows, bool feedbackShown) noexcept
{
    // Runaway Res has two rows and no feedback, so the height is 104 + 20 * 2 = 144. A Low Cut in
    // Time mode has one row plus feedback and is also 144.
    return 104 + 20 * (extraRows + (feedbackShown ? 1 : 0));
}

bool isCutShape (int shape) noexcept
{
    return shape == BandShape::lowCut || shape == BandShape::highCut;
}

namespace
{
juce::String flatBellSlopeText (double aux2)
{
    // Maps aux2 so that 0.5 is the centre and the span is -100..+100. For example, 0.5 gives
    // "classic", 0.75 gives "+50 %", and 0.2 gives "-60 %", where the minus comes from the number
    // itself.
    const auto n = (int) std::round ((aux2 - 0.5) * 200.0);
    if (n == 0)
        return "classic";
    return (n > 0 ? "+" : "") + juce::String (n) + " %";
}
} // namespace

juce::String bandAuxText (int shape, int auxIndex, double value)
{
    const bool first = auxIndex == 1;
    switch (shape)
    {
        // Maps 0..1 to 1.0..6.0 rings.
        case BandShape::ripple: return juce::String (value * 5.0 + 1.0, 1);
        case BandShape::brownian:
            // Wander runs linearly from 0 to 4 octaves. Rate is exponential: 0.05 Hz at 0 and 400
            // * 0.05 = 20 Hz at 1.
            return first ? juce::String (value * 4.0, 1) + " oct" : juce::String (std::pow (400.0, value) * 0.05, 2) + " Hz";
        case BandShape::runawayRes:
            // Bite is exponential, from 0.1 at 0 to 100 * 0.1 = 10 at 1. Pain shows as a
            // percentage.
            return first ? juce::String (std::pow (100.0, value) * 0.1, 1) : formatWholePercent (value * 100.0);
        case BandShape::lowCut:
        // The slope comes from cutSlopeForAux and is truncated to whole dB per octave.
        case BandShape::highCut: return juce::String ((int) cutSlopeForAux (value)) + " dB/oct";
        case BandShape::flatBell: return flatBellSlopeText (value);
        default: return juce::String (value, 3);
    }
}

// Uses the same whole-percent form as Runaway Res's pain readout.
juce::String bandFeedbackText (double feedback)
{
    return formatWholePercent (feedback * 100.0);
}
} // namespace vesk
