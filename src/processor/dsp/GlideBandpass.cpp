/*
 * Set-up and design of the gliding band-pass. prepare fixes the rate and the glide factor, and
 * setTarget clamps and redesigns the target set. reset copies the target into the current set, so
 * nothing glides right after a clear.
 */
#include "processor/dsp/GlideBandpass.h"

#include "processor/dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
float filterGlideFactor (double sampleRate) noexcept
{
    // An 8 ms time constant scaled by the rate, so a glide lasts the same time at any sample rate.
    return onePoleFactor (0.008, sampleRate);
}

void GlideBandpass::prepare (double sampleRate)
{
    rate = sampleRate;
    glideFactor = filterGlideFactor (sampleRate);
    reset();
}

void GlideBandpass::reset() noexcept
{
    for (auto& s : state)
        s = {};
    updateTarget();
    b0 = tb0;
    b2 = tb2;
    a1 = ta1;
    a2 = ta2;
}

void GlideBandpass::clampTarget (float& frequencyHz, float& q, double sampleRate) noexcept
{
    frequencyHz = frequencyHz < 20.0f ? 20.0f : std::min (frequencyHz, (float) (0.45 * sampleRate));
    q = q < 0.3f ? 0.3f : std::min (q, 12.0f);
}

GlideBandpass::Coefficients GlideBandpass::design (float frequencyHz, float q, double sampleRate) noexcept
{
    return BandpassCoefficients::design (frequencyHz, q, sampleRate);
}

void GlideBandpass::setTarget (float frequencyHz, float newQ) noexcept
{
    clampTarget (frequencyHz, newQ, rate);
    // The clamped values are the ones stored, so getFrequency, getQ and a later reset see what was
    // designed.
    frequency = frequencyHz;
    q = newQ;
    updateTarget();
}

void GlideBandpass::updateTarget() noexcept
{
    const auto c = design (frequency, q, rate);
    tb0 = c.b0;
    tb2 = c.b2;
    ta1 = c.a1;
    ta2 = c.a2;
}
} // namespace vesk
