/*
 * Set-up of the frequency shifter: the rate, the band filter, and the per-block targets that
 * processSample glides toward.
 */
#include "processor/dsp/FreqShifter.h"

#include <algorithm>

namespace vesk
{
void FreqShifter::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    band.prepare (newRate);
    reset();
}

void FreqShifter::reset() noexcept
{
    band.reset();
    shift = 0.0f;
    phase = 0.0;
    cosPhase = 1.0f;
    sinPhase = 0.0f;
}

void FreqShifter::setTargets (float frequencyHz, float q, float shiftHz, bool halfMixOn) noexcept
{
    band.setBand (frequencyHz, q);
    // The shift glides toward this value in processSample.
    shiftTarget = std::clamp (shiftHz, -maxShiftHz, maxShiftHz);
    halfMix = halfMixOn;
}
} // namespace vesk
