/*
 * Prepares, clears and sets up the Shep voices; setTargets feeds the band filter and the
 * sweep-rate target that advanceVoices glides toward.
 */
#include "processor/dsp/ShepVoices.h"

#include <algorithm>

namespace vesk
{
void ShepVoices::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    band.prepare (newRate);
    reset();
}

void ShepVoices::reset() noexcept
{
    band.reset();
    sweepRate = 0.0f;
    sweepPhase = 0.0;
    for (auto& p : voicePhase)
        p = 0.0;
    rotationCos = rotationSin = 0.0f;
}

void ShepVoices::setTargets (float frequencyHz, float q, float amount) noexcept
{
    // Width is centre over Q, with Q at least 0.3: 1000 Hz at Q 2 gives 500 Hz.
    width = std::clamp (frequencyHz / std::max (q, 0.3f), 20.0f, 4000.0f);
    band.setBand (frequencyHz, q);
    sweepRateTarget = std::clamp (-amount, -maxSweepRate, maxSweepRate);
}
} // namespace vesk
