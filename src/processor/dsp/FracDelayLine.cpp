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
    length = nextPowerOfTwoAtLeast (minLength);
    mask = length - 1;
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    writePos = 0;
    currentDelay = targetDelay = 0.0f;
    glideRate = (float) (13.0 / sampleRate);
}

void FracDelayLine::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}

void FracDelayLine::setTargetDelay (float samples) noexcept
{
    targetDelay = std::clamp (samples, 0.0f, (float) std::max (0, length - 4));
}
} // namespace vesk
