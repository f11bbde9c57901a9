/*
 * Prepares, primes and sets up the runaway resonator: prepare stores the rate and resets, and
 * setTargets turns each block's controls into the coefficients processSample reads.
 */
#include "processor/dsp/RunawayResonator.h"

namespace vesk
{
void RunawayResonator::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    reset();
}

void RunawayResonator::reset() noexcept
{
    // Until the first set-up gives the frequency-dependent decay, the input peak falls over 0.25 s.
    peakDecay = std::exp (-1.0f / (0.25f * (float) sampleRate));
    inputPeak = 0.0f;
    radius = 0.95f;
    heldLevel = 0.0f;
    for (auto& s : state)
        s = { 0.001f, 0.0f };
}

void RunawayResonator::setTargets (float frequencyHz, float q, float aux1, float aux2) noexcept
{
    drive = std::clamp (0.1f * std::pow (100.0f, aux1), 0.1f, 10.0f);
    // Q 6 reaches the top of 1.15; Q 1 gives 0.25 / 6 + 0.9 ≈ 0.942.
    radiusTarget = std::clamp (q / 6.0f * 0.25f + 0.9f, 0.9f, 1.15f);
    const float f = std::clamp (frequencyHz, 20.0f, (float) (0.45 * sampleRate));
    cosW = std::cos (6.28318530717958647692f * f / (float) sampleRate);
    // The input peak falls by 1/e over 1.5 / f seconds, held within 6..50 ms: 100 Hz gives 15 ms,
    // while 20 Hz would give 75 ms and is held at 50 ms.
    peakDecay = std::exp (-1.0f / ((float) sampleRate * std::clamp (1.5f / f, 0.006f, 0.05f)));
    outputScale = aux2;
}
} // namespace vesk
