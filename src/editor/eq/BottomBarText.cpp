/*
 * Turns band snapshots into the bottom bar's words: the range choices each vesk mode offers, mode
 * combo ids in both directions, the custom range text, the readouts under the knobs, the aux
 * captions and tooltips, the status warning, and which sections apply. Numbers are formatted with
 * snprintf through the local helpers, which add 0.0 first so that a negative zero prints without
 * its sign.
 */
#include "editor/eq/BottomBarText.h"

#include "processor/ValueText.h"
#include "processor/dsp/BandKinds.h"

#include <cmath>
#include <cstdio>

namespace vesk
{
namespace
{
// Gives a fixed number of decimals: fixed (2.25, 1) gives "2.2" or "2.3" as printf rounds, and
// fixed (-0.0, 1) gives "0.0".
juce::String fixed (double v, int decimals)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.*f", decimals, v + 0.0);
    return text;
}

// %g keeps six significant digits and drops trailing zeros: 12.5 gives "12.5", 1234567 gives
// "1.23457e+06".
juce::String general (double v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", v + 0.0);
    return text;
}

/** Cycles per second as "rangeHz" holds them (hundredths, 0.1 apart): three decimals at most, so
    0.15 reads 0.15 and a commit of what is shown gives back the same value. */
juce::String shepRateText (double cyclesPerSecond)
{
    // The value is rounded to thousandths first. From 10 up it uses %g; below that it uses three
    // decimals with trailing zeros stripped while more than one remains, so 0.150 gives "0.15" and
    // 1.000 gives "1.0".
    const double v = std::round (cyclesPerSecond * 1000.0) / 1000.0;
    if (v >= 10.0)
        return general (v);
    auto text = fixed (v, 3);
    while (text.endsWithChar ('0') && text.fromFirstOccurrenceOf (".", false, false).length() > 1)
        text = text.dropLastCharacters (1);
    return text;
}
} // namespace

// Ids are the range choice plus one, so gaps are kept. Freq Shift skips id 4, Transient has no id
// 5, and Time or any other mode takes the default list.
std::vector<RangeItem> veskRangeItems (int veskMode)
{
    switch (veskMode)
    {
        case VeskMode::freqShift: return { { "+/- 5 Hz", 1 }, { "+/- 20 Hz", 2 }, { "+/- 100 Hz", 3 }, { "Custom", 5 } };
        case VeskMode::shep:
            return { { "0.05 cyc/s", 1 }, { "0.15 cyc/s", 2 }, { "0.4 cyc/s", 3 }, { "1.0 cyc/s", 4 }, { "Custom", 5 } };
        case VeskMode::fft: return { { "FFT 512", 1 }, { "FFT 1024", 2 }, { "FFT 2048", 3 }, { "FFT 4096", 4 }, { "Custom", 5 } };
        case VeskMode::transient: return { { "Unlimited", 1 }, { "Hard Clip", 2 }, { "Soft Clip", 3 }, { "Dispersed", 4 } };
        default: return { { "+/- 5 ms", 1 }, { "+/- 10 ms", 2 }, { "+/- 20 ms", 3 }, { "+/- 100 ms", 4 }, { "Custom", 5 } };
    }
}

// This is the inverse of veskModeForComboId for the four listed modes; every other mode, Shep
// included, gives 0.
int veskModeComboId (int veskMode) noexcept
{
    switch (veskMode)
    {
        case VeskMode::time: return 1;
        case VeskMode::freqShift: return 2;
        case VeskMode::fft: return 3;
        case VeskMode::transient: return 4;
        default: return 0;
    }
}

int veskModeForComboId (int id) noexcept
{
    switch (id)
    {
        case 1: return VeskMode::time;
        case 2: return VeskMode::freqShift;
        case 3: return VeskMode::fft;
        case 4: return VeskMode::transient;
        default: return -1;
    }
}

// FFT mode shows the FFT size as a whole number rather than the range value.
juce::String customRangeText (const BandSnapshot& s)
{
    if (s.veskMode == VeskMode::fft)
        return juce::String (s.fftSize);
    if (s.veskMode == VeskMode::shep)
        return shepRateText (s.rangeValue);
    return formatRangeValue (s.rangeValue);
}

juce::String barFrequencyText (double hz)
{
    // The same turning point as the knob's text: a float 1000 Hz is often 999.99994.
    return hz >= 999.9995 ? formatFrequency (hz) : juce::String ((int) hz) + " Hz";
}

std::array<juce::String, 4> barReadoutValues (const BandSnapshot& s)
{
    // Example: 440.7 Hz truncates to "440 Hz".
    return { barFrequencyText (s.freq), formatGain (s.gain), formatTime (s.time, s.veskMode), formatQ (s.q) };
}

// Worked values: a Ripple aux1 of 0.5 gives "RIPPLES 3.5"; a Brownian aux2 of 0.5 gives 20 × 0.05,
// "RATE 1.00 Hz"; a Runaway Res aux1 of 0.5 gives "BITE 1.0"; a Flat Bell aux2 of 0.75 gives
// "SLOPE +50 %". Shapes not listed leave every string empty.
AuxSectionText auxSectionText (int shape, double aux1, double aux2)
{
    AuxSectionText t;
    switch (shape)
    {
        case BandShape::ripple:
            t.shapeName = "RIPPLE";
            t.aux1 = "RIPPLES " + fixed (aux1 * 5.0 + 1.0, 1);
            break;
        case BandShape::brownian:
            t.shapeName = "BROWNIAN";
            t.aux1 = "WANDER " + fixed (aux1 * 4.0, 1) + " oct";
            t.aux2 = "RATE " + fixed (std::pow (400.0, aux2) * 0.05, 2) + " Hz";
            break;
        case BandShape::runawayRes:
            t.shapeName = "RUNAWAY RES";
            t.aux1 = "BITE " + fixed (std::pow (100.0, aux1) * 0.1, 1);
            t.aux2 = "PAIN " + formatWholePercent (aux2 * 100.0);
            // The PAIN readout is flagged above 0.85, so 0.85 itself is not.
            t.aux2Danger = aux2 > 0.85;
            t.aux2Tooltip = "PAIN: it actually hurts";
            break;
        case BandShape::flatBell:
        {
            t.shapeName = "FLAT BELL";
            const int n = (int) std::round ((aux2 - 0.5) * 200.0); // halves away from zero
            t.aux2 = "SLOPE " + juce::String (n > 0 ? "+" : "") + juce::String (n) + " %";
            t.aux2Tooltip = "SLOPE: - rounder, + squarer";
            break;
        }
        default: break;
    }
    return t;
}

// The FFT check comes first, so FFT mode warns even when zeroLatency is set. Time mode warns only
// for a range value above 20.
juce::String barStatusText (const BandSnapshot& s, double latencyMs, bool zeroLatency)
{
    if (s.veskMode == VeskMode::fft)
        return s.fftSize > 2048 ? juce::String ("FFT > 2048: HIGH LATENCY - LFOs MAY CAUSE ARTIFACTS")
                                : "FFT MODE: HIGH LATENCY " + general (latencyMs) + " ms";
    if (zeroLatency)
        return "ZERO-LAT: no prelay";
    if (s.veskMode == VeskMode::time && s.rangeValue > 20.0f)
        return "HIGH LATENCY: " + general (latencyMs) + " ms";
    return {};
}

// This test excludes Notch as well, which the feedback test below does not.
bool showsEngineSection (const BandSnapshot& s) noexcept
{
    return s.veskMode == VeskMode::time && s.shape != BandShape::brownian && s.shape != BandShape::runawayRes
           && s.shape != BandShape::notch;
}

bool showsFeedbackSection (const BandSnapshot& s) noexcept
{
    return s.veskMode == VeskMode::time && s.shape != BandShape::brownian && s.shape != BandShape::runawayRes;
}
} // namespace vesk
