/*
 * Holds recent samples per channel in a power-of-two ring, so a block can be written and later
 * read back a set latency earlier. Each copy splits at the wrap into at most two runs, and prepare
 * must run before any write or read.
 */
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

void DryRing::write (const float* const* source, int numChannels, int n) noexcept
{
    const int first = std::min (n, length - writePos);
    for (int c = 0; c < numChannels; ++c)
    {
        float* line = lines[(size_t) c].data();
        std::copy (source[c], source[c] + first, line + writePos);
        std::copy (source[c] + first, source[c] + n, line);
    }
    writePos = (writePos + n) & mask;
}

void DryRing::copyAligned (int channel, int latency, int n, float* dest) const noexcept
{
    const float* line = lines[(size_t) channel].data();
    // Adding 2 * length keeps the sum non-negative before masking: length 8, writePos 2, latency
    // 3, n 4 gives 11 & 7 = 3.
    const int start = (2 * length + writePos - latency - n) & mask;
    const int first = std::min (n, length - start);
    std::copy (line + start, line + start + first, dest);
    std::copy (line, line + (n - first), dest + first);
}

void DryRing::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}
} // namespace vesk
