#include "processor/dsp/FracDelayLine.h"

#include <algorithm>

namespace vesk
{
int nextPowerOfTwoAtLeast (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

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

void FracDelayLine::allocate (int minLength)
{
    length = nextPowerOfTwoAtLeast (minLength);
    mask = length - 1;
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    writePos = 0;
    fresh = 0;
}

void FracDelayLine::release()
{
    for (auto& line : lines)
        std::vector<float>().swap (line);
    length = mask = writePos = fresh = 0;
}

void FracDelayLine::setTargetDelay (float samples) noexcept
{
    targetDelay = std::clamp (samples, 0.0f, (float) std::max (0, length - 4));
}
} // namespace vesk
