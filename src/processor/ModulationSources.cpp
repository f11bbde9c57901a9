/*
 * Pure helpers for the Grand LFOs: tickSeconds turns sample counts into the time step of a
 * ModTick, grandLfoRate picks a free or tempo-synced rate, nextLfoPhase advances or locks the
 * phase at that rate, and lfoWaveValue reads the output at the phase. None keeps state; each
 * caller holds the phase between ticks and passes it back in.
 */
#include "processor/ModulationSources.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr double maxTickSeconds = 0.2;

/** Fractional part in [0, 1), also for negative values and when rounding would give exactly 1. */
double wrapPhase (double x) noexcept
{
    const double p = x - std::floor (x);
    // E.g. x = -1e-20: floor gives -1 and x + 1 rounds to exactly 1.0, which is returned as 0.
    return p < 1.0 ? p : 0.0;
}
} // namespace

double tickSeconds (std::uint64_t lastSamples, std::uint64_t nowSamples, double sampleRate) noexcept
{
    if (nowSamples <= lastSamples || ! (sampleRate > 0.0))
        return 0.0;
    // E.g. 4800 samples at 48 kHz give 0.1 s; 48000 samples would give 1 s and are capped to 0.2.
    return std::min ((double) (nowSamples - lastSamples) / sampleRate, maxTickSeconds);
}

double syncFeelFactor (int feel) noexcept
{
    switch (feel)
    {
        case 1: return 1.5;
        case 2: return 2.0 / 3.0;
        default: return 1.0;
    }
}

double syncedRate (double bpm, int feel, int syncIndex) noexcept
{
    const auto index = (size_t) std::clamp (syncIndex, 0, (int) syncBeatsPerCycle.size() - 1);
    // E.g. 120 bpm, straight feel, index 3 (4 beats): 2 beats per second / 4 = 0.5 Hz; a triplet
    // feel makes it 0.75 Hz.
    return bpm / 60.0 * syncFeelFactor (feel) / syncBeatsPerCycle[index];
}

double logSweep (double value, double m, double lo, double hi) noexcept
{
    return m >= 0.0 ? value * std::pow (hi / value, m) : value * std::pow (value / lo, m);
}

double grandLfoRate (double freeRateHz, int sync, int feel, double bpm, bool rateModulated, double m) noexcept
{
    if (sync < 1)
    {
        if (! rateModulated)
            return freeRateHz;
        // Clamping first keeps hi / value and value / lo positive; m = 1 sweeps to 20 Hz and m =
        // -1 to 0.02 Hz.
        return logSweep (lfoRateLimitsHz.clamp (freeRateHz), m, lfoRateLimitsHz.lo, lfoRateLimitsHz.hi);
    }
    // Sync settings 1..11 become table indices 0..10, where a larger index means fewer beats per
    // cycle and so a faster rate.
    const int index = std::min (sync - 1, (int) syncBeatsPerCycle.size() - 1);
    // Rate modulation steps through the sync table, one entry per tenth of the range.
    return syncedRate (bpm, feel, rateModulated ? (int) std::lround (10.0 * m) + index : index);
}

double nextLfoPhase (double phase, double rate, const ModTick& tick, bool followTransport) noexcept
{
    if (followTransport && tick.playing)
        return wrapPhase (tick.positionSeconds * rate);
    return wrapPhase (phase + tick.dt * rate);
}

float lfoWaveValue (int wave, double p, const CustomWaveTable* table) noexcept
{
    switch (wave)
    {
        case LfoWave::triangle: return (float) (1.0 - 4.0 * std::abs (p - 0.5));
        case LfoWave::sawUp: return (float) (2.0 * p - 1.0);
        case LfoWave::sawDown: return (float) (1.0 - 2.0 * p);
        case LfoWave::square: return p < 0.5 ? 1.0f : -1.0f;
        case LfoWave::custom:
            if (table != nullptr)
            {
                const double position = p * customWaveSize;
                const int k = (int) std::floor (position);
                const int i = ((k % customWaveSize) + customWaveSize) % customWaveSize;
                const int next = (i + 1) % customWaveSize;
                // E.g. p = 0.99: position 63.36, i = 63, next wraps to 0 and f = 0.36, so the last
                // entry blends into the first.
                const double f = position - k;
                const double value = (*table)[(size_t) next].load() * f + (*table)[(size_t) i].load() * (1.0 - f);
                return (float) (2.0 * value - 1.0);
            }
            break;
        default: break;
    }
    return (float) std::sin (juce::MathConstants<double>::twoPi * p);
}

} // namespace vesk
