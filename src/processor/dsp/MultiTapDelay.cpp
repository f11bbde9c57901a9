#include "processor/dsp/MultiTapDelay.h"

#include "processor/dsp/FracDelayLine.h"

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
    glideRate = (float) (13.0 / sampleRate);
    gliding = false;
    updateReadPositions();
}

void MultiTapDelay::allocate (int minLength)
{
    length = nextPowerOfTwoAtLeast (minLength);
    mask = length - 1;
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    writePos = 0;
    fresh = 0;
}

void MultiTapDelay::release()
{
    for (auto& line : lines)
        std::vector<float>().swap (line);
    length = mask = writePos = fresh = 0;
}

void MultiTapDelay::setTargetDelay (int tap, float samples) noexcept
{
    targetDelay[tap] = std::clamp (samples, 0.0f, (float) std::max (0, length - 4));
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
    for (int t = 0; t < numTaps; ++t)
        d = std::min ({ d, currentDelay[t], targetDelay[t] });
    return d;
}

void MultiTapDelay::glideTaps() noexcept
{
    bool moving = false;
    for (int t = 0; t < numTaps; ++t)
    {
        const float delta = targetDelay[t] - currentDelay[t];
        const float limit = std::abs (delta) * glideRate + 0.05f;
        currentDelay[t] += std::clamp (delta, -limit, limit);
        moving = moving || currentDelay[t] != targetDelay[t];
    }
    gliding = moving;
    updateReadPositions();
}

void MultiTapDelay::updateReadPositions() noexcept
{
    for (int t = 0; t < numTaps; ++t)
    {
        whole[t] = (int) currentDelay[t];
        fraction[t] = currentDelay[t] - (float) whole[t];
    }
}
} // namespace vesk
