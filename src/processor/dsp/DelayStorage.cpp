#include "processor/dsp/DelayStorage.h"

namespace vesk
{
int nextPowerOfTwoAtLeast (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void DelayStorage::allocate (int minLength)
{
    length = nextPowerOfTwoAtLeast (minLength);
    mask = length - 1;
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    writePos = 0;
    fresh = 0;
}

void DelayStorage::release()
{
    for (auto& line : lines)
        std::vector<float>().swap (line);
    length = mask = writePos = fresh = 0;
}
} // namespace vesk
