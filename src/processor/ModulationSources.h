#pragma once

#include "processor/ModulationTypes.h"

#include <array>
#include <cstdint>

namespace vesk
{
/** What every source advanced by the control timer needs to know about one tick. */
struct ModTick
{
    double dt = 0.0; // seconds of audio since the previous tick, 0..0.2
    bool playing = false; // the host transport runs
    double positionSeconds = 0.0; // the host's time position
};

/** Beats (quarter notes) per cycle of a synced LFO, indexed by its sync setting minus one. */
inline constexpr std::array<double, 11> syncBeatsPerCycle { 32.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };

/** Seconds of audio between two ticks, from the processor's running count of samples processed:
    0 when no audio ran or the count is behind, at most 0.2 so a stalled control thread does not
    make the LFOs jump. Audio time rather than wall time, so that modulation sounds the same
    whether a host plays live or renders faster than real time. */
double tickSeconds (std::uint64_t lastSamples, std::uint64_t nowSamples, double sampleRate) noexcept;

/** Rate multiplier of a sync feel: straight 1, triplet 1.5, dotted 2/3, anything else 1. */
double syncFeelFactor (int feel) noexcept;

/** Cycles per second of a synced LFO with sync index 0..10 (sync setting minus one). */
double syncedRate (double bpm, int feel, int syncIndex) noexcept;

/** Moves value on a logarithmic scale: m = 1 reaches hi, m = -1 reaches lo, m = 0 keeps it. */
double logSweep (double value, double m, double lo, double hi) noexcept;

/** Rate in cycles per second of a Grand LFO with its settings, rate-modulated by m (-1..1) when
    rateModulated is set. */
double grandLfoRate (double freeRateHz, int sync, int feel, double bpm, bool rateModulated, double m) noexcept;

/** Phase in 0..1: locked to the host position while following the transport, else advanced. */
double nextLfoPhase (double phase, double rate, const ModTick& tick, bool followTransport) noexcept;

/** Output -1..1 of wave 0..4 (sine, triangle, saw up, saw down, square) at phase p; any other
    wave is a sine, except 5 with a table, which reads the custom wave. */
float lfoWaveValue (int wave, double p, const CustomWaveTable* table = nullptr) noexcept;
} // namespace vesk
