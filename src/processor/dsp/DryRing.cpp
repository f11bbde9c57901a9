#include "processor/dsp/DryRing.h"

#include "processor/dsp/DelayStorage.h"

#include <algorithm>

namespace vesk
{
void DryRing::prepare (int minLength)
{
    length = nextPowerOfTwoAtLeast (minLength);
    mask = length - 1;
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    writePos = 0;
}

void DryRing::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}
} // namespace vesk
