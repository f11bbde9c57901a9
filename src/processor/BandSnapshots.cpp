/*
 * Builds the per-band view the user sees and holds the single time rule shared with the control
 * timer. `rangeValueForMode` picks a band's range in its mode's unit, and `isLateOnly` decides
 * whether Time-mode bands may arrive early. `getBandSnapshots` reads each band's raw parameters
 * and their modulated values, resolves the time amount through `resolveBandTime`, and adds what
 * the band's engine publishes back.
 */
#include "processor/RangeFunctions.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
using Slot = BandParameterIds::Slot;

float bandTimeSum (float lfoOffset, float rawTime, float timeModulation, double rangeValue) noexcept
{
    // Modulation is scaled to the full span of the range: with range 20 ms, a summed modulation of
    // 0.5 adds 20 ms.
    return lfoOffset + rawTime + 2.0f * (float) rangeValue * timeModulation;
}

BandTime resolveBandTime (float lfoOffset, float rawTime, float timeModulation, double rangeValue, int veskMode,
                          bool lateOnly) noexcept
{
    const auto s = (float) rangeValue;
    BandTime t;
    // Clamped once, after summing: offset 5, raw 10 and a modulation term of 20 against range 20
    // give 35, stored as 20.
    t.requested = std::clamp (bandTimeSum (lfoOffset, rawTime, timeModulation, rangeValue), -s, s);
    t.effective = t.requested;
    if (lateOnly && veskMode == VeskMode::time)
    {
        // The -0.01 threshold keeps tiny negative sums from raising the flag; a request of -8 ms
        // gives effective 0 and earlyClamped true.
        t.earlyClamped = t.requested < -0.01f;
        t.effective = std::max (t.requested, 0.0f);
    }
    return t;
}

double VeskEQProcessor::rangeValueForMode (int band, int mode) const noexcept
{
    const int choice = (int) getBandParam (band, Slot::range);
    switch (mode)
    {
        case VeskMode::freqShift: return shiftHzForRange (choice, getBandParam (band, Slot::rangeHz));
        case VeskMode::shep: return shepRateForRange (choice, getBandParam (band, Slot::rangeHz));
        case VeskMode::fft:
        // These modes have no range unit here, so the time amount keeps its own scale.
        case VeskMode::transient: return 1.0;
        default: return timeMsForRange (choice, getBandParam (band, Slot::rangeMs));
    }
}

bool VeskEQProcessor::isLateOnly() const noexcept
{
    // The serial switch is stored as a float parameter, so above 0.5 counts as on.
    return isZeroLatency() || raw.bandsSerial->load() > 0.5f;
}

void VeskEQProcessor::getBandSnapshots (std::array<BandSnapshot, numBands>& out) const
{
    const bool modulated = hasAssignments();
    const bool lateOnly = isLateOnly();

    for (int b = 0; b < numBands; ++b)
    {
        auto& s = out[(size_t) b];
        const auto p = [this, b] (int slot) { return getBandParam (b, slot); };

        s.used = p (Slot::used) > 0.5f;
        s.on = p (Slot::on) > 0.5f;
        s.freq = p (Slot::freq);
        s.gain = p (Slot::gain);
        s.q = p (Slot::q);
        s.time = p (Slot::time);
        s.shape = (int) p (Slot::shape);
        s.rangeChoice = (int) p (Slot::range);
        s.lfoWave = (int) p (Slot::lfoWave);
        s.lfoRate = p (Slot::lfoRate);
        s.lfoDepth = p (Slot::lfoDepth);
        s.aux1 = p (Slot::aux1);
        s.aux2 = p (Slot::aux2);
        s.veskMode = (int) p (Slot::veskMode);
        s.parallel = p (Slot::parallel) > 0.5f;
        s.smoothVesk = p (Slot::smoothVesk) > 0.5f;
        s.fb = p (Slot::fb);

        s.rangeValue = (float) rangeValueForMode (b, s.veskMode);
        if (s.veskMode == VeskMode::fft)
            s.fftSize = 1 << fftOrderForRange (s.rangeChoice, p (Slot::rangeHz));

        if (modulated)
        {
            s.modFreq = applyBandModulation (b, "freq", s.freq);
            s.modGain = applyBandModulation (b, "gain", s.gain);
            s.modQ = applyBandModulation (b, "q", s.q);
            s.modAux1 = applyBandModulation (b, "aux1", s.aux1);
            s.modAux2 = applyBandModulation (b, "aux2", s.aux2);
        }
        else
        {
            s.modFreq = s.freq;
            s.modGain = s.gain;
            s.modQ = s.q;
            s.modAux1 = s.aux1;
            s.modAux2 = s.aux2;
        }

        // Without assignments the modulation term is zero, so only the LFO offset and the raw time
        // count.
        const float m = modulated ? getModulationFor (bandParamId (b, "time")) : 0.0f;
        const auto t = resolveBandTime (bandLfoOffset[(size_t) b].load(), s.time, m, s.rangeValue, s.veskMode, lateOnly);
        s.requestedTime = t.requested;
        s.effectiveTime = t.effective;
        s.earlyClamped = t.earlyClamped;

        const auto& dsp = engine.band (b);
        s.runawayLevel = dsp.runawayLevel.load();
        // The wander is in octaves, so 1000 Hz with a wander of 1 is drawn at 2000 Hz.
        s.drawnFreq = s.shape == BandShape::brownian ? s.freq * std::exp2 (dsp.brownianWanderOct.load()) : s.freq;
    }
}
} // namespace vesk
