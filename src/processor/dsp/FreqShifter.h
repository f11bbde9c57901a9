#pragma once

#include "processor/dsp/HilbertBand.h"

#include <cmath>

namespace vesk
{
/** Freq Shift engine: isolates a band and moves every component of it by a gliding number of
    hertz, upward for a positive shift. Optionally averages the shifted band with the unshifted
    one (half-mix). The caller scales the result by the band gain minus one. */
class FreqShifter
{
public:
    static constexpr float maxShiftHz = 2000.0f;

    void prepare (double sampleRate) noexcept;

    /** Clears the filters; the shift restarts from 0 and the oscillator from phase 0. */
    void reset() noexcept;

    /** Per-block set-up: band centre and Q, shift target in Hz (clamped to +-2000), half-mix. */
    void setTargets (float frequencyHz, float q, float shiftHz, bool halfMixOn) noexcept;

    /** One sample of one channel; channel 0 of a sample must come first, it moves the oscillator. */
    float processSample (float x, int channel) noexcept
    {
        const auto s = band.process (channel, x);
        if (channel == 0)
        {
            // The glide is per sample regardless of rate: about 35 ms at 48 kHz.
            shift += (shiftTarget - shift) * 0.0006f;
            phase += shift / sampleRate;
            if (phase > 1.0)
                phase -= 1.0;
            else if (phase < 0.0)
                phase += 1.0;
            const double angle = twoPi * phase;
            cosPhase = (float) std::cos (angle);
            sinPhase = (float) std::sin (angle);
        }
        const float o = cosPhase * s.i - sinPhase * s.q;
        return halfMix ? (o + s.b) * 0.5f : o;
    }

private:
    static constexpr double twoPi = 6.283185307179586476925;

    HilbertBand band;
    double sampleRate = 48000.0;
    float shiftTarget = 0.0f, shift = 0.0f;
    bool halfMix = false;
    double phase = 0.0;
    float cosPhase = 1.0f, sinPhase = 0.0f;
};
} // namespace vesk
