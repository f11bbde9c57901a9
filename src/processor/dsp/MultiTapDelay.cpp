/*
 * Keeps four tap delays that glide toward their targets, and splits each current delay into a
 * whole-sample offset and a fraction that both channels read with. Each call that changes the
 * current delays recomputes that split. setSampleRate zeroes the delays, and targets are clamped
 * to the allocated length. repay copies back from a lender only as far as any tap can reach during
 * the coming block.
 */
#include "processor/dsp/MultiTapDelay.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk
{
void MultiTapDelay::prepare (double sampleRate, int minLength)
{
    setSampleRate (sampleRate);
    allocate (minLength);
}

void MultiTapDelay::setSampleRate (double sampleRate) noexcept
{
    std::fill (std::begin (currentDelay), std::end (currentDelay), 0.0f);
    std::fill (std::begin (targetDelay), std::end (targetDelay), 0.0f);
    // At 48000 Hz this is about 0.00027 per sample.
    glideRate = (float) (13.0 / sampleRate);
    gliding = false;
    updateReadPositions();
}

void MultiTapDelay::setTargetDelay (int tap, float samples) noexcept
{
    // With no storage allocated, every target clamps to 0.
    targetDelay[tap] = std::clamp (samples, 0.0f, (float) std::max (0, storage.length - 4));
    gliding = gliding || targetDelay[tap] != currentDelay[tap];
}

void MultiTapDelay::snapToTargets() noexcept
{
    std::copy (std::begin (targetDelay), std::end (targetDelay), std::begin (currentDelay));
    gliding = false;
    updateReadPositions();
}

float MultiTapDelay::getMinimumDelay() const noexcept
{
    float d = currentDelay[0];
    // Targets are included so the minimum covers every delay passed through during a glide.
    for (int t = 0; t < numTaps; ++t)
        d = std::min ({ d, currentDelay[t], targetDelay[t] });
    return d;
}

void MultiTapDelay::repay (const DelayStorage& lender, std::int64_t lenderWritten, int n, int extra) noexcept
{
    if (! storage.owes())
        return;
    float reach = 0.0f;
    for (int t = 0; t < numTaps; ++t)
        reach = std::max (reach, delayReachWithin (currentDelay[t], targetDelay[t], glideRate, n));
    storage.repay (lender, lenderWritten, (int) reach + 2, extra);
}

void MultiTapDelay::glideTaps() noexcept
{
    bool moving = false;
    for (int t = 0; t < numTaps; ++t)
    {
        currentDelay[t] = glideDelay (currentDelay[t], targetDelay[t], glideRate);
        moving = moving || currentDelay[t] != targetDelay[t];
    }
    // Once every tap sits on its target, advance() skips this glide work.
    gliding = moving;
    updateReadPositions();
}

void MultiTapDelay::updateReadPositions() noexcept
{
    for (int t = 0; t < numTaps; ++t)
    {
        // Delays are never negative, so the cast floors them: 3.75 gives whole 3 and fraction
        // 0.75.
        whole[t] = (int) currentDelay[t];
        fraction[t] = currentDelay[t] - (float) whole[t];
    }
}
} // namespace vesk
