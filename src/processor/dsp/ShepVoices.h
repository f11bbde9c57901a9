#pragma once

#include "processor/dsp/HilbertBand.h"

#include <cmath>

namespace vesk
{
/** Shep engine: three voices shift the same analytic band, each by (r - 0.5) x width hertz where
    r runs through 0..1 as the sweep advances, a third of a sweep apart and faded in and out by
    sin^2(pi r). The band seems to glide forever; a positive amount sweeps downward. The caller
    scales the result by the band gain minus one. */
class ShepVoices
{
public:
    static constexpr int numVoices = 3;
    static constexpr float maxSweepRate = 8.0f;

    void prepare (double sampleRate) noexcept;

    /** Clears the filters; sweep, sweep rate and voice phases restart from 0. */
    void reset() noexcept;

    /** Per-block set-up: band centre and Q (the sweep width is centre / Q, 20..4000 Hz) and the
        amount in sweeps per second (clamped to +-8). */
    void setTargets (float frequencyHz, float q, float amount) noexcept;

    /** One sample of one channel; channel 0 of a sample must come first, it moves the voices. */
    float processSample (float x, int channel) noexcept
    {
        const auto s = band.process (channel, x);
        if (channel == 0)
            advanceVoices();
        return (rotationCos * s.i - rotationSin * s.q) * 0.75f;
    }

    /** Position in the sweep, 0..1. */
    double getSweepPhase() const noexcept { return sweepPhase; }

private:
    static constexpr double pi = 3.14159265358979323846;
    static constexpr double twoPi = 2.0 * pi;

    void advanceVoices() noexcept
    {
        sweepRate += (sweepRateTarget - sweepRate) * 0.0006f;
        sweepPhase += sweepRate / sampleRate;
        sweepPhase -= std::floor (sweepPhase);

        // The voices only move on channel 0, so their window-weighted phasors are summed once
        // here and applied to every channel.
        double c = 0.0, s = 0.0;
        for (int k = 0; k < numVoices; ++k)
        {
            double r = (double) k / numVoices + sweepPhase;
            r -= std::floor (r);
            voicePhase[k] += (r - 0.5) * width / sampleRate;
            voicePhase[k] -= std::floor (voicePhase[k]);
            const double fade = std::sin (pi * r);
            const double window = fade * fade;
            c += std::cos (twoPi * voicePhase[k]) * window;
            s += std::sin (twoPi * voicePhase[k]) * window;
        }
        rotationCos = (float) c;
        rotationSin = (float) s;
    }

    HilbertBand band;
    double sampleRate = 48000.0;
    float sweepRate = 0.0f, sweepRateTarget = 0.25f;
    float width = 500.0f;
    double sweepPhase = 0.0;
    double voicePhase[numVoices] {};
    float rotationCos = 0.0f, rotationSin = 0.0f;
};
} // namespace vesk
