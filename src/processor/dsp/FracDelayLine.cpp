/*
 * Out-of-line set-up of the gliding two-channel delay line: the glide rate, the storage size and
 * the clamp on the target delay.
 */
#include "processor/dsp/FracDelayLine.h"

#include <algorithm>

namespace vesk
{
void FracDelayLine::prepare (double sampleRate, int minLength)
{
    setSampleRate (sampleRate);
    allocate (minLength);
}

void FracDelayLine::setSampleRate (double sampleRate) noexcept
{
    glideRate = (float) (13.0 / sampleRate);
    currentDelay = targetDelay = 0.0f;
}

void FracDelayLine::setTargetDelay (float samples) noexcept
{
    // The top bound leaves four samples spare, and a length under 4 clamps every target to 0.
    targetDelay = std::clamp (samples, 0.0f, (float) std::max (0, storage.length - 4));
}
} // namespace vesk
